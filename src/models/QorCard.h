#pragma once

#include "models/CardType.h"
#include "platform/store/RecordMacros.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <memory>
#include <optional>

namespace quorvane {

struct CardMetadataSnapshot;

// The stored fields of a card, in schema order:
// name, setter, type, declared default, schema default, storage.
#define QORCARD_FIELDS(X)                                                                          \
    X(id, setId, QUuid, QUuid::createUuid(), "", Plain)                                            \
    X(typeString, setTypeString, QString, QString(), "", Plain)                                    \
    X(content, setContent, QByteArray, QByteArray(), "", External)                                 \
    X(createdAt, setCreatedAt, QDateTime, QDateTime::currentDateTimeUtc(), "", Plain)              \
    X(updatedAt, setUpdatedAt, QDateTime, QDateTime::currentDateTimeUtc(), "", Plain)              \
    X(lastAccessedAt, setLastAccessedAt, std::optional<QDateTime>, std::nullopt, "", Plain)        \
    X(positionX, setPositionX, double, 0.0, "0", Plain)                                            \
    X(positionY, setPositionY, double, 0.0, "0", Plain)                                            \
    X(width, setWidth, double, 150.0, "150", Plain)                                                \
    X(height, setHeight, double, 150.0, "150", Plain)                                              \
    X(isGrayscale, setIsGrayscale, bool, false, "0", Plain)                                        \
    X(isLocked, setIsLocked, bool, false, "0", Plain)                                              \
    X(isFlippedHorizontal, setIsFlippedHorizontal, bool, false, "0", Plain)                        \
    X(isFlippedVertical, setIsFlippedVertical, bool, false, "0", Plain)                            \
    X(rotation, setRotation, double, 0.0, "0", Plain)                                              \
    X(originalWidth, setOriginalWidth, double, 0.0, "0", Plain)                                    \
    X(originalHeight, setOriginalHeight, double, 0.0, "0", Plain)                                  \
    X(parentID, setParentID, std::optional<QUuid>, std::nullopt, "", Plain)                        \
    X(groupColorHex, setGroupColorHex, std::optional<QString>, std::nullopt, "", Plain)            \
    X(commentTargetID, setCommentTargetID, std::optional<QUuid>, std::nullopt, "", Plain)          \
    X(commentAutoAlignPending, setCommentAutoAlignPending, bool, false, "0", Plain)                \
    X(commentFontSize, setCommentFontSize, double, 16.0, "16", Plain)                              \
    X(commentFontName, setCommentFontName, QString, QString(), "''", Plain)                        \
    X(commentIsBold, setCommentIsBold, bool, false, "0", Plain)                                    \
    X(commentIsItalic, setCommentIsItalic, bool, false, "0", Plain)                                \
    X(commentIsUnderline, setCommentIsUnderline, bool, false, "0", Plain)                          \
    X(commentTextColorHex, setCommentTextColorHex, QString, QStringLiteral("#000000"), "'#000000'", Plain) \
    X(commentBackgroundColorHex, setCommentBackgroundColorHex, std::optional<QString>, std::nullopt, "", Plain) \
    X(commentCornerStyle, setCommentCornerStyle, qint64, 0, "0", Plain)                            \
    X(commentAlignment, setCommentAlignment, QString, QStringLiteral("leading"), "'leading'", Plain) \
    X(orderIndex, setOrderIndex, qint64, 0, "0", Plain)                                            \
    X(folderID, setFolderID, qint64, -1, "-1", Plain)                                              \
    X(trashedAt, setTrashedAt, std::optional<QDateTime>, std::nullopt, "", Plain)                  \
    X(cropX, setCropX, double, 0.0, "0", Plain)                                                    \
    X(cropY, setCropY, double, 0.0, "0", Plain)                                                    \
    X(cropWidth, setCropWidth, double, 1.0, "1", Plain)                                            \
    X(cropHeight, setCropHeight, double, 1.0, "1", Plain)                                          \
    X(backgroundColorHex, setBackgroundColorHex, std::optional<QString>, std::nullopt, "", Plain)  \
    X(isAnimatedImage, setIsAnimatedImage, bool, false, "0", Plain)                                \
    X(isPinned, setIsPinned, bool, false, "0", Plain)                                              \
    X(sourceFileName, setSourceFileName, std::optional<QString>, std::nullopt, "", Plain)          \
    X(sourceFilePath, setSourceFilePath, std::optional<QString>, std::nullopt, "", Plain)          \
    X(originalLocalFilePath, setOriginalLocalFilePath, std::optional<QString>, std::nullopt, "", Plain) \
    X(sourceFileExtension, setSourceFileExtension, QString, QString(), "''", Plain)                \
    X(sourceDimensionsText, setSourceDimensionsText, QString, QStringLiteral("-"), "'-'", Plain)   \
    X(sourcePixelWidth, setSourcePixelWidth, qint64, 0, "0", Plain)                                \
    X(sourcePixelHeight, setSourcePixelHeight, qint64, 0, "0", Plain)                              \
    X(sourceFileSizeBytes, setSourceFileSizeBytes, qint64, 0, "0", Plain)                          \
    X(sourceFileSizeText, setSourceFileSizeText, QString, QStringLiteral("0 bytes"), "'0 bytes'", Plain) \
    X(sourceCreatedAt, setSourceCreatedAt, std::optional<QDateTime>, std::nullopt, "", Plain)      \
    X(sourceModifiedAt, setSourceModifiedAt, std::optional<QDateTime>, std::nullopt, "", Plain)    \
    X(sourceURLString, setSourceURLString, std::optional<QString>, std::nullopt, "", Plain)        \
    X(capturedPageURLString, setCapturedPageURLString, std::optional<QString>, std::nullopt, "", Plain) \
    X(name, setName, QString, QString(), "''", Plain)                                              \
    X(note, setNote, QString, QString(), "''", Plain)

// One card of the board, of any kind. Main thread only; workers get
// `values()` copies.
class QorCard : public Record {
    QV_RECORD_BODY(QorCard, QORCARD_FIELDS)

public:
    // A new card of the given kind and payload, in no store yet.
    static std::shared_ptr<QorCard> create(CardType type, QByteArray content);
    // A new card with every field at its declared default (no kind, no
    // payload); for tests and the store.
    QorCard() = default;

    // The kind read from `typeString`; `text` when the text names no kind.
    CardType type() const;

    // --- Kept only in memory, never stored.
    bool isPlaceholder() const { return m_isPlaceholder; }
    void setIsPlaceholder(bool value)
    {
        // The grid's tile of a placeholder differs.
        if (value != m_isPlaceholder)
            derivedInputChanged();
        m_isPlaceholder = value;
    }
    bool isLoading() const { return m_transient && m_transient->isLoading; }
    void setIsLoading(bool value) { setTransient(&Transient::isLoading, value); }
    qint64 totalItems() const { return m_transient ? m_transient->totalItems : 0; }
    void setTotalItems(qint64 value) { setTransient(&Transient::totalItems, value); }
    qint64 loadedItems() const { return m_transient ? m_transient->loadedItems : 0; }
    void setLoadedItems(qint64 value) { setTransient(&Transient::loadedItems, value); }
    bool originalIsFallback() const { return m_transient && m_transient->originalIsFallback; }
    void setOriginalIsFallback(bool value) { setTransient(&Transient::originalIsFallback, value); }
    double fallbackWidth() const { return m_transient ? m_transient->fallbackWidth : 0.0; }
    void setFallbackWidth(double value) { setTransient(&Transient::fallbackWidth, value); }
    double fallbackHeight() const { return m_transient ? m_transient->fallbackHeight : 0.0; }
    void setFallbackHeight(double value) { setTransient(&Transient::fallbackHeight, value); }

    // --- Names (QorCard_Names.cpp).
    // The name shown when the card has none: from the source file name, else
    // "Untitled <Kind>".
    QString defaultName() const;
    // The trimmed `name`, else `defaultName()`.
    QString resolvedName() const;
    // A file name without its extension, trimmed; none for no or a blank name.
    static std::optional<QString> derivedName(const std::optional<QString>& fileName);
    // Trims `name` (empty becomes the default name); true when it changed it.
    bool ensureValidName();
    // The default name of a kind ("Untitled Image", ...).
    static QString defaultName(CardType type);

    // --- Text, image and palette payloads (QorCard_Content.cpp).
    // The UTF-8 text of a text or comment card that belongs to a context;
    // none otherwise or when the bytes are not valid UTF-8. These payload
    // reads keep no bytes in the card.
    std::optional<QString> stringContent() const;
    // Writes the text and moves `updatedAt` to now (text and comment cards in
    // a context only; none changes nothing).
    void setStringContent(const std::optional<QString>& text);
    // The colours of a palette card; empty for other kinds or unreadable content.
    QStringList paletteColors() const;
    // Stores the colours (palette cards only) and moves `updatedAt` to now.
    void setPaletteColors(const QStringList& colors);

    // --- Web addresses (QorCard_Content.cpp).
    std::optional<QUrl> sourceURL() const;
    std::optional<QUrl> capturedPageURL() const;
    std::optional<QString> infoPanelSourceURLString() const;

    // --- Files holding the media (QorCard_MediaFiles.cpp).
    // The card's media file when it exists, else a file written from its bytes
    // into `tempFolder` (a private folder of ours; see TemporaryMedia), by
    // default the user's private temporary folder. The bytes are read for the
    // call and not kept by the card.
    std::optional<QUrl> imageURL(const QString& tempFolder = {}) const;
    std::optional<QUrl> videoURL(const QString& tempFolder = {}) const;
    // Extension of a temporary media file, from the first bytes.
    static QString imageExtension(const QByteArray& content);
    static QString videoExtension(const QByteArray& content);

    // --- File metadata (QorCard_Metadata.cpp).
    void applyMetadataSnapshot(const CardMetadataSnapshot& snapshot);
    void copyStoredMetadata(const QorCard& other);

private:
    // What only a card being brought in uses, made on its first write: a
    // large board's cards never need it.
    struct Transient {
        bool isLoading = false;
        bool originalIsFallback = false;
        qint64 totalItems = 0;
        qint64 loadedItems = 0;
        double fallbackWidth = 0;
        double fallbackHeight = 0;
    };
    template <typename T>
    void setTransient(T Transient::*field, T value)
    {
        if (!m_transient) {
            if (value == T())
                return;
            m_transient = std::make_unique<Transient>();
        }
        (*m_transient).*field = value;
    }

    bool m_isPlaceholder = false;
    // type() as last read, with the revision it was read at above its low
    // byte: a walk over a large board's cards then reads no kind text. One
    // atomic word, as workers ask a card its kind too.
    mutable std::atomic<quint64> m_typeAtRevision{0};
    std::unique_ptr<Transient> m_transient;
};

using QorCardPtr = std::shared_ptr<QorCard>;

} // namespace quorvane
