#pragma once

#include <QPointF>
#include <QString>

#include <memory>
#include <optional>

namespace quorvane {

class QorCard;
class QuorvaneViewModel;

namespace PastedTextCard {

// Pasted text becomes one text card, inserted with the method "clipboard"
// and left for the autosave; at a canvas point it is 200 x 100 around the
// point and selected there.
std::shared_ptr<QorCard> create(QuorvaneViewModel& board, const QString& text, std::optional<QPointF> atCanvasPoint);

} // namespace PastedTextCard

} // namespace quorvane
