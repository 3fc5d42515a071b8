/*
 * Encodes a QImage as a PNG on several threads. encode() writes the header chunks, cuts the rows
 * into bands of about a megabyte, and lets helper threads and the caller take band numbers from a
 * shared counter. encodeBand packs, filters and deflates one band without needing another band's
 * result. The caller writes the bands in row order, one IDAT chunk each, and combines their
 * Adler-32 sums into the checksum that closes the zlib stream. One mutex guards the handing over
 * of finished bands; the image itself is only read.
 */
#include "media/preview/ParallelPngEncoder.h"

#include <QColorSpace>
#include <QMap>
#include <QRgba64>
#include <QThread>

#include <zlib.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace quorvane::ParallelPngEncoder {

namespace {

// A band's raw bytes: large enough that its flush costs nothing measurable,
// small enough that a 24-megapixel picture makes dozens of them to share out.
constexpr qsizetype kBandBytes = 1024 * 1024;
// Threads beside the caller's: a save is short, the board keeps the rest.
constexpr int kMaxHelpers = 3;
// QImageWriter's quality 80 is zlib level 1: several times faster than the
// default on photos for a few per cent of size.
constexpr int kDeflateLevel = 1;

// How a pixel is stored in the PNG. channels * bytesPerChannel is the pixel size in bytes, which
// is also how far back the filters look for the left neighbour: 3 for RGB32, 8 for RGBA64.
struct PngLayout {
    int channels = 0;
    int bytesPerChannel = 0;
    quint8 colorType = 0; // 2: RGB, 6: RGBA
};

// The formats that can be encoded; supports() and encode() both refuse the others. The unused
// fourth channel of RGB32 and RGBX64 is left out, hence three channels. A format added here also
// needs a case in packRow, whose default writes nothing.
std::optional<PngLayout> layoutOf(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB32:
        return PngLayout{3, 1, 2};
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return PngLayout{4, 1, 6};
    case QImage::Format_RGBX64:
        return PngLayout{3, 2, 2};
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
        return PngLayout{4, 2, 6};
    default:
        return std::nullopt;
    }
}

void putBigEndian32(uchar* out, quint32 value)
{
    out[0] = uchar(value >> 24);
    out[1] = uchar(value >> 16);
    out[2] = uchar(value >> 8);
    out[3] = uchar(value);
}

void appendBigEndian32(QByteArray& out, quint32 value)
{
    uchar bytes[4];
    putBigEndian32(bytes, value);
    out.append(reinterpret_cast<const char*>(bytes), 4);
}

// Returns the position after the value, so that calls can be nested; the innermost one, red, is
// written first.
inline uchar* put16(uchar* out, quint16 value)
{
    out[0] = uchar(value >> 8);
    out[1] = uchar(value);
    return out + 2;
}

// One row in PNG byte order: RGB or RGBA, straight (not premultiplied) alpha,
// 16-bit channels big-endian. Premultiplied rows are unpremultiplied by Qt's
// own conversion, one row at a time, as QImageWriter does: the same rounding.
void packRow(const uchar* line, QImage::Format format, int width, uchar* out)
{
    // Declared outside the block because `line` may point into it until the end of the function.
    QImage straight;
    if (format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGBA64_Premultiplied) {
        const bool deep = format == QImage::Format_RGBA64_Premultiplied;
        straight = QImage(line, width, 1, format).convertToFormat(deep ? QImage::Format_RGBA64 : QImage::Format_ARGB32);
        line = straight.constScanLine(0);
        format = straight.format();
    }
    switch (format) {
    case QImage::Format_RGB32: {
        const auto* pixels = reinterpret_cast<const QRgb*>(line);
        for (int x = 0; x < width; ++x, out += 3) {
            out[0] = uchar(qRed(pixels[x]));
            out[1] = uchar(qGreen(pixels[x]));
            out[2] = uchar(qBlue(pixels[x]));
        }
        break;
    }
    case QImage::Format_ARGB32: {
        const auto* pixels = reinterpret_cast<const QRgb*>(line);
        for (int x = 0; x < width; ++x, out += 4) {
            out[0] = uchar(qRed(pixels[x]));
            out[1] = uchar(qGreen(pixels[x]));
            out[2] = uchar(qBlue(pixels[x]));
            out[3] = uchar(qAlpha(pixels[x]));
        }
        break;
    }
    case QImage::Format_RGBX64: {
        const auto* pixels = reinterpret_cast<const QRgba64*>(line);
        for (int x = 0; x < width; ++x)
            out = put16(put16(put16(out, pixels[x].red()), pixels[x].green()), pixels[x].blue());
        break;
    }
    case QImage::Format_RGBA64: {
        const auto* pixels = reinterpret_cast<const QRgba64*>(line);
        for (int x = 0; x < width; ++x)
            out = put16(put16(put16(put16(out, pixels[x].red()), pixels[x].green()), pixels[x].blue()),
                        pixels[x].alpha());
        break;
    }
    default:
        break;
    }
}

// The size of a byte read as signed: 255 stands for -1 and gives 1, 200 stands for -56 and gives
// 56, and 128 stays 128.
inline unsigned magnitude(uchar value) { return value < 128 ? value : 256u - value; }

// Picks the neighbour closest to left + up - upLeft; that estimate cancels out of the three
// distances. For left 10, up 20, upLeft 12 the distances are 8, 2 and 6, so up is chosen. Ties go
// to left, then up, then upLeft. PNG decoders use this same order, so changing it would corrupt
// the picture.
inline uchar paeth(int left, int up, int upLeft)
{
    const int toLeft = std::abs(up - upLeft);
    const int toUp = std::abs(left - upLeft);
    const int toUpLeft = std::abs(left + up - 2 * upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft)
        return uchar(left);
    return uchar(toUp <= toUpLeft ? up : upLeft);
}

#ifdef __SSE2__
// Signed-byte magnitudes summed into the two halves of the result.
inline __m128i magnitudeSums(__m128i bytes)
{
    // The unsigned minimum of a byte and its negation is its magnitude: 0xFF and 0x01 give 1. The
    // sum of absolute differences against zero then adds up eight bytes in each 64-bit half.
    const __m128i zero = _mm_setzero_si128();
    return _mm_sad_epu8(_mm_min_epu8(bytes, _mm_sub_epi8(zero, bytes)), zero);
}

inline quint64 horizontalSum(__m128i sums)
{
    return quint64(_mm_cvtsi128_si64(sums)) + quint64(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}

// The Paeth predictor of eight 16-bit lanes.
inline __m128i paethPredictor(__m128i left, __m128i up, __m128i upLeft)
{
    const __m128i zero = _mm_setzero_si128();
    // SSE2 has no 16-bit absolute value, so the larger of v and -v is taken. The inputs are
    // widened bytes, so the differences stay within 510 either way and cannot overflow.
    auto absolute = [zero](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
    const __m128i toLeft = absolute(_mm_sub_epi16(up, upLeft));
    const __m128i toUp = absolute(_mm_sub_epi16(left, upLeft));
    const __m128i toUpLeft = absolute(_mm_sub_epi16(_mm_add_epi16(left, up), _mm_add_epi16(upLeft, upLeft)));
    // The comparisons are strictly greater, so ties resolve as in paeth(): left unless another is
    // closer, then up unless upLeft is closer. The masks choose per lane without branching.
    const __m128i notLeft = _mm_or_si128(_mm_cmpgt_epi16(toLeft, toUp), _mm_cmpgt_epi16(toLeft, toUpLeft));
    const __m128i upOrUpLeft =
        _mm_or_si128(_mm_andnot_si128(_mm_cmpgt_epi16(toUp, toUpLeft), up),
                     _mm_and_si128(_mm_cmpgt_epi16(toUp, toUpLeft), upLeft));
    return _mm_or_si128(_mm_andnot_si128(notLeft, left), _mm_and_si128(notLeft, upOrUpLeft));
}
#endif

// The rows of one band, filtered as libpng does by default: per row, the
// filter whose output read as signed bytes sums smallest.
class BandFilter {
public:
    // Each candidate line has one byte more than the row, for the filter type PNG puts in front.
    // Those bytes are set once here, since filter() writes only behind them. The unfiltered choice
    // needs no buffer: it is the row itself with a 0 in front.
    BandFilter(qsizetype rowBytes, int bytesPerPixel) : m_rowBytes(rowBytes), m_bpp(bytesPerPixel)
    {
        for (auto& candidate : m_candidates)
            candidate.resize(size_t(rowBytes) + 1);
        for (int type = 0; type < 4; ++type)
            m_candidates[size_t(type)][0] = uchar(type + 1);
    }

    // `row` holds the filter byte's place at [0] and the packed pixels after
    // it; `prior` the row above (zeros for the first row). Returns the line
    // to deflate, filter byte first.
    const uchar* filter(uchar* row, const uchar* prior)
    {
        const uchar* raw = row + 1;
        row[0] = 0;
        uchar* sub = m_candidates[0].data() + 1;
        uchar* up = m_candidates[1].data() + 1;
        uchar* average = m_candidates[2].data() + 1;
        uchar* paethOut = m_candidates[3].data() + 1;
        quint64 sums[5] = {0, 0, 0, 0, 0}; // none, sub, up, average, paeth
        qsizetype i = 0;
        // The first pixel has nothing to its left.
        for (; i < m_bpp && i < m_rowBytes; ++i) {
            sub[i] = raw[i];
            up[i] = uchar(raw[i] - prior[i]);
            average[i] = uchar(raw[i] - (prior[i] >> 1));
            // With nothing to the left, the Paeth predictor comes down to the byte above, so this
            // is the same as the up filter.
            paethOut[i] = uchar(raw[i] - prior[i]);
            sums[0] += magnitude(raw[i]);
            sums[1] += magnitude(sub[i]);
            sums[2] += magnitude(up[i]);
            sums[3] += magnitude(average[i]);
            sums[4] += magnitude(paethOut[i]);
        }
#ifdef __SSE2__
        const __m128i zero = _mm_setzero_si128();
        const __m128i one = _mm_set1_epi8(1);
        __m128i vectorSums[5] = {zero, zero, zero, zero, zero};
        // Sixteen bytes can be done at once because every prediction is made from unfiltered
        // bytes, never from this loop's own output. The first pixel is already done, so i is at
        // least m_bpp and the reads at i - m_bpp stay inside the row.
        for (; i + 16 <= m_rowBytes; i += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i));
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i - m_bpp));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i - m_bpp));
            const __m128i subbed = _mm_sub_epi8(x, a);
            const __m128i upped = _mm_sub_epi8(x, b);
            // floor((a + b) / 2): the rounded-up mean less the odd bit.
            const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
            const __m128i averaged = _mm_sub_epi8(x, mean);
            // The bytes are widened to 16 bits for the signed differences. Each predicted value is
            // one of the three input bytes, so packing back to 8 bits loses nothing.
            const __m128i predicted =
                _mm_packus_epi16(paethPredictor(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                                _mm_unpacklo_epi8(c, zero)),
                                 paethPredictor(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                                _mm_unpackhi_epi8(c, zero)));
            const __m128i paethed = _mm_sub_epi8(x, predicted);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sub + i), subbed);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(up + i), upped);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(average + i), averaged);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(paethOut + i), paethed);
            vectorSums[0] = _mm_add_epi64(vectorSums[0], magnitudeSums(x));
            vectorSums[1] = _mm_add_epi64(vectorSums[1], magnitudeSums(subbed));
            vectorSums[2] = _mm_add_epi64(vectorSums[2], magnitudeSums(upped));
            vectorSums[3] = _mm_add_epi64(vectorSums[3], magnitudeSums(averaged));
            vectorSums[4] = _mm_add_epi64(vectorSums[4], magnitudeSums(paethed));
        }
        for (int type = 0; type < 5; ++type)
            sums[type] += horizontalSum(vectorSums[type]);
#endif
        // What is left after the blocks of sixteen, or the whole rest of the row without SSE2. The
        // formulas must match the vector loop, so that the choice of filter does not depend on the
        // position in the row or on the build.
        for (; i < m_rowBytes; ++i) {
            sub[i] = uchar(raw[i] - raw[i - m_bpp]);
            up[i] = uchar(raw[i] - prior[i]);
            average[i] = uchar(raw[i] - ((raw[i - m_bpp] + prior[i]) >> 1));
            paethOut[i] = uchar(raw[i] - paeth(raw[i - m_bpp], prior[i], prior[i - m_bpp]));
            sums[0] += magnitude(raw[i]);
            sums[1] += magnitude(sub[i]);
            sums[2] += magnitude(up[i]);
            sums[3] += magnitude(average[i]);
            sums[4] += magnitude(paethOut[i]);
        }
        const uchar* best = row;
        // Starts from the unfiltered row and replaces it only for a strictly smaller sum, so on a
        // tie the lower filter number wins.
        quint64 bestSum = sums[0];
        for (int type = 0; type < 4; ++type) {
            if (sums[type + 1] < bestSum) {
                bestSum = sums[type + 1];
                best = m_candidates[size_t(type)].data();
            }
        }
        // Points into `row` or into a candidate buffer, so it is valid only until the next call or
        // until the row is overwritten.
        return best;
    }

private:
    qsizetype m_rowBytes;
    int m_bpp;
    std::vector<uchar> m_candidates[4]; // sub, up, average, paeth
};

// The result of one encodeBand call. adler and rawLength describe the bytes before deflating,
// filter bytes included, because adler32_combine needs both to join the sums. ready and failed are
// set in encode() under its mutex.
struct Band {
    QByteArray deflated;
    uLong adler = 1;
    qint64 rawLength = 0;
    bool ready = false;
    bool failed = false;
};

// Rows [first, last) filtered and deflated as one raw deflate run; all but
// the last band end on a sync flush, so the runs join into one stream.
bool encodeBand(const QImage& image, const PngLayout& layout, int first, int last, bool final, Band& band)
{
    const int width = image.width();
    const int bpp = layout.channels * layout.bytesPerChannel;
    const qsizetype rowBytes = qsizetype(width) * bpp;
    std::vector<uchar> previous(size_t(rowBytes) + 1, 0);
    std::vector<uchar> current(size_t(rowBytes) + 1, 0);
    // The filters of a band's first row refer to the row above, which belongs to the previous
    // band. It is packed again here, so bands need not wait for each other. The first band keeps
    // the zeros PNG prescribes above the top row.
    if (first > 0)
        packRow(image.constScanLine(first - 1), image.format(), width, previous.data() + 1);
    BandFilter filter(rowBytes, bpp);

    z_stream stream{};
    // Negative window bits give raw deflate data without a zlib header or checksum. Those may
    // occur only once in the whole stream, so encode() adds them around the joined bands.
    if (deflateInit2(&stream, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_FILTERED) != Z_OK)
        return false;
    const qint64 rawLength = qint64(last - first) * (rowBytes + 1);
    band.deflated = QByteArray(qsizetype(deflateBound(&stream, uLong(rawLength))) + 64, Qt::Uninitialized);
    stream.next_out = reinterpret_cast<Bytef*>(band.deflated.data());
    stream.avail_out = uInt(band.deflated.size());
    bool ok = true;
    // Feeds what is in `stream` through; a flush also drains all output.
    auto run = [&](int flush) {
        for (;;) {
            if (stream.avail_out == 0) {
                const qsizetype used = band.deflated.size();
                // The buffer is full, so its size equals the bytes used. Growing may move it,
                // which is why next_out is set again from the new address.
                band.deflated.resize(used + used / 2 + 1024);
                stream.next_out = reinterpret_cast<Bytef*>(band.deflated.data() + used);
                stream.avail_out = uInt(band.deflated.size() - used);
            }
            const int status = deflate(&stream, flush);
            if (status == Z_STREAM_END)
                return;
            const bool drained = stream.avail_out > 0 && stream.avail_in == 0;
            // A repeated flush with nothing left answers Z_BUF_ERROR: done.
            if (drained && flush != Z_FINISH && (status == Z_OK || status == Z_BUF_ERROR))
                return;
            if (status != Z_OK && !(status == Z_BUF_ERROR && stream.avail_out == 0)) {
                ok = false;
                return;
            }
        }
    };
    uLong adler = adler32(0, nullptr, 0);
    for (int y = first; y < last && ok; ++y) {
        packRow(image.constScanLine(y), image.format(), width, current.data() + 1);
        // The filtered line is what is summed and deflated, while `current` keeps its unfiltered
        // pixels. The swap at the end of the loop can therefore make it the row above for the next
        // one.
        const uchar* line = filter.filter(current.data(), previous.data() + 1);
        adler = adler32_z(adler, line, size_t(rowBytes) + 1);
        stream.next_in = const_cast<Bytef*>(line);
        stream.avail_in = uInt(rowBytes + 1);
        run(Z_NO_FLUSH);
        std::swap(previous, current);
    }
    if (ok)
        run(final ? Z_FINISH : Z_SYNC_FLUSH);
    // total_out counts the bytes really produced and has to be read before the stream is ended;
    // the rest of the buffer is uninitialized.
    band.deflated.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    band.adler = adler;
    band.rawLength = rawLength;
    return ok;
}

bool writeChunk(QIODevice& out, const char* type, const char* data, qsizetype size)
{
    uchar head[8];
    putBigEndian32(head, quint32(size));
    std::memcpy(head + 4, type, 4);
    // A chunk's CRC covers its type and data but not its length, so it starts at the fifth byte of
    // the head.
    uLong crc = crc32(0, head + 4, 4);
    if (size > 0) // zlib answers 0 for no buffer at all
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(data), size_t(size));
    uchar tail[4];
    putBigEndian32(tail, quint32(crc));
    return out.write(reinterpret_cast<const char*>(head), 8) == 8 && (size == 0 || out.write(data, size) == size)
        && out.write(reinterpret_cast<const char*>(tail), 4) == 4;
}

bool writeChunk(QIODevice& out, const char* type, const QByteArray& data)
{
    return writeChunk(out, type, data.constData(), data.size());
}

// Returns empty on failure only, since even empty input makes a few bytes of zlib stream.
QByteArray zlibCompressed(const QByteArray& bytes)
{
    uLongf length = compressBound(uLong(bytes.size()));
    QByteArray out(qsizetype(length), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(bytes.constData()),
                  uLong(bytes.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    out.resize(qsizetype(length));
    return out;
}

// A chunk keyword as libpng makes it: Latin-1 printable, runs of spaces and
// other characters as one space, none at either end, at most 79 bytes.
QByteArray keyword(const QByteArray& name)
{
    QByteArray out;
    bool space = true; // drops leading spaces
    for (const char c : name) {
        if (out.size() >= 79)
            break;
        const uchar ch = uchar(c);
        if ((ch > 32 && ch <= 126) || ch >= 161) {
            out.append(c);
            space = false;
        } else if (!space) {
            out.append(' ');
            space = true;
        }
    }
    if (out.endsWith(' '))
        out.chop(1);
    return out;
}

// True when the value does not fit PNG's Latin-1 text chunks: a character above U+00FF or a
// control character other than a newline. An e with an acute accent (U+00E9) still fits, a euro
// sign (U+20AC) does not.
bool needsInternationalText(const QString& value)
{
    for (const QChar c : value) {
        const uchar cell = c.cell();
        if (c.row() || (cell < 0x20 && cell != '\n') || (cell > 0x7e && cell < 0xa0))
            return true;
    }
    return false;
}

// The chunks QImageWriter puts before the pixels.
QByteArray headerChunks(const QImage& image, const PngLayout& layout, bool* ok)
{
    QByteArray header("\x89PNG\r\n\x1a\n", 8);
    QByteArray chunks;
    auto add = [&](const char* type, const QByteArray& data) {
        appendBigEndian32(chunks, quint32(data.size()));
        chunks.append(type, 4);
        chunks.append(data);
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(data.constData()), size_t(data.size()));
        appendBigEndian32(chunks, quint32(crc));
    };

    QByteArray ihdr;
    appendBigEndian32(ihdr, quint32(image.width()));
    appendBigEndian32(ihdr, quint32(image.height()));
    ihdr.append(char(layout.bytesPerChannel * 8));
    ihdr.append(char(layout.colorType));
    ihdr.append(3, '\0'); // deflate, adaptive filtering, no interlace
    add("IHDR", ihdr);

    *ok = true;
    const QColorSpace colorSpace = image.colorSpace();
    if (colorSpace.isValid()) {
        const QByteArray profile = colorSpace.iccProfile();
        const QByteArray compressed = profile.isEmpty() ? QByteArray() : zlibCompressed(profile);
        if (!profile.isEmpty() && compressed.isEmpty())
            *ok = false;
        if (!compressed.isEmpty()) {
            // The profile name is mandatory in iCCP, so a description with no usable characters is
            // replaced. The two zero bytes after it end the name and select deflate as the
            // compression method.
            QByteArray name = keyword(colorSpace.description().toLatin1());
            if (name.isEmpty())
                name = QByteArrayLiteral("Custom");
            add("iCCP", name + QByteArray(2, '\0') + compressed);
        }
    }

    const QPoint offset = image.offset();
    if (!offset.isNull()) {
        QByteArray offs;
        // oFFs holds signed values. The cast keeps the two's complement bits, so -5 is written as
        // FF FF FF FB.
        appendBigEndian32(offs, quint32(offset.x()));
        appendBigEndian32(offs, quint32(offset.y()));
        offs.append('\0'); // pixels
        add("oFFs", offs);
    }
    if (image.dotsPerMeterX() > 0 || image.dotsPerMeterY() > 0) {
        QByteArray phys;
        appendBigEndian32(phys, quint32(std::max(0, image.dotsPerMeterX())));
        appendBigEndian32(phys, quint32(std::max(0, image.dotsPerMeterY())));
        phys.append('\1'); // metres
        add("pHYs", phys);
    }

    // The map puts the keys in sorted order, so the text chunks come out in the order of their
    // keys.
    QMap<QString, QString> text;
    for (const QString& key : image.textKeys()) {
        if (!key.isEmpty())
            text.insert(key, image.text(key));
    }
    for (auto it = text.cbegin(); it != text.cend(); ++it) {
        const QByteArray name = keyword(it.key().left(79).toLatin1());
        if (name.isEmpty())
            continue;
        const bool compress = it.value().size() >= 40;
        if (needsInternationalText(it.value())) {
            const QByteArray value = it.value().toUtf8();
            // Fields in the order iTXt requires: keyword, compression flag, compression method,
            // language tag, translated keyword and text. The full key goes in as the translated
            // keyword, because the Latin-1 one may have been shortened or lost characters.
            QByteArray itxt = name;
            itxt.append('\0').append(compress ? '\1' : '\0').append('\0');
            itxt.append('\0'); // no language tag
            itxt.append(it.key().toUtf8()).append('\0');
            itxt.append(compress ? zlibCompressed(value) : value);
            add("iTXt", itxt);
        } else if (compress) {
            add("zTXt", name + QByteArray(2, '\0') + zlibCompressed(it.value().toLatin1()));
        } else {
            add("tEXt", name + '\0' + it.value().toLatin1());
        }
    }
    return header + chunks;
}

} // namespace

bool supports(const QImage& image)
{
    return !image.isNull() && layoutOf(image.format()).has_value();
}

Result<void> encode(const QImage& image, QIODevice& out)
{
    const auto layout = image.isNull() ? std::nullopt : layoutOf(image.format());
    if (!layout)
        return failure(QStringLiteral("this image cannot be written as a PNG here"));
    bool headerOk = false;
    const QByteArray header = headerChunks(image, *layout, &headerOk);
    if (!headerOk)
        return failure(QStringLiteral("not enough memory to encode the PNG"));
    if (out.write(header) != header.size())
        return failure(out.errorString());

    const int height = image.height();
    // One byte more per row than the pixels, for the filter type.
    const qsizetype rowBytes = qsizetype(image.width()) * layout->channels * layout->bytesPerChannel + 1;
    // At least one row, even when a row is larger than a band. For 6000 x 4000 RGB at 8 bits a row
    // is 18001 bytes, which gives 58 rows per band and 69 bands, the last with 56 rows.
    const int rowsPerBand = int(std::clamp<qsizetype>(kBandBytes / rowBytes, 1, height));
    const int bandCount = (height + rowsPerBand - 1) / rowsPerBand;
    std::vector<Band> bands(size_t(bandCount), Band{});
    std::mutex mutex;
    std::condition_variable bandReady;
    std::atomic<int> nextBand{0};
    std::atomic<bool> stop{false};
    // Encodes the next band nobody has taken; false once none is left.
    auto takeBand = [&]() {
        if (stop.load())
            return false;
        // The atomic add gives each index to one thread only. Threads that come too late push the
        // counter past bandCount, so the index is checked after it is taken.
        const int index = nextBand.fetch_add(1);
        if (index >= bandCount)
            return false;
        Band band;
        const int first = index * rowsPerBand;
        const bool ok = encodeBand(image, *layout, first, std::min(height, first + rowsPerBand),
                                   index == bandCount - 1, band);
        {
            // The encoding runs outside the lock; only the hand-over is inside. ready is set for a
            // failed band too, otherwise the caller would wait for it forever.
            std::lock_guard lock(mutex);
            bands[size_t(index)] = std::move(band);
            bands[size_t(index)].ready = true;
            bands[size_t(index)].failed = !ok;
        }
        bandReady.notify_all();
        return true;
    };
    // The caller encodes as well, so one helper fewer than there are bands or processor threads is
    // enough. With 8 threads and 69 bands there are 3 helpers; with a single band there are none.
    const int helpers = std::clamp(std::min(kMaxHelpers, QThread::idealThreadCount() - 1), 0, bandCount - 1);
    std::vector<std::thread> threads;
    threads.reserve(size_t(helpers));
    for (int i = 0; i < helpers; ++i) {
        try {
            threads.emplace_back([&] {
                while (takeBand()) {
                }
            });
        } catch (const std::system_error&) {
            break; // fewer helpers: the caller still encodes every band left
        }
    }

    // The caller encodes bands too, and writes each one in order once it is
    // ready, so the disk gets the first bands while the last are deflated.
    Result<void> result = success();
    uLong adler = 1;
    for (int written = 0; written < bandCount;) {
        bool ready = false;
        {
            std::lock_guard lock(mutex);
            ready = bands[size_t(written)].ready;
        }
        // Rather than wait for the next band to write, the caller encodes another one and then
        // looks again.
        if (!ready && takeBand())
            continue;
        if (!ready) {
            std::unique_lock lock(mutex);
            // Reached when no band is left to take, so the missing one is in a helper's hands and
            // will be marked ready.
            bandReady.wait(lock, [&] { return bands[size_t(written)].ready; });
        }
        // Used without the lock: once a band is ready no other thread touches it, and the vector
        // never changes its size.
        Band& band = bands[size_t(written)];
        if (band.failed) {
            result = failure(QStringLiteral("not enough memory to encode the PNG"));
            break;
        }
        // Gives the checksum of both stretches together from their two sums and the length of the
        // second, without reading the bytes again. It works only in row order.
        adler = written == 0 ? band.adler : adler32_combine(adler, band.adler, z_off_t(band.rawLength));
        if (written == 0)
            band.deflated.prepend("\x78\x01", 2); // zlib header: deflate, 32 KB window, fastest
        // The checksum follows the last band's data inside the same chunk. With a single band,
        // that band gets both the zlib header and the checksum.
        if (written == bandCount - 1) {
            uchar check[4];
            putBigEndian32(check, quint32(adler));
            band.deflated.append(reinterpret_cast<const char*>(check), 4);
        }
        if (!writeChunk(out, "IDAT", band.deflated)) {
            result = failure(out.errorString());
            break;
        }
        // Frees the written band at once, so that the compressed picture does not pile up in
        // memory.
        band.deflated = QByteArray();
        ++written;
    }
    // After an error the helpers finish the band they are on and take no more. They must be joined
    // before returning, because they use this function's local variables by reference.
    stop = true;
    for (auto& thread : threads)
        thread.join();
    if (result.ok() && !writeChunk(out, "IEND", nullptr, 0))
        result = failure(out.errorString());
    return result;
}

} // namespace quorvane::ParallelPngEncoder
