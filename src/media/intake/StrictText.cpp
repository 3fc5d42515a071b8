#include "media/intake/StrictText.h"

#include "platform/archive/DurableFiles.h"

#include <QStringDecoder>

#include <cerrno>
#include <unistd.h>

namespace quorvane::StrictText {

namespace {

constexpr qsizetype kTextChunkBytes = 64 * 1024;

const QString kNotText = QStringLiteral("the file is not UTF-8 text");

// Whether the bytes end part-way through a multi-byte character; the
// streaming decoder keeps such bytes waiting instead of failing.
bool endsInsideCharacter(const QByteArray& tail)
{
    for (qsizetype back = 1; back <= qMin<qsizetype>(4, tail.size()); ++back) {
        const auto byte = static_cast<unsigned char>(tail.at(tail.size() - back));
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: keep looking for the lead
        const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back;
    }
    return false;
}

} // namespace

Result<QString> decode(const QByteArray& bytes, qint64 maxBytes)
{
    if (bytes.size() > maxBytes)
        return failure(QStringLiteral("the text is too long"));
    if (bytes.contains('\0'))
        return failure(kNotText);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return failure(kNotText);
    // A byte order mark is not part of the text.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

Result<QString> readFile(const QString& filePath, qint64 maxBytes)
{
    auto opened = DurableFiles::openRegularFileForReading(filePath);
    if (!opened.ok())
        return opened.error();
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text;
    QByteArray chunk(kTextChunkBytes, Qt::Uninitialized);
    QByteArray tail;
    qint64 total = 0;
    for (;;) {
        const ssize_t got = ::read(opened->get(), chunk.data(), std::size_t(chunk.size()));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return failure(QStringLiteral("cannot read \"%1\": %2").arg(filePath, DurableFiles::errnoText(errno)));
        }
        if (got == 0)
            break;
        total += got;
        if (total > maxBytes)
            return failure(QStringLiteral("the text is too long"));
        const QByteArrayView part(chunk.constData(), got);
        if (part.contains('\0'))
            return failure(kNotText);
        text += decoder.decode(part);
        if (decoder.hasError())
            return failure(kNotText);
        tail = (tail + part.last(qMin<qsizetype>(4, part.size())).toByteArray()).right(4);
    }
    // A character cut off at the end of the file is an error too.
    if (endsInsideCharacter(tail))
        return failure(kNotText);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

} // namespace quorvane::StrictText
