/*
 * Reads the frame delays of GIF and WebP files, in seconds, by walking their block structure
 * without decoding a picture. storedDelays picks the format by signature and passes a Bytes cursor
 * to gifDelays or webpDelays, which add one entry per frame. A damaged or cut file yields the
 * frames found up to that point, and none at all gives nullopt. The values are as stored;
 * effectiveDelay is the separate step that replaces unusable ones.
 */
#include "media/animated/AnimatedImageDelays.h"

#include <cmath>

namespace quorvane::AnimatedImageDelays {

namespace {

// Bounds-checked little-endian reader over the file's bytes.
class Bytes {
public:
    // Keeps a reference, so the array must outlive the reader. Copies share the data but move
    // their own position.
    explicit Bytes(const QByteArray& data) : m_data(data) {}
    // skip may run past the end; has then refuses every count. byte and le do no check of their
    // own, so ask here first.
    bool has(qsizetype count) const { return m_pos >= 0 && count >= 0 && m_pos + count <= m_data.size(); }
    quint32 byte(qsizetype offset = 0) const { return quint8(m_data.at(m_pos + offset)); }
    // Starts at the highest byte: 0x2C 0x01 with width 2 gives 300. The result holds at most four
    // bytes.
    quint32 le(qsizetype offset, int width) const
    {
        quint32 value = 0;
        for (int i = width - 1; i >= 0; --i)
            value = (value << 8) | byte(offset + i);
        return value;
    }
    void skip(qsizetype count) { m_pos += count; }
    qsizetype pos() const { return m_pos; }
    bool startsWith(const char* text, qsizetype offset = 0) const
    {
        const qsizetype length = qsizetype(qstrlen(text));
        return has(offset + length) && m_data.mid(m_pos + offset, length) == text;
    }

private:
    const QByteArray& m_data;
    qsizetype m_pos = 0;
};

// Skips a chain of GIF data sub-blocks; false when the data ends inside it.
bool skipSubBlocks(Bytes& in)
{
    // Each block is a length byte and that many bytes; length 0 ends the chain. 03 a b c 00
    // consumes five bytes.
    while (in.has(1)) {
        const qsizetype size = in.byte();
        in.skip(1);
        if (size == 0)
            return true;
        if (!in.has(size))
            return false;
        in.skip(size);
    }
    return false;
}

std::optional<std::vector<double>> gifDelays(Bytes in)
{
    if (!in.has(13))
        return std::nullopt;
    const quint32 screenFlags = in.byte(10);
    in.skip(13);
    // The colour table has 2^(n+1) entries of three bytes, where n is the low three bits: n = 7
    // skips 768 bytes.
    if (screenFlags & 0x80)
        in.skip(3 * (qsizetype(1) << ((screenFlags & 7) + 1)));

    std::vector<double> delays;
    // A delay stands in an extension before its image, so it waits here and is cleared once used.
    double pendingDelay = 0.0;
    while (in.has(1)) {
        const quint32 introducer = in.byte();
        in.skip(1);
        if (introducer == 0x3B) // trailer
            break;
        if (introducer == 0x21) {
            if (!in.has(1))
                break;
            const quint32 label = in.byte();
            in.skip(1);
            // Only peeks; the position stays on the length byte, where skipSubBlocks must begin. A
            // stored 10 becomes 0.1 seconds.
            if (label == 0xF9 && in.has(5) && in.byte() >= 4)
                pendingDelay = in.le(2, 2) / 100.0; // centiseconds
            if (!skipSubBlocks(in))
                break;
            continue;
        }
        if (introducer != 0x2C || !in.has(10))
            break; // damaged: keep the frames read so far
        const quint32 imageFlags = in.byte(8);
        in.skip(9);
        if (imageFlags & 0x80)
            in.skip(3 * (qsizetype(1) << ((imageFlags & 7) + 1)));
        if (!in.has(1))
            break;
        in.skip(1); // LZW minimum code size
        // Added before the image data is skipped, so a frame cut off in the middle still counts.
        delays.push_back(pendingDelay);
        pendingDelay = 0.0;
        if (!skipSubBlocks(in))
            break;
    }
    if (delays.empty())
        return std::nullopt;
    return delays;
}

std::optional<std::vector<double>> webpDelays(Bytes in)
{
    if (!in.has(12))
        return std::nullopt;
    in.skip(12);
    std::vector<double> delays;
    bool sawImage = false;
    while (in.has(8)) {
        const bool isFrame = in.startsWith("ANMF");
        const bool isStill = in.startsWith("VP8 ") || in.startsWith("VP8L");
        const qsizetype size = in.le(4, 4);
        in.skip(8);
        if (isFrame) {
            if (!in.has(16))
                break;
            // The duration follows four 3-byte fields for position and size.
            delays.push_back(in.le(12, 3) / 1000.0); // milliseconds
        }
        sawImage = sawImage || isStill;
        // Chunks are padded to an even length: a size of 5 occupies 6 bytes.
        if (!in.has(size + (size & 1)))
            break;
        in.skip(size + (size & 1));
    }
    // A still image counts as one frame with no delay.
    if (delays.empty() && sawImage)
        delays.push_back(0.0);
    if (delays.empty())
        return std::nullopt;
    return delays;
}

} // namespace

std::optional<std::vector<double>> storedDelays(const QByteArray& data)
{
    Bytes in(data);
    if (in.startsWith("GIF87a") || in.startsWith("GIF89a"))
        return gifDelays(in);
    if (in.startsWith("RIFF") && in.startsWith("WEBP", 8))
        return webpDelays(in);
    return std::nullopt;
}

double effectiveDelay(double stored)
{
    // The small margin makes a delay equal to the limit count as tiny despite rounding.
    if (!std::isfinite(stored) || stored <= tinyDelayLimit + 1e-9)
        return defaultDelay;
    return stored;
}

} // namespace quorvane::AnimatedImageDelays
