#include "media/images/ImageDecoding.h"

#include "media/images/ShrinkingDecode.h"
#include "platform/Log.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSemaphore>
#include <QSvgRenderer>
#include <QTransform>
#include <QtEndian>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace quorvane::ImageDecoding {

namespace {

// Enough of a file to tell HEIF and SVG from the rest.
constexpr qint64 sniffBytes = 1024;

qint64 pixelCount(const QSize& size)
{
    return size.isValid() ? qint64(size.width()) * qint64(size.height()) : 0;
}

// Decodes on the worker pools share the pixel budget: eight large images on
// eight threads wait for each other instead of holding eight times the memory.
// Every hold is within the budget, so each one is granted eventually.
class DecodeGate {
public:
    explicit DecodeGate(qint64 pixels) : m_count(int(std::clamp<qint64>(pixels, 1, maxDecodedPixels)))
    {
        semaphore().acquire(m_count);
    }
    ~DecodeGate() { semaphore().release(m_count); }
    DecodeGate(const DecodeGate&) = delete;
    DecodeGate& operator=(const DecodeGate&) = delete;

private:
    static QSemaphore& semaphore()
    {
        static QSemaphore pixels{int(maxDecodedPixels)};
        return pixels;
    }
    int m_count;
};

void logOverBudget(const QSize& size)
{
    logFailure(QStringLiteral("decode an image"),
               QStringLiteral("its %1×%2 pixels are more than the %3 megapixels one image may hold")
                   .arg(size.width())
                   .arg(size.height())
                   .arg(maxDecodedPixels / (1024 * 1024)));
}

// The JPEG reader scales by 1/2, 1/4 or 1/8 while decoding (the largest that
// still gives at least the asked size) and smooth-scales the rest: what it
// holds is the stored size divided by that factor.
QSize jpegDecodedSize(const QSize& stored, const QSize& target)
{
    const double factor = std::min(double(stored.width()) / target.width(), double(stored.height()) / target.height());
    int denominator = 1;
    for (int d : {8, 4, 2}) {
        if (factor >= d) {
            denominator = d;
            break;
        }
    }
    return {(stored.width() + denominator - 1) / denominator, (stored.height() + denominator - 1) / denominator};
}

// GIF frames are decoded onto the logical screen and WebP animations onto
// their canvas, whatever size the first frame has; Qt's WebP reader even
// allocates the canvas to report a size. Both sizes are read from the first
// bytes here. Invalid for other formats.
QSize declaredCanvasSize(const QByteArray& head)
{
    const auto byteAt = [&head](int i) { return int(quint8(head.at(i))); };
    if (head.size() >= 10 && (head.startsWith("GIF87a") || head.startsWith("GIF89a"))) {
        const QSize screen(byteAt(6) | byteAt(7) << 8, byteAt(8) | byteAt(9) << 8);
        return screen.isEmpty() ? QSize() : screen;
    }
    if (head.size() >= 30 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP" && head.mid(12, 4) == "VP8X") {
        const int width = (byteAt(24) | byteAt(25) << 8 | byteAt(26) << 16) + 1;
        const int height = (byteAt(27) | byteAt(28) << 8 | byteAt(29) << 16) + 1;
        return {width, height};
    }
    return {};
}

constexpr qint64 canvasHeaderBytes = 32;

// The file's own orientation, as QImageReader applies it.
QImage transformed(QImage image, QImageIOHandler::Transformations transformation)
{
    if (transformation == QImageIOHandler::TransformationNone || image.isNull())
        return image;
    image = image.mirrored(transformation.testFlag(QImageIOHandler::TransformationMirror),
                           transformation.testFlag(QImageIOHandler::TransformationFlip));
    if (transformation.testFlag(QImageIOHandler::TransformationRotate90))
        image = image.transformed(QTransform().rotate(90));
    return image;
}

// A small image of one too large to hold, shrunk while it is read.
QImage readShrinking(QImageReader& reader, const QSize& stored, int maxPixel)
{
    const QSize target = fitPixelBudget(fitWithin(stored, maxPixel));
    const QImageIOHandler::Transformations transformation = reader.transformation();
    QImage image;
    {
        const DecodeGate gate(pixelCount(target) + ShrinkingDecode::maxBandPixels);
        image = ShrinkingDecode::decode(*reader.device(), reader.format(), stored, target);
    }
    if (image.isNull()) {
        logOverBudget(stored);
        return {};
    }
    return scaledToFit(transformed(std::move(image), transformation), maxPixel);
}

// Memory a thread decodes into when the picture is scaled right after: the
// fresh pages of a new image for every decode cost far more than the
// decode (every page faulted in, and handed back when freed; dearest on
// virtual machines). Up to this size, so that what each worker keeps stays
// small; it goes with the thread.
constexpr qsizetype scratchDecodeBytes = 8 * 1024 * 1024;

// Reads the picture, into the thread's scratch memory where the reader
// fills an image of the size and format it declares: true when `image`
// borrows that memory (only for a picture scaled at once, before the
// thread's next decode).
bool readIntoScratch(QImageReader& reader, const QSize& size, QImage& image)
{
    const QImage::Format format = reader.imageFormat();
    const int depth = format == QImage::Format_Invalid ? 0 : QImage::toPixelFormat(format).bitsPerPixel();
    const qsizetype bytesPerLine = ((qsizetype(size.width()) * depth + 31) / 32) * 4;
    const qsizetype bytes = bytesPerLine * size.height();
    // Readers give palette pictures a colour table of an image of their own.
    if (depth < 8 || format == QImage::Format_Indexed8 || !size.isValid() || bytes > scratchDecodeBytes) {
        image = reader.read();
        return false;
    }
    thread_local std::unique_ptr<uchar[]> scratch;
    thread_local qsizetype scratchSize = 0;
    if (scratchSize < bytes) {
        scratch.reset(new uchar[size_t(bytes)]);
        scratchSize = bytes;
    }
    image = QImage(scratch.get(), size.width(), size.height(), bytesPerLine, format);
    if (!reader.read(&image))
        image = QImage();
    return !image.isNull() && image.constBits() == scratch.get();
}

QImage readWith(QImageReader& reader, int maxPixel)
{
    if (reader.device() && pngClaimsMissingBytes(*reader.device()))
        return {};
    reader.setAutoTransform(true);
    // Images over the budget are still made small for a thumbnail where the
    // format can be read in bands or scaled while decoding.
    const auto shrinks = [&reader, maxPixel] {
        return maxPixel > 0 && reader.device() && ShrinkingDecode::handles(reader.format());
    };
    // size() is the stored size from the header, before the EXIF rotation;
    // the scaled size applies before the rotation too, so the target is
    // computed on the stored size (fitting the longest side does not depend
    // on orientation). Without a header size there is nothing to check the
    // budget against before decoding.
    const QSize canvas = reader.device() ? declaredCanvasSize(reader.device()->peek(canvasHeaderBytes)) : QSize();
    if (canvas.isValid() && !fitsPixelBudget(canvas)) {
        if (shrinks())
            return readShrinking(reader, canvas, maxPixel);
        logOverBudget(canvas);
        return {};
    }
    const QSize stored = canvas.isValid() ? canvas : reader.size();
    if (!stored.isValid() || stored.isEmpty())
        return {};
    QSize target = maxPixel > 0 ? fitWithin(stored, maxPixel) : stored;
    const bool scalesWhileDecoding = reader.format() == "jpeg";
    QSize held = scalesWhileDecoding ? jpegDecodedSize(stored, target) : stored;
    if (!fitsPixelBudget(held)) {
        // Only a reader that scales while decoding can make a smaller image
        // without first holding the large one.
        if (!scalesWhileDecoding) {
            if (shrinks())
                return readShrinking(reader, stored, maxPixel);
            logOverBudget(stored);
            return {};
        }
        held = {};
        for (int d : {2, 4, 8}) {
            const QSize reduced((stored.width() + d - 1) / d, (stored.height() + d - 1) / d);
            if (fitsPixelBudget(reduced)) {
                held = reduced;
                break;
            }
        }
        if (!held.isValid()) {
            logOverBudget(stored);
            return {};
        }
        if (pixelCount(target) > pixelCount(held))
            target = held;
    }
    // Qt's PNG reader scales row by row while decoding, at twice the cost of
    // the whole decode: PNGs are read whole and scaled after.
    if (target != stored && reader.format() != "png")
        reader.setScaledSize(target);
    QImage image;
    bool borrowed = false;
    {
        const DecodeGate gate(pixelCount(held));
        // Read whole and scaled at once: into the thread's own memory.
        if (target != stored && reader.format() == "png")
            borrowed = readIntoScratch(reader, stored, image);
        else
            image = reader.read();
    }
    if (image.isNull())
        return {};
    // Readers that ignore the scaled size still give a small enough image.
    QImage scaled = scaledToFit(image, maxPixel);
    if (borrowed && scaled.constBits() == image.constBits())
        scaled = scaled.copy(); // never hand out the scratch memory
    return scaled;
}

// The SVG without <image> elements that point anywhere but into the document
// itself (data: URIs): a board card must not show, or leak into thumbnails,
// local files named by whoever made the SVG. The DTD goes too, and with it
// entities that could bring such references back. Empty when it is no XML.
QByteArray withoutExternalImages(const QByteArray& data)
{
    QXmlStreamReader reader(data);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    const auto onlyDataReferences = [](const QXmlStreamAttributes& attributes) {
        bool any = false;
        for (const QXmlStreamAttribute& attribute : attributes) {
            if (attribute.name() != u"href")
                continue;
            any = true;
            if (!attribute.value().trimmed().startsWith(u"data:", Qt::CaseInsensitive))
                return false;
        }
        return any;
    };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (reader.name() == u"image" && !onlyDataReferences(reader.attributes())) {
                reader.skipCurrentElement();
                break;
            }
            // Names as written, prefixes included (the writer would invent its own).
            writer.writeStartElement(reader.qualifiedName().toString());
            for (const QXmlStreamNamespaceDeclaration& declaration : reader.namespaceDeclarations()) {
                writer.writeAttribute(declaration.prefix().isEmpty()
                                          ? QStringLiteral("xmlns")
                                          : QStringLiteral("xmlns:") + declaration.prefix().toString(),
                                      declaration.namespaceUri().toString());
            }
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
            break;
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            break;
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::Invalid:
            break;
        default:
            writer.writeCurrentToken(reader);
            break;
        }
    }
    if (reader.hasError())
        return {};
    return out;
}

// The longest side an SVG is drawn at by itself. QImage cannot even hold one
// 32-bit row of the whole pixel budget (its width limit is one pixel short),
// and no view shows more than this along a side.
constexpr int maxSvgSide = 32768;

// The size an SVG is drawn at when no size is asked for: its own, within the
// pixel budget. Invalid when it is no SVG.
QSize svgNaturalSize(const QSvgRenderer& renderer)
{
    if (!renderer.isValid())
        return {};
    QSizeF size = renderer.viewBoxF().size();
    const QSize defaultSize = renderer.defaultSize();
    if (defaultSize.width() > 0 && defaultSize.height() > 0)
        size = defaultSize;
    if (!(size.width() > 0 && size.height() > 0) || !std::isfinite(size.width()) || !std::isfinite(size.height()))
        size = QSizeF(512, 512);
    // Far beyond any budget: scale in floating point before converting.
    const double area = size.width() * size.height();
    if (area > double(maxDecodedPixels)) {
        const double scale = std::sqrt(double(maxDecodedPixels) / area);
        size *= scale;
    }
    // A thin sliver keeps its area but not its sides: a side under a pixel
    // becomes one, and the long side is cut to what is worth drawing.
    const auto side = [](qreal length) { return int(std::clamp<qreal>(length, 1, std::numeric_limits<int>::max())); };
    return fitPixelBudget(fitWithin(QSize(side(size.width()), side(size.height())), maxSvgSide));
}

struct HeifContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HeifHandleDeleter {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct HeifImageDeleter {
    void operator()(const heif_image* i) const { heif_image_release(i); }
};

std::unique_ptr<heif_image_handle, HeifHandleDeleter> primaryHeifImage(heif_context* context)
{
    heif_image_handle* rawHandle = nullptr;
    const heif_error error = heif_context_get_primary_image_handle(context, &rawHandle);
    if (error.code != heif_error_Ok)
        rawHandle = nullptr;
    return std::unique_ptr<heif_image_handle, HeifHandleDeleter>(rawHandle);
}

// The primary image's size, rotation applied, from the file's boxes.
QSize heifSize(const QByteArray& data)
{
    std::unique_ptr<heif_context, HeifContextDeleter> context(heif_context_alloc());
    if (!context)
        return {};
    if (heif_context_read_from_memory_without_copy(context.get(), data.constData(), size_t(data.size()), nullptr).code
        != heif_error_Ok)
        return {};
    const auto handle = primaryHeifImage(context.get());
    if (!handle)
        return {};
    const QSize size(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
    return size.isEmpty() ? QSize() : size;
}

QSize readerSize(QIODevice& device)
{
    const QSize canvas = declaredCanvasSize(device.peek(canvasHeaderBytes));
    if (canvas.isValid())
        return canvas;
    if (pngClaimsMissingBytes(device))
        return {};
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        size.transpose();
    return size;
}

QImage decodeSniffed(const QByteArray& data, int maxPixel)
{
    if (looksLikeHeif(data)) {
        QImage image = decodeHeif(data, maxPixel);
        if (!image.isNull())
            return image;
    }
    if (looksLikeSvg(data))
        return renderSvg(data, maxPixel);
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return readWith(reader, maxPixel);
}


bool scaledIsCheaper(QIODevice& device, int maxPixel)
{
    const QByteArray head = device.peek(sniffBytes);
    if (looksLikeSvg(head))
        return true;
    if (looksLikeHeif(head)) {
        // libheif decodes whole: only a shrink that cannot be had otherwise pays.
        const QSize size = heifSize(device.readAll());
        return size.isValid() && !fitsPixelBudget(size);
    }
    const QSize canvas = declaredCanvasSize(device.peek(canvasHeaderBytes));
    if (canvas.isValid() && !fitsPixelBudget(canvas))
        return true;
    // A damaged file is left to the decode, which refuses it.
    if (pngClaimsMissingBytes(device))
        return true;
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    const QSize stored = canvas.isValid() ? canvas : reader.size();
    if (!stored.isValid() || stored.isEmpty())
        return true;
    if (!fitsPixelBudget(stored))
        return true;
    if (fitWithin(stored, maxPixel) == stored)
        return false; // the full decode is the small one
    return reader.format() == "jpeg";
}

} // namespace

bool scaledDecodeIsCheaper(const QByteArray& data, int maxPixel)
{
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return true;
    return scaledIsCheaper(buffer, maxPixel);
}

bool scaledDecodeIsCheaper(const QString& filePath, int maxPixel)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    return scaledIsCheaper(file, maxPixel);
}

QSize fitWithin(const QSize& size, int maxPixel)
{
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    const int longest = std::max(size.width(), size.height());
    if (maxPixel <= 0 || longest <= maxPixel)
        return size;
    const double scale = double(maxPixel) / double(longest);
    const int w = std::max(1, int(std::lround(size.width() * scale)));
    const int h = std::max(1, int(std::lround(size.height() * scale)));
    return {std::min(w, maxPixel), std::min(h, maxPixel)};
}

bool fitsPixelBudget(const QSize& size)
{
    return size.isValid() && pixelCount(size) <= maxDecodedPixels;
}

QSize fitPixelBudget(const QSize& size)
{
    if (!size.isValid() || size.isEmpty() || fitsPixelBudget(size))
        return size;
    const double scale = std::sqrt(double(maxDecodedPixels) / double(pixelCount(size)));
    const auto scaled = [scale](int side) { return qint64(std::clamp(std::floor(side * scale), 1.0, double(side))); };
    // A side that scaling would take below one pixel stays at one, and then
    // the other must give up what that one pixel costs; floating-point
    // rounding may also leave the product a little over. Either way the
    // shorter side is kept and the longer one cut to what the budget leaves.
    qint64 width = scaled(size.width());
    qint64 height = scaled(size.height());
    if (width >= height)
        width = std::min(width, maxDecodedPixels / height);
    else
        height = std::min(height, maxDecodedPixels / width);
    return QSize(int(width), int(height));
}

QImage scaledToFit(const QImage& image, int maxPixel)
{
    if (image.isNull())
        return image;
    const QSize target = fitWithin(image.size(), maxPixel);
    if (!target.isValid() || target == image.size())
        return image;
    // Qt scales a one-bit picture as black and white whatever its palette:
    // palette pictures are scaled in full colour.
    if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB
        || image.format() == QImage::Format_Indexed8) {
        const QImage full =
            image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        return full.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool looksLikeHeif(const QByteArray& header)
{
    if (header.size() < 12 || header.mid(4, 4) != "ftyp")
        return false;
    static const char* const brands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm",
                                         "hevs", "mif1", "msf1", "avif", "avis"};
    const QByteArray major = header.mid(8, 4);
    return std::any_of(std::begin(brands), std::end(brands),
                       [&](const char* brand) { return major == brand; });
}

bool looksLikeSvg(const QByteArray& header)
{
    QByteArray start = header.left(int(sniffBytes)).trimmed();
    if (start.startsWith("\xEF\xBB\xBF"))
        start = start.mid(3).trimmed();
    if (start.startsWith("<svg"))
        return true;
    if (!start.startsWith("<?xml") && !start.startsWith("<!DOCTYPE") && !start.startsWith("<!--"))
        return false;
    return start.contains("<svg");
}

bool pngClaimsMissingBytes(QIODevice& device)
{
    if (device.isSequential() || !device.peek(8).startsWith("\x89PNG\r\n\x1a\n"))
        return false;
    const qint64 start = device.pos();
    const qint64 size = device.size() - start;
    bool missing = false;
    qint64 at = 8;
    // Ancillary chunks come before the image data; past a few hundred the
    // reader has long found whatever is wrong.
    for (int chunk = 0; chunk < 512 && at + 8 <= size; ++chunk) {
        if (!device.seek(start + at))
            break;
        const QByteArray header = device.read(8);
        if (header.size() < 8)
            break;
        const QByteArray type = header.mid(4, 4);
        if (type == "IDAT" || type == "IEND")
            break;
        // Length, type and checksum are 12 bytes besides the data.
        const qint64 length = qFromBigEndian<quint32>(header.constData());
        if (length > size - at - 12) {
            missing = true;
            break;
        }
        at += 12 + length;
    }
    device.seek(start);
    return missing;
}

QImage decodeHeif(const QByteArray& data, int maxPixel)
{
    std::unique_ptr<heif_context, HeifContextDeleter> context(heif_context_alloc());
    if (!context)
        return {};
    heif_error error = heif_context_read_from_memory_without_copy(context.get(), data.constData(),
                                                                   size_t(data.size()), nullptr);
    if (error.code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image_handle, HeifHandleDeleter> handle = primaryHeifImage(context.get());
    if (!handle)
        return {};
    // libheif has no scaled decode: the header size is what it will hold.
    const QSize stored(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
    if (!fitsPixelBudget(stored) || stored.isEmpty()) {
        if (stored.isValid())
            logOverBudget(stored);
        return {};
    }
    const DecodeGate gate(pixelCount(stored));
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get());
    heif_image* rawImage = nullptr;
    // Default options apply the file's rotation and mirroring.
    error = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr);
    if (error.code != heif_error_Ok || !rawImage)
        return {};
    std::unique_ptr<const heif_image, HeifImageDeleter> image(rawImage);
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!pixels || width <= 0 || height <= 0)
        return {};
    const QImage view(pixels, width, height, stride,
                      alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const QImage scaled = scaledToFit(view, maxPixel);
    // The view borrows libheif's buffer: copy before it is released.
    QImage owned = (scaled.constBits() == view.constBits()) ? view.copy() : scaled;
    return owned.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

QImage renderSvg(const QByteArray& data, int maxPixel)
{
    QSvgRenderer renderer(withoutExternalImages(data));
    const QSize natural = svgNaturalSize(renderer);
    if (!natural.isValid())
        return {};
    QSize target = natural;
    if (maxPixel > 0) {
        // Vector images are drawn at the asked size, larger ones included.
        const double scale = double(maxPixel) / std::max(natural.width(), natural.height());
        target = QSize(std::max(1, int(std::lround(natural.width() * scale))),
                       std::max(1, int(std::lround(natural.height() * scale))));
    }
    target = fitPixelBudget(target);
    if (target.isEmpty())
        return {};
    const DecodeGate gate(pixelCount(target));
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(target)));
    painter.end();
    return image;
}

QImage decodeScaled(const QByteArray& data, int maxPixel)
{
    if (data.isEmpty())
        return {};
    return decodeSniffed(data, maxPixel);
}

QImage decodeScaled(const QString& filePath, int maxPixel)
{
    if (filePath.isEmpty())
        return {};
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.peek(sniffBytes);
    if (looksLikeHeif(head) || looksLikeSvg(head))
        return decodeSniffed(file.readAll(), maxPixel);
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    return readWith(reader, maxPixel);
}

QImage decode(const QByteArray& data)
{
    return decodeScaled(data, 0);
}

QImage decodeFile(const QString& filePath)
{
    return decodeScaled(filePath, 0);
}

QSize imageSize(const QByteArray& data)
{
    if (data.isEmpty())
        return {};
    if (looksLikeHeif(data)) {
        const QSize size = heifSize(data);
        if (size.isValid())
            return size;
    }
    if (looksLikeSvg(data))
        return svgNaturalSize(QSvgRenderer(withoutExternalImages(data)));
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    return readerSize(buffer);
}

QSize imageFileSize(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.peek(sniffBytes);
    // HEIF and SVG sizes need the whole file, but never its pixels.
    if (looksLikeHeif(head) || looksLikeSvg(head))
        return imageSize(file.readAll());
    return readerSize(file);
}

int frameCount(const QByteArray& data)
{
    // Counting frames scans the file, and Qt's WebP reader allocates the
    // canvas to do so.
    const QSize canvas = declaredCanvasSize(data.left(canvasHeaderBytes));
    if (canvas.isValid() && !fitsPixelBudget(canvas))
        return 0;
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly) || pngClaimsMissingBytes(buffer))
        return 0;
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return 0;
    const int count = reader.imageCount();
    if (count > 0)
        return count;
    // Some handlers only know their count by reading, which decodes frames.
    if (!fitsPixelBudget(reader.size()))
        return 0;
    int frames = 0;
    while (reader.canRead() && frames < 2) {
        QImage frame;
        {
            const DecodeGate gate(pixelCount(reader.size()));
            frame = reader.read();
        }
        if (frame.isNull())
            break;
        ++frames;
        if (!reader.jumpToNextImage())
            break;
    }
    return std::max(frames, 1);
}

bool hasAlphaChannel(const QImage& image)
{
    return image.hasAlphaChannel();
}

} // namespace quorvane::ImageDecoding
