#pragma once

#include "models/CardMetadataSnapshot.h"
#include "models/CardType.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorvane {

// What a worker learnt about one imported file: plain values, safe to hand
// from a worker to the main thread, where the card is built.
struct PendingCardData {
    CardType type = CardType::text;
    std::optional<QByteArray> inlineContent; // text cards: the UTF-8 bytes
    double width = 150;
    double height = 150;
    std::optional<QString> managedCopyPath;  // the copy in the media folder (image, video)
    std::optional<QString> sourceFileName;
    std::optional<QString> sourceFilePath;   // the managed copy, or the text file itself
    std::optional<QString> originalLocalFilePath;
    bool isFallbackSize = false;
    bool isAnimatedImage = false;
    CardMetadataSnapshot metadata;
};

} // namespace quorvane
