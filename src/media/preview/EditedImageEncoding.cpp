#include "media/preview/EditedImageEncoding.h"

#include "media/preview/ParallelPngEncoder.h"

#include <QBuffer>
#include <QFileDevice>
#include <QImageWriter>

#include <fcntl.h>

namespace quorvane::EditedImageEncoding {

namespace {

// Passes the encoder's output on to `out` and keeps a copy; on a file, asks
// the kernel every few megabytes to start writing what came so far.
class TeeToFile final : public QIODevice {
public:
    explicit TeeToFile(QIODevice& out) : m_out(out), m_file(qobject_cast<QFileDevice*>(&out))
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    QByteArray takeBytes() { return std::exchange(m_bytes, QByteArray()); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
        if (m_out.write(data, length) != length) {
            setErrorString(m_out.errorString());
            return -1;
        }
        m_bytes.append(data, length);
        if (m_file && m_bytes.size() - m_started >= kStep && m_file->flush() && m_file->handle() >= 0) {
            // A hint only: the caller's sync is what makes the bytes safe.
            (void)::sync_file_range(m_file->handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
            m_started = m_bytes.size();
        }
        return length;
    }

private:
    static constexpr qint64 kStep = 4 * 1024 * 1024;
    QIODevice& m_out;
    QFileDevice* m_file;
    QByteArray m_bytes;
    qint64 m_started = 0;
};

// The formats an edit is flattened into go through the encoder that shares
// the rows out over several threads; anything else through QImageWriter.
Result<void> writeInto(const QImage& image, QIODevice& out)
{
    if (ParallelPngEncoder::supports(image))
        return ParallelPngEncoder::encode(image, out);
    QImageWriter writer(&out, "png");
    writer.setQuality(pngQuality);
    if (!writer.write(image))
        return failure(writer.errorString());
    return success();
}

} // namespace

Result<QByteArray> encodePng(const QImage& image)
{
    if (image.isNull())
        return failure(QStringLiteral("there is no image to encode"));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (auto written = writeInto(image, buffer); !written.ok())
        return written.error();
    buffer.close();
    return bytes;
}

Result<QByteArray> writePng(const QImage& image, QIODevice& out)
{
    if (image.isNull())
        return failure(QStringLiteral("there is no image to encode"));
    TeeToFile tee(out);
    if (auto written = writeInto(image, tee); !written.ok())
        return written.error();
    return tee.takeBytes();
}

} // namespace quorvane::EditedImageEncoding
