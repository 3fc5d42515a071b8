#pragma once

#include "models/CardType.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace quorvane {

class QorCard;

// The drawing-relevant values of a card, copied once when a view first shows
// it; workers and painters read this, never the record.
struct CardSnapshot {
    QUuid id;
    CardType type = CardType::image;
    bool isAnimatedImage = false; // flagged AND named or stored as .gif/.webp
    double width = 0.0;           // content size: media size per side for videos and animations
    double height = 0.0;
    bool isFlippedHorizontal = false;
    bool isFlippedVertical = false;
    bool isGrayscale = false;
    std::optional<QString> backgroundColorHex;
    std::optional<QString> sourceFileName;
    double rotation = 0.0;
    QDateTime createdAt;
    QDateTime updatedAt;
    double aspectRatio = 1.0;  // width over height of the content
    double clampedRatio = 1.5; // the grid's ratio for the card
    bool isMarkdown = false;   // by file name (not path); a text without one: by its opening "# "
    QStringList paletteColors;

    static CardSnapshot from(const QorCard& card, bool isCompact);
};

} // namespace quorvane
