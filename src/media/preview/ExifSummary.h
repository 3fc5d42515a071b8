#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace quorvane {

// A rational EXIF value as stored (exposure times): kept exact, since a
// float of 1/250 turns 250 into 249 when the reciprocal is truncated.
struct ExifRational {
    qint64 numerator = 0;
    qint64 denominator = 1;
    double toDouble() const { return denominator != 0 ? double(numerator) / double(denominator) : 0.0; }
};

// The camera data of one image as the information overlay shows it. Every
// field is absent when the file does not carry it.
struct ExifSummary {
    std::optional<QString> make;
    std::optional<QString> model;
    std::optional<QString> lensModel;
    std::optional<double> fNumber;
    std::optional<ExifRational> exposureTime;
    std::optional<double> focalLength;
    std::optional<qint64> iso;
    std::optional<QDateTime> dateTimeOriginal;

    // Without a model, an original date and an f-number an image counts as
    // having no camera data.
    bool hasCameraData() const { return model || dateTimeOriginal || fNumber; }

    // The model, preceded by the maker unless the model already names it
    // (ignoring case); none without a model.
    std::optional<QString> cameraLine() const;
    // "f/2.8".
    std::optional<QString> apertureText() const;
    // "2.0s" from one second on, else "1/250s"; none for zero, negative or
    // unreadable times.
    std::optional<QString> shutterSpeedText() const;
    // "35mm" (truncated); none when not finite or out of range.
    std::optional<QString> focalLengthText() const;
    std::optional<QString> isoText() const;
};

namespace ExifSummaryReader {

// Once, on the main thread, before the first read (exiv2's XMP parser is not
// safe to set up from several threads at once).
void initialize();

// Reads the camera data of the file at `filePath` when it exists, else of
// `bytes`: exiv2 for JPEG, TIFF, PNG and WebP, libheif's EXIF block for HEIC
// and AVIF. Decodes no pixels; never throws. None when there is no camera
// data. Thread-safe.
std::optional<ExifSummary> read(const QString& filePath, const QByteArray& bytes);

// "yyyy:MM:dd HH:mm:ss" in local time; none for any other text.
std::optional<QDateTime> parseExifDate(const QString& text);

} // namespace ExifSummaryReader
} // namespace quorvane
