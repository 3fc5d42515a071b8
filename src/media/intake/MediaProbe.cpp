/*
 * Reads the displayed size of an image or a video. For an image, the first bytes choose between
 * the HEIF and SVG reader and QImageReader, and the size is turned to match the stored
 * orientation. For a video, FFmpeg opens the path, picks a stream and supplies the display matrix
 * that decides whether the sides swap. Both functions return nullopt at the first step that fails
 * or gives an empty size.
 */
#include "media/intake/MediaProbe.h"

#include "media/images/ImageDecoding.h"
#include "platform/archive/DurableFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>

#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace quorvane::MediaProbe {

namespace {

struct FormatContextCloser {
    void operator()(AVFormatContext* context) const
    {
        if (context)
            avformat_close_input(&context);
    }
};

} // namespace

std::optional<ImageInfo> imageInfo(const QString& filePath)
{
    auto opened = DurableFiles::openRegularFileForReading(filePath);
    if (!opened.ok())
        return std::nullopt;
    QFile file;
    // QFile only borrows the descriptor: `opened` is declared first, so it outlives the QFile and
    // the reader on it.
    if (!file.open(opened->get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return std::nullopt;
    // Peeking leaves the position at the start, where the later readers expect it.
    const QByteArray head = file.peek(64);
    // HEIF and SVG: their own readers, still without decoding pixels.
    if (ImageDecoding::looksLikeHeif(head) || ImageDecoding::looksLikeSvg(head)) {
        const QSize size = ImageDecoding::imageFileSize(filePath);
        if (!size.isValid() || size.isEmpty())
            return std::nullopt;
        return ImageInfo{size, false};
    }
    if (ImageDecoding::pngClaimsMissingBytes(file))
        return std::nullopt;
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    // All four quarter-turn transformations contain this bit, mirrored ones included: a 270 degree
    // turn is 7, which is 4 | 3.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    ImageInfo info{size, false};
    const QByteArray format = reader.format().toLower();
    // Counting frames can mean going through the file, so past the pixel budget isAnimated just
    // stays false.
    if ((format == "gif" || format == "webp") && ImageDecoding::fitsPixelBudget(size))
        info.isAnimated = reader.imageCount() > 1;
    return info;
}

std::optional<QSize> videoSize(const QString& filePath)
{
    // Only a regular file is handed to FFmpeg, which would wait on a FIFO.
    if (!DurableFiles::openRegularFileForReading(filePath).ok())
        return std::nullopt;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, QFile::encodeName(filePath).constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    // Every return from here on closes the input; a failed open has already freed its context.
    std::unique_ptr<AVFormatContext, FormatContextCloser> format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return std::nullopt;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return std::nullopt;
    const AVStream* stream = format->streams[index];
    QSize size(stream->codecpar->width, stream->codecpar->height);
    if (size.isEmpty())
        return std::nullopt;
    if (const auto* matrix = reinterpret_cast<const int32_t*>(
            av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr))) {
        const double rotation = av_display_rotation_get(matrix);
        if (std::isfinite(rotation)) {
            // Rounds to whole quarter turns: -90 gives -1, whose remainder is -1, hence the test
            // against zero; 180 gives 2 and keeps the sides.
            const long quarter = std::lround(rotation / 90.0);
            if (quarter % 2 != 0)
                size.transpose();
        }
    }
    return size;
}

} // namespace quorvane::MediaProbe
