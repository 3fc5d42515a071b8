#pragma once

#include <QRectF>
#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvane {

class QorCard;

// Which canvas cards may be selected, and how much room a selection takes.
namespace CanvasSelection {

// Kind text "image", "comment", "video", "group" or "palette", not locked,
// and the canvas not locked.
bool isSelectable(const QorCard& card, bool canvasLocked);
QSet<QUuid> selectableCardIDs(const std::vector<std::shared_ptr<QorCard>>& cards, bool canvasLocked);

// The selection repaired: what may not be selected leaves it; the primary
// card is the one remaining identifier, else none. None when nothing changes.
struct Repair {
    QSet<QUuid> selectedIDs;
    std::optional<QUuid> primaryID;
};
std::optional<Repair> sanitize(const QSet<QUuid>& selectedIDs, const QSet<QUuid>& allowed, bool canvasLocked);
// The same, asking `allowed` about each selected identifier.
std::optional<Repair> sanitizeBy(const QSet<QUuid>& selectedIDs, const std::function<bool(const QUuid&)>& allowed,
                                 bool canvasLocked);

// The rotated bounds of the selected cards together; none when no card of
// the list is selected. Cards with non-finite or empty frames are left out.
std::optional<QRectF> selectedBoundsRect(const std::vector<std::shared_ptr<QorCard>>& cards,
                                         const QSet<QUuid>& selectedIDs,
                                         std::optional<QRectF> groupResizeRect = std::nullopt);

} // namespace CanvasSelection
} // namespace quorvane
