/*
 * Writes real PNG, TIFF and WebP files too large for a full decode and checks that a thumbnail can
 * still be made from each. The writers share quadrantAt() or its four colours, so a format's
 * result can be judged by sampling the middle of each quadrant. Each LargeCase pairs a writer with
 * the colours expected after decoding, and the parameterised test runs the same steps for all of
 * them: write, confirm the size is over the budget, shrink, compare, and confirm that the full
 * decode gives a null image.
 */
#include "ImageFixtures.h"
#include "media/images/ImageDecoding.h"
#include "support/CaseNames.h"
#include "support/TempDir.h"

#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <QFile>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <vector>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Pictures over the pixel budget, made row by row so that the test never holds
// one: four flat quadrants, which compress to little.
const QRgb topLeft = qRgb(220, 40, 40);
// Any two of the four colours differ by at least 160 in some channel, far beyond the largest
// tolerance of 16, so swapped quadrants cannot pass as lossy noise.
const QRgb topRight = qRgb(40, 200, 60);
const QRgb bottomLeft = qRgb(40, 60, 220);
const QRgb bottomRight = qRgb(240, 240, 240);

// An odd width or height gives the extra column or row to the right or bottom half, since the
// division rounds down.
QRgb quadrantAt(int x, int y, const QSize& size)
{
    const bool right = x >= size.width() / 2;
    if (y < size.height() / 2)
        return right ? topRight : topLeft;
    return right ? bottomRight : bottomLeft;
}

// Only two distinct rows exist in the whole picture, so memory use is two rows whatever the
// height. Returns false when the file cannot be opened, libpng reports an error or closing fails.
bool writePng(const QString& path, const QSize& size, bool alpha)
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    // Two kinds of row: the top half's and the bottom half's.
    const int channels = alpha ? 4 : 3;
    std::vector<png_byte> rows[2];
    for (int half = 0; half < 2; ++half) {
        rows[half].resize(size_t(size.width()) * size_t(channels));
        for (int x = 0; x < size.width(); ++x) {
            // Samples the first line of each half: for a height of 8000, y is 0 and then 4000, and
            // 4000 already counts as bottom.
            const QRgb pixel = quadrantAt(x, half * size.height() / 2, size);
            png_byte* out = rows[half].data() + size_t(x) * size_t(channels);
            out[0] = png_byte(qRed(pixel));
            out[1] = png_byte(qGreen(pixel));
            out[2] = png_byte(qBlue(pixel));
            // The colour stays in the file under the clear half; only alpha is zero there.
            if (alpha)
                out[3] = x >= size.width() / 2 ? 0 : 255; // the right half clear
        }
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this must be set before the calls below that
    // can fail. The row vectors are built before it, so a jump does not skip their destructors.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(size.width()), png_uint_32(size.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Each row repeats the one above: the Up filter makes it zeros.
    png_set_filter(png, 0, PNG_FILTER_UP);
    // The lowest deflate effort is enough, as the filtered rows are nearly all zeros, and it keeps
    // the test quick.
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (int y = 0; y < size.height(); ++y)
        png_write_row(png, rows[y < size.height() / 2 ? 0 : 1].data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only on closing, so a full disk can show up here first.
    return std::fclose(file) == 0;
}

// In strips of 64 rows, or in 256 × 256 tiles.
bool writeTiff(const QString& path, const QSize& size, int orientation, bool tiled = false)
{
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    // The layout tags must be set before the first tile or scanline is written, because libtiff
    // fixes the layout from them at that point.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(size.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(size.height()));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The horizontal predictor turns a flat row into zeros for deflate.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, 1);
    if (tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 256);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, 256);
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 64);
    }
    // Only the tag changes with the orientation. The pixels are stored the same way in every case,
    // and it is up to the reader to turn them.
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(orientation));
    std::vector<uint8_t> rows[2];
    for (int half = 0; half < 2; ++half) {
        for (int x = 0; x < size.width(); ++x) {
            const QRgb pixel = quadrantAt(x, half * size.height() / 2, size);
            rows[half].insert(rows[half].end(), {uint8_t(qRed(pixel)), uint8_t(qGreen(pixel)), uint8_t(qBlue(pixel))});
        }
    }
    bool written = true;
    // libtiff may change what it is given (the predictor works in place).
    std::vector<uint8_t> row;
    if (tiled) {
        std::vector<uint8_t> tile(256 * 256 * 3);
        // Tiles start at multiples of 256 and may reach past the picture. For 9000 × 8000 the last
        // column starts at 8960 and holds 40 real pixels, and the last row of tiles starts at 7936
        // with 64 real lines.
        for (int top = 0; top < size.height() && written; top += 256) {
            for (int left = 0; left < size.width() && written; left += 256) {
                const int width = std::min(256, size.width() - left); // the rest of an edge tile is padding
                for (int y = 0; y < 256; ++y) {
                    // Lines below the picture's end take the bottom half's row, so the index stays
                    // valid without a special case.
                    const std::vector<uint8_t>& source = rows[top + y < size.height() / 2 ? 0 : 1];
                    // Only the real pixels are copied. Whatever an earlier tile left in the rest
                    // of the line is padding that readers ignore.
                    std::memcpy(tile.data() + size_t(y) * 256 * 3, source.data() + size_t(left) * 3, size_t(width) * 3);
                }
                written = TIFFWriteTile(tiff, tile.data(), uint32_t(left), uint32_t(top), 0, 0) > 0;
            }
        }
    }
    for (int y = 0; y < size.height() && written && !tiled; ++y) {
        // A fresh copy for each scanline keeps the two source rows intact for the lines that
        // follow.
        row = rows[y < size.height() / 2 ? 0 : 1];
        written = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tiff);
    return written;
}

// Lossy WebP filled in its own YUV planes (no RGB copy of the whole picture):
// each quadrant takes the values the encoder gives its colour.
bool writeWebp(const QString& path, const QSize& size)
{
    struct Yuv {
        uint8_t y, u, v;
    };
    // Lets libwebp convert a flat 16 × 16 swatch and takes its first samples. The swatch is one
    // colour throughout, so any sample stands for the whole.
    const auto yuvOf = [](QRgb colour) {
        WebPPicture swatch;
        WebPPictureInit(&swatch);
        swatch.width = 16;
        swatch.height = 16;
        std::vector<uint8_t> rgb(16 * 16 * 3);
        for (size_t i = 0; i < rgb.size(); i += 3) {
            rgb[i] = uint8_t(qRed(colour));
            rgb[i + 1] = uint8_t(qGreen(colour));
            rgb[i + 2] = uint8_t(qBlue(colour));
        }
        WebPPictureImportRGB(&swatch, rgb.data(), 16 * 3);
        // The samples are copied out before the swatch, which owns the planes, is freed.
        const Yuv yuv{swatch.y[0], swatch.u[0], swatch.v[0]};
        WebPPictureFree(&swatch);
        return yuv;
    };
    const Yuv quadrants[4] = {yuvOf(topLeft), yuvOf(topRight), yuvOf(bottomLeft), yuvOf(bottomRight)};
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture))
        return false;
    config.quality = 50;
    // Method 0 is the fastest encoder setting; flat quadrants gain little from a slower search.
    config.method = 0;
    picture.width = size.width();
    picture.height = size.height();
    // Allocates the Y, U and V planes from the width and height, which therefore have to be set
    // first.
    if (!WebPPictureAlloc(&picture))
        return false;
    const auto quadrant = [&](int x, int y, int w, int h) {
        // Matches the order of the array: the bottom half adds 2 and the right half adds 1, so the
        // bottom right is entry 3.
        return quadrants[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
    };
    for (int y = 0; y < picture.height; ++y) {
        // Lines are a stride apart, which may be more than the width, so the offset must not be
        // computed from the width.
        for (int x = 0; x < picture.width; ++x)
            picture.y[size_t(y) * size_t(picture.y_stride) + size_t(x)] = quadrant(x, y, picture.width, picture.height).y;
    }
    // Chroma has half the resolution, rounded up so that an odd last column or row is covered:
    // 8200 gives 4100.
    const int chromaWidth = (picture.width + 1) / 2;
    const int chromaHeight = (picture.height + 1) / 2;
    for (int y = 0; y < chromaHeight; ++y) {
        for (int x = 0; x < chromaWidth; ++x) {
            // Using the chroma plane's own size puts the border at 2050, which is 4100 in luma, so
            // brightness and colour change at the same place.
            const Yuv value = quadrant(x, y, chromaWidth, chromaHeight);
            picture.u[size_t(y) * size_t(picture.uv_stride) + size_t(x)] = value.u;
            picture.v[size_t(y) * size_t(picture.uv_stride) + size_t(x)] = value.v;
        }
    }
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    // The encoder hands its output to this callback, which appends it to the memory writer passed
    // in custom_ptr.
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    const bool encoded = WebPEncode(&config, &picture);
    WebPPictureFree(&picture);
    QFile file(path);
    // The file is opened only after a successful encode, and a short write counts as failure.
    const bool written = encoded && file.open(QIODevice::WriteOnly)
        && file.write(reinterpret_cast<const char*>(writer.mem), qint64(writer.size)) == qint64(writer.size);
    WebPMemoryWriterClear(&writer);
    return written;
}

// One row of the test table: which file to write and what its thumbnail must look like.
struct LargeCase {
    std::string name;
    QString fileName;
    QSize size;
    std::function<bool(const QString&, const QSize&)> write;
    // The quadrants as shown, clockwise from the top left, and how far a lossy
    // format may stray from them.
    std::array<QRgb, 4> shown;
    // Largest difference allowed in each of red, green, blue and alpha: 1 for the lossless
    // formats, 16 for lossy WebP.
    int tolerance;
    // True when the orientation swaps width and height, so the expected thumbnail size is
    // transposed.
    bool turned;
};

class LargeImageThumbnail : public TempDirTest, public ::testing::WithParamInterface<LargeCase> {};

// 9000 × 8000 is 72 megapixels, over the budget of 64.
TEST_P(LargeImageThumbnail, IsShrunkWhileReadAndTheFullSizeStaysRefused)
{
    const LargeCase& c = GetParam();
    const QString file = path(c.fileName);
    ASSERT_TRUE(c.write(file, c.size));
    // Guards the test itself: a picture within the budget would prove nothing about shrinking
    // while reading.
    ASSERT_FALSE(ImageDecoding::fitsPixelBudget(c.size));

    const QImage thumbnail = ImageDecoding::decodeScaled(file, 256);
    ASSERT_FALSE(thumbnail.isNull());
    const QSize expected = ImageDecoding::fitWithin(c.size, 256);
    EXPECT_EQ(thumbnail.size(), c.turned ? expected.transposed() : expected);
    const int w = thumbnail.width();
    const int h = thumbnail.height();
    // Clockwise from the top left, the same order as LargeCase::shown. Centres lie far from the
    // borders, where scaling blends neighbouring colours.
    const QPoint centres[4] = {{w / 4, h / 4}, {3 * w / 4, h / 4}, {3 * w / 4, 3 * h / 4}, {w / 4, 3 * h / 4}};
    for (int i = 0; i < 4; ++i) {
        const QColor got = thumbnail.pixelColor(centres[i]);
        const QColor want = QColor::fromRgba(c.shown[size_t(i)]);
        EXPECT_NEAR(got.red(), want.red(), c.tolerance) << "quadrant " << i;
        EXPECT_NEAR(got.green(), want.green(), c.tolerance) << "quadrant " << i;
        EXPECT_NEAR(got.blue(), want.blue(), c.tolerance) << "quadrant " << i;
        EXPECT_NEAR(got.alpha(), want.alpha(), c.tolerance) << "quadrant " << i;
    }
    EXPECT_TRUE(ImageDecoding::decodeFile(file).isNull()) << "a full-size decode keeps the budget";
}

// The budget is 8192 × 8192 = 67,108,864 pixels and this is 72,000,000. The WebP case is only just
// over, at 8200 × 8200 = 67,240,000.
const QSize large(9000, 8000);
// The clear half was written with green and near-white under zero alpha, yet zero is expected in
// the colour channels too, so hidden colour must not come through.
const QRgb clear = qRgba(0, 0, 0, 0);

// Colours are listed as displayed, not as stored. In the turned TIFF the stored left edge becomes
// the top edge, so the stored bottom left appears at the top left and the stored top left at the
// top right.
INSTANTIATE_TEST_SUITE_P(
    Formats, LargeImageThumbnail,
    ::testing::Values(
        LargeCase{"png", QStringLiteral("scan.png"), large,
                  [](const QString& p, const QSize& s) { return writePng(p, s, false); },
                  {topLeft, topRight, bottomRight, bottomLeft}, 1, false},
        LargeCase{"png_with_alpha", QStringLiteral("cutout.png"), large,
                  [](const QString& p, const QSize& s) { return writePng(p, s, true); },
                  {topLeft, clear, clear, bottomLeft}, 1, false},
        LargeCase{"tiff", QStringLiteral("scan.tiff"), large,
                  [](const QString& p, const QSize& s) { return writeTiff(p, s, ORIENTATION_TOPLEFT); },
                  {topLeft, topRight, bottomRight, bottomLeft}, 1, false},
        LargeCase{"tiff_in_tiles", QStringLiteral("tiled.tiff"), large,
                  [](const QString& p, const QSize& s) { return writeTiff(p, s, ORIENTATION_TOPLEFT, true); },
                  {topLeft, topRight, bottomRight, bottomLeft}, 1, false},
        // Stored on its side: shown turned a quarter clockwise.
        LargeCase{"tiff_turned", QStringLiteral("turned.tiff"), large,
                  [](const QString& p, const QSize& s) { return writeTiff(p, s, ORIENTATION_RIGHTTOP); },
                  {bottomLeft, topLeft, topRight, bottomRight}, 1, true},
        // WebP stops at 16383 a side; 8200 × 8200 is over the budget too.
        LargeCase{"webp", QStringLiteral("panorama.webp"), QSize(8200, 8200), writeWebp,
                  {topLeft, topRight, bottomRight, bottomLeft}, 16, false}),
    CaseName{});

} // namespace
