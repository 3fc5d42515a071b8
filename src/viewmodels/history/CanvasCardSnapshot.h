#pragma once

#include "models/QorCard.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace quorvane {

class ManagedMediaService;
class ModelContext;

// The state of one card at one moment, for the canvas history: the card's
// stored fields except `updatedAt`, `trashedAt` and the comment fields, with
// `name` holding the resolved name. Content is held only when asked for.
class CanvasCardSnapshot {
public:
    using Field = QorCard::Field;

    // The fields written back, in the order they are written (content, when
    // held, goes right after the kind). `id` is never written.
    static constexpr std::array<Field, 40> appliedFields = {
        Field::typeString, Field::createdAt, Field::lastAccessedAt, Field::name, Field::note,
        Field::positionX, Field::positionY, Field::width, Field::height, Field::isGrayscale,
        Field::isFlippedHorizontal, Field::isFlippedVertical, Field::rotation, Field::orderIndex,
        Field::cropX, Field::cropY, Field::cropWidth, Field::cropHeight, Field::originalWidth,
        Field::originalHeight, Field::parentID, Field::folderID, Field::groupColorHex, Field::isLocked,
        Field::backgroundColorHex, Field::isAnimatedImage, Field::isPinned, Field::sourceFileName,
        Field::sourceFilePath, Field::originalLocalFilePath, Field::sourceFileExtension,
        Field::sourceDimensionsText, Field::sourcePixelWidth, Field::sourcePixelHeight,
        Field::sourceFileSizeBytes, Field::sourceFileSizeText, Field::sourceCreatedAt, Field::sourceModifiedAt,
        Field::sourceURLString, Field::capturedPageURLString};

    // Reads the card. An override wins over the flag; otherwise the card's
    // content is read only with includeContent.
    explicit CanvasCardSnapshot(const QorCard& card, bool includeContent = false,
                                std::optional<QByteArray> contentOverride = std::nullopt);

    const QUuid& id() const { return m_values.id; }
    // Every snapshot field, read through the record's own accessors' names
    // (values().positionX, ...). Fields the snapshot does not hold read as
    // the card's at capture and are never written back.
    const QorCard::Values& values() const { return m_values; }
    const std::optional<QByteArray>& content() const { return m_content; }

    // Writes the fields back through the card's setters. A media path that
    // names no file is not written over a path that still names one (the
    // file was replaced since, and the old path would lose the image).
    void apply(QorCard& card) const;

    // Builds the card anew with the same identifier and inserts it into the
    // context; when `existing` (the stored card with this identifier) is
    // given, that card is updated instead, so an identifier never has two
    // records. An image or video whose media file exists keeps empty content
    // (the file is never read in whole); held bytes of a card whose path
    // lies in the managed folder are written back there.
    std::shared_ptr<QorCard> recreate(ModelContext& context, ManagedMediaService& media,
                                      const std::shared_ptr<QorCard>& existing = nullptr) const;

private:
    QorCard::Values m_values;
    std::optional<QByteArray> m_content;
};

// Whether `path` names a file directly inside `folder`, on canonical paths;
// the file itself may be missing. A sibling folder whose name merely begins
// with the folder's name is outside.
bool isPathInManagedFolder(const QString& path, const QString& folder);

} // namespace quorvane
