#include "media/images/ShrinkingDecode.h"

#include <QIODevice>
#include <QScopeGuard>
#include <QSysInfo>
#include <QtEndian>

#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <algorithm>
#include <csetjmp>
#include <vector>

namespace quorvane::ShrinkingDecode {

namespace {

// Averages source rows, given top to bottom, into the target: each target
// pixel is the mean of the source pixels that fall on it. Pixels are four
// bytes, averaged each on its own, so the result has the byte order of the
// rows (RGBA here); colours under alpha come premultiplied. Holds one row of
// sums besides the result.
class RowShrinker {
public:
    RowShrinker(const QSize& source, const QSize& target, bool alpha)
        : m_source(source), m_target(target), m_column(size_t(source.width())),
          m_columnCount(size_t(target.width())), m_sums(size_t(target.width()) * 4),
          m_image(target, alpha ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBX8888)
    {
        for (int x = 0; x < source.width(); ++x) {
            m_column[size_t(x)] = int(qint64(x) * target.width() / source.width());
            ++m_columnCount[size_t(m_column[size_t(x)])];
        }
    }

    bool valid() const { return !m_image.isNull(); }

    void add(const uchar* row)
    {
        const int targetRow = int(qint64(m_rows) * m_target.height() / m_source.height());
        if (targetRow != m_targetRow)
            flush();
        m_targetRow = targetRow;
        quint64* sums = m_sums.data();
        const int* column = m_column.data();
        for (int x = 0; x < m_source.width(); ++x, row += 4) {
            quint64* sum = sums + size_t(column[x]) * 4;
            sum[0] += row[0];
            sum[1] += row[1];
            sum[2] += row[2];
            sum[3] += row[3];
        }
        ++m_rowsInTarget;
        ++m_rows;
    }

    // The result once every source row was given; null before.
    QImage take()
    {
        flush();
        return m_rows == m_source.height() ? std::move(m_image) : QImage();
    }

private:
    void flush()
    {
        if (m_rowsInTarget == 0)
            return;
        uchar* out = m_image.scanLine(m_targetRow);
        for (int x = 0; x < m_target.width(); ++x) {
            quint64* sum = m_sums.data() + size_t(x) * 4;
            const quint64 n = quint64(m_columnCount[size_t(x)]) * quint64(m_rowsInTarget);
            for (int channel = 0; channel < 4; ++channel, ++out)
                *out = uchar((sum[channel] + n / 2) / n);
            std::fill(sum, sum + 4, 0);
        }
        m_rowsInTarget = 0;
    }

    QSize m_source;
    QSize m_target;
    std::vector<int> m_column;          // the target column of each source column
    std::vector<quint32> m_columnCount; // source columns per target column
    std::vector<quint64> m_sums;        // four channels per target column
    QImage m_image;
    int m_rows = 0;
    int m_targetRow = 0;
    int m_rowsInTarget = 0;
};

// ---- PNG --------------------------------------------------------------------

// libpng reports errors by longjmp: the functions that call into it after
// setjmp hold nothing that needs destroying.
void pngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep data, size_t length)
{
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    if (device->read(reinterpret_cast<char*>(data), qint64(length)) != qint64(length))
        png_error(png, "the file ends early");
}

struct PngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool interlaced = false;
    bool alpha = false;
    size_t rowBytes = 0;
};

// Every row becomes 8-bit RGBA, not premultiplied.
bool readPngHeader(png_structp png, png_infop info, PngHeader* header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    header->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    const int colorType = png_get_color_type(png, info);
    header->alpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA))
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    header->rowBytes = png_get_rowbytes(png, info);
    return true;
}

bool readPngRows(png_structp png, const PngHeader* header, png_bytep row, RowShrinker* shrinker)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    for (png_uint_32 y = 0; y < header->height; ++y) {
        png_read_row(png, row, nullptr);
        if (header->alpha) {
            for (png_bytep pixel = row; pixel != row + size_t(header->width) * 4; pixel += 4) {
                const unsigned alpha = pixel[3];
                for (int channel = 0; channel < 3; ++channel)
                    pixel[channel] = png_byte((pixel[channel] * alpha + 127) / 255);
            }
        }
        shrinker->add(row);
    }
    return true;
}

QImage decodePng(QIODevice& device, const QSize& stored, const QSize& target)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    const auto release = qScopeGuard([&] { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); });
    if (!info)
        return {};
    png_set_read_fn(png, &device, pngRead);
    PngHeader header;
    // Adam7 rows only come together in the last pass: that would hold it all.
    if (!readPngHeader(png, info, &header) || header.interlaced || QSize(int(header.width), int(header.height)) != stored
        || header.rowBytes != size_t(stored.width()) * 4)
        return {};
    RowShrinker shrinker(stored, target, header.alpha);
    if (!shrinker.valid())
        return {};
    std::vector<png_byte> row(header.rowBytes);
    if (!readPngRows(png, &header, row.data(), &shrinker))
        return {};
    return shrinker.take();
}

// ---- TIFF -------------------------------------------------------------------

tmsize_t tiffRead(thandle_t handle, void* buffer, tmsize_t size)
{
    return tmsize_t(static_cast<QIODevice*>(handle)->read(static_cast<char*>(buffer), qint64(size)));
}

tmsize_t tiffWrite(thandle_t, void*, tmsize_t)
{
    return 0;
}

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence)
{
    auto* device = static_cast<QIODevice*>(handle);
    qint64 position = qint64(offset);
    if (whence == SEEK_CUR)
        position += device->pos();
    else if (whence == SEEK_END)
        position += device->size();
    return position >= 0 && device->seek(position) ? toff_t(device->pos()) : toff_t(-1);
}

int tiffClose(thandle_t)
{
    return 0;
}

toff_t tiffSize(thandle_t handle)
{
    return toff_t(static_cast<QIODevice*>(handle)->size());
}

int tiffMap(thandle_t, void**, toff_t*)
{
    return 0;
}

void tiffUnmap(thandle_t, void*, toff_t) {}

// Messages of a damaged file would go to the console otherwise.
int tiffQuiet(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// libtiff packs a pixel as A, B, G, R from the highest byte down, alpha
// premultiplied: in memory that is R, G, B, A on a little-endian machine.
const uchar* rgbaBytes(uint32_t* pixels, uint32_t count)
{
    if constexpr (QSysInfo::ByteOrder == QSysInfo::BigEndian) {
        for (uint32_t i = 0; i < count; ++i)
            pixels[i] = qbswap(pixels[i]);
    }
    return reinterpret_cast<const uchar*>(pixels);
}

QImage decodeTiff(QIODevice& device, const QSize& stored, const QSize& target)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return {};
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffQuiet, nullptr);
    // A strip or tile of a band, decoded: up to 8 bytes a pixel.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(maxBandPixels * 8));
    TIFF* tiff = TIFFClientOpenExt("image", "rm", &device, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize, tiffMap,
                                   tiffUnmap, options);
    TIFFOpenOptionsFree(options);
    if (!tiff)
        return {};
    const auto close = qScopeGuard([tiff] { TIFFClose(tiff); });
    uint32_t width = 0;
    uint32_t height = 0;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height)
        || QSize(int(width), int(height)) != stored)
        return {};
    // Bands as the file stores them: a band never starts within a strip or
    // tile, so each is read once.
    uint32_t band = 0;
    if (TIFFIsTiled(tiff) ? !TIFFGetField(tiff, TIFFTAG_TILELENGTH, &band)
                          : !TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &band))
        return {};
    band = std::min(band, height);
    if (band == 0 || qint64(band) * width > maxBandPixels)
        return {};
    char message[1024] = {};
    TIFFRGBAImage image{};
    if (!TIFFRGBAImageOK(tiff, message) || !TIFFRGBAImageBegin(&image, tiff, 0, message))
        return {};
    const auto end = qScopeGuard([&image] { TIFFRGBAImageEnd(&image); });
    // Rows as stored; the caller applies the orientation.
    image.req_orientation = image.orientation;
    const bool alpha = image.alpha != 0;
    RowShrinker shrinker(stored, target, alpha);
    if (!shrinker.valid())
        return {};
    std::vector<uint32_t> raster(size_t(band) * width);
    for (uint32_t top = 0; top < height; top += band) {
        const uint32_t rows = std::min(band, height - top);
        image.row_offset = int(top);
        image.col_offset = 0;
        if (!TIFFRGBAImageGet(&image, raster.data(), width, rows))
            return {};
        for (uint32_t y = 0; y < rows; ++y)
            shrinker.add(rgbaBytes(raster.data() + size_t(y) * width, width));
    }
    return shrinker.take();
}

// ---- WebP -------------------------------------------------------------------

QImage decodeWebp(QIODevice& device, const QSize& stored, const QSize& target)
{
    const QByteArray data = device.readAll();
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)
        || WebPGetFeatures(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()), &config.input)
            != VP8_STATUS_OK)
        return {};
    // Lossless data is decoded whole before any scaling: only lossy stills
    // scale while they decode.
    constexpr int lossy = 1;
    if (config.input.has_animation || config.input.format != lossy
        || QSize(config.input.width, config.input.height) != stored)
        return {};
    const bool alpha = config.input.has_alpha;
    QImage image(target, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull())
        return {};
    config.options.use_scaling = 1;
    config.options.scaled_width = target.width();
    config.options.scaled_height = target.height();
    // QRgb's byte order, premultiplied where there is alpha.
    config.output.colorspace = alpha ? MODE_bgrA : MODE_BGRA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.bits();
    config.output.u.RGBA.stride = int(image.bytesPerLine());
    config.output.u.RGBA.size = size_t(image.sizeInBytes());
    const VP8StatusCode status
        = WebPDecode(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()), &config);
    WebPFreeDecBuffer(&config.output);
    return status == VP8_STATUS_OK ? image : QImage();
}

} // namespace

bool handles(const QByteArray& format)
{
    return format == "png" || format == "webp" || format == "tiff";
}

QImage decode(QIODevice& device, const QByteArray& format, const QSize& stored, const QSize& target)
{
    if (stored.isEmpty() || target.isEmpty() || target.width() > stored.width() || target.height() > stored.height()
        || !device.seek(0))
        return {};
    QImage image;
    if (format == "png")
        image = decodePng(device, stored, target);
    else if (format == "tiff")
        image = decodeTiff(device, stored, target);
    else if (format == "webp")
        return decodeWebp(device, stored, target);
    if (image.isNull())
        return {};
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

} // namespace quorvane::ShrinkingDecode
