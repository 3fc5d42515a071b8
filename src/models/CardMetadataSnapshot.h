#pragma once

#include <QDateTime>
#include <QSizeF>
#include <QString>

#include <optional>

namespace quorvane {

// How a card's source file is described: display name, extension, pixel
// size, byte size and dates, as the sidebar and the preview show them.
// A plain value; build it with fromFile or fromValues.
struct CardMetadataSnapshot {
    QString fileName;      // trimmed; may be empty
    QString fileExtension; // upper-case, no dot; may be empty
    QString dimensionsText = QStringLiteral("-");
    qint64 pixelWidth = 0;
    qint64 pixelHeight = 0;
    qint64 fileSizeBytes = 0;
    QString fileSizeText = QStringLiteral("0 bytes");
    std::optional<QDateTime> sourceCreatedAt;
    std::optional<QDateTime> sourceModifiedAt;

    // From a file's attributes (never its content). `fallbackFileName`, when
    // given (even empty), is the name instead of the file's own.
    static CardMetadataSnapshot fromFile(const QString& filePath, const std::optional<QSizeF>& pixelSize = {},
                                         const std::optional<QString>& fallbackFileName = {});
    static CardMetadataSnapshot fromValues(const std::optional<QString>& fileName,
                                           const std::optional<QString>& fileExtension,
                                           const std::optional<QSizeF>& pixelSize, qint64 fileSizeBytes,
                                           const std::optional<QDateTime>& sourceCreatedAt,
                                           const std::optional<QDateTime>& sourceModifiedAt);

    // "-" when a side is below 1, else "W x H".
    static QString dimensionsTextFor(qint64 pixelWidth, qint64 pixelHeight);
    // The hint without surrounding blanks and dots, upper-cased; else the
    // upper-cased extension of the file name; else "".
    static QString normalizeExtension(const std::optional<QString>& hint, const QString& fileName);
    // "0 bytes" below 1, else the size in the file style (1000 bytes to the
    // KB; units bytes, KB, MB, GB) in the user's locale.
    static QString fileSizeTextFor(qint64 bytes);
};

} // namespace quorvane
