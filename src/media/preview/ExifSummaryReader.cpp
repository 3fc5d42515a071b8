/*
 * Collects camera data from a file or from bytes in memory. read() looks at the first 64 bytes:
 * HEIF data goes to readHeif, which takes the Exif block out through libheif, and the rest is
 * opened by exiv2. Both paths end in summarize, which picks out the tags by type and drops the
 * result if it holds no camera data. initialize() has to run before the first read. Exceptions
 * stop at read(), which turns them into none.
 */
#include "media/preview/ExifSummary.h"

#include "media/images/ImageDecoding.h"

#include <QFile>
#include <QFileInfo>

// exiv2 0.27 hands out std::auto_ptr; scoped to this file (it may share a
// unity batch), popped at its end.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <memory>
#include <vector>

namespace quorvane::ExifSummaryReader {

namespace {

// Maker and model fields are often padded with blanks or NULs.
std::optional<QString> exifText(const Exiv2::ExifData& exif, const char* key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || (it->typeId() != Exiv2::asciiString && it->typeId() != Exiv2::undefined &&
                             it->typeId() != Exiv2::comment))
        return std::nullopt;
    // c_str() ends the text at its first NUL, so whatever follows one in the stored value is
    // dropped here.
    QString text = QString::fromUtf8(it->toString().c_str());
    while (!text.isEmpty() && (text.back().isSpace() || text.back() == QChar(0)))
        text.chop(1);
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<ExifRational> exifRational(const Exiv2::ExifData& exif, const char* key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() < 1)
        return std::nullopt;
    if (it->typeId() != Exiv2::unsignedRational && it->typeId() != Exiv2::signedRational)
        return std::nullopt;
    const Exiv2::Rational r = it->toRational(0);
    if (r.second == 0)
        return std::nullopt;
    return ExifRational{r.first, r.second};
}

std::optional<double> exifNumber(const Exiv2::ExifData& exif, const char* key)
{
    const auto r = exifRational(exif, key);
    if (!r)
        return std::nullopt;
    return r->toDouble();
}

std::optional<qint64> exifInteger(const Exiv2::ExifData& exif, const char* key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() < 1)
        return std::nullopt;
    switch (it->typeId()) {
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
        return qint64(it->toLong(0)); // a list gives its first element
    default:
        return std::nullopt;
    }
}

std::optional<ExifSummary> summarize(const Exiv2::ExifData& exif)
{
    if (exif.empty())
        return std::nullopt;
    ExifSummary summary;
    summary.make = exifText(exif, "Exif.Image.Make");
    summary.model = exifText(exif, "Exif.Image.Model");
    // A date that does not parse leaves the field empty, so it does not count as camera data in
    // the check below.
    if (const auto date = exifText(exif, "Exif.Photo.DateTimeOriginal"))
        summary.dateTimeOriginal = parseExifDate(*date);
    summary.fNumber = exifNumber(exif, "Exif.Photo.FNumber");
    summary.exposureTime = exifRational(exif, "Exif.Photo.ExposureTime");
    summary.iso = exifInteger(exif, "Exif.Photo.ISOSpeedRatings");
    summary.focalLength = exifNumber(exif, "Exif.Photo.FocalLength");
    summary.lensModel = exifText(exif, "Exif.Photo.LensModel");
    if (!summary.hasCameraData())
        return std::nullopt;
    return summary;
}

// exiv2 0.27 does not read EXIF from HEIC written by libheif; libheif's own
// metadata block does, after its 4-byte offset to the TIFF header.
std::optional<ExifSummary> readHeif(const QByteArray& data)
{
    // The context reads straight from `data` without copying it, so those bytes must stay alive
    // until this function returns.
    std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
    if (!context || heif_context_read_from_memory_without_copy(context.get(), data.constData(), size_t(data.size()),
                                                               nullptr)
                            .code != heif_error_Ok)
        return std::nullopt;
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return std::nullopt;
    // Declared after the context and therefore released before it.
    std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(rawHandle,
                                                                                   heif_image_handle_release);
    heif_item_id id = 0;
    // Asks for one ID at most, so an image with several Exif blocks is read from the first one
    // listed.
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", &id, 1) < 1)
        return std::nullopt;
    const size_t size = heif_image_handle_get_metadata_size(handle.get(), id);
    // Four bytes are needed for the offset; the 64 MiB limit bounds the allocation that a size
    // taken from the file can cause.
    if (size < 4 || size > (64u << 20))
        return std::nullopt;
    std::vector<uint8_t> block(size);
    if (heif_image_handle_get_metadata(handle.get(), id, block.data()).code != heif_error_Ok)
        return std::nullopt;
    // Big-endian. Bytes 0, 0, 0, 6 give an offset of 6, so the TIFF header starts at block[10],
    // after the four offset bytes and six more.
    const uint32_t offset = (uint32_t(block[0]) << 24) | (uint32_t(block[1]) << 16) | (uint32_t(block[2]) << 8) |
                            uint32_t(block[3]);
    // Cannot wrap, since size is at least 4 here. It keeps the start and the length passed to the
    // parser inside the block.
    if (offset > size - 4)
        return std::nullopt;
    Exiv2::ExifData exif;
    Exiv2::ExifParser::decode(exif, block.data() + 4 + offset, uint32_t(size - 4 - offset));
    return summarize(exif);
}

} // namespace

void initialize()
{
    Exiv2::XmpParser::initialize();
    // Damaged files are expected input; their warnings are noise.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
}

std::optional<QDateTime> parseExifDate(const QString& text)
{
    const QDateTime date = QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// An existing file wins over `bytes`. If it cannot be opened the answer is none, without falling
// back to `bytes`.
std::optional<ExifSummary> read(const QString& filePath, const QByteArray& bytes)
{
    try {
        const bool useFile = !filePath.isEmpty() && QFileInfo(filePath).isFile();
        QByteArray header = bytes.left(64);
        if (useFile) {
            QFile file(filePath);
            if (!file.open(QIODevice::ReadOnly))
                return std::nullopt;
            header = file.read(64);
            if (ImageDecoding::looksLikeHeif(header)) {
                // The metadata block is found through the boxes; libheif reads
                // only the parts it needs from memory, so the file is mapped.
                const qint64 size = file.size();
                // The mapping belongs to `file` and the QByteArray below only points into it. Both
                // outlast the call to readHeif, and the summary it returns holds its own strings.
                uchar* mapped = file.map(0, size);
                if (!mapped)
                    return std::nullopt;
                return readHeif(QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), size));
            }
        } else if (ImageDecoding::looksLikeHeif(header)) {
            return readHeif(bytes);
        }
        Exiv2::Image::AutoPtr image;
        if (useFile) {
            // The false turns off exiv2's use of curl, so the path is opened as a local file.
            image = Exiv2::ImageFactory::open(QFile::encodeName(filePath).toStdString(), false);
        } else {
            if (bytes.isEmpty())
                return std::nullopt;
            image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.constData()),
                                              long(bytes.size()));
        }
        if (!image.get())
            return std::nullopt;
        // exifData() stays empty until the metadata has been read.
        image->readMetadata();
        return summarize(image->exifData());
    } catch (const std::exception&) {
        // exiv2 throws for damaged and unknown files; they simply have no camera data.
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace quorvane::ExifSummaryReader

#pragma GCC diagnostic pop
