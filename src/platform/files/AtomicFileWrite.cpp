#include "media/files/AtomicFileWrite.h"

#include <QSaveFile>

namespace quorvane::AtomicFileWrite {

namespace {

QString writeError(const QString& path, const QIODevice& device)
{
    return QStringLiteral("could not write %1: %2").arg(path, device.errorString());
}

} // namespace

Result<void> writeFile(const QString& path, const std::function<Result<void>(QIODevice& out)>& fill)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failure(writeError(path, file));
    Result<void> filled = fill(file);
    if (!filled.ok()) {
        file.cancelWriting();
        return filled;
    }
    if (!file.commit())
        return failure(writeError(path, file));
    return success();
}

Result<void> writeFile(const QString& path, const QByteArray& bytes)
{
    return writeFile(path, [&](QIODevice& out) -> Result<void> {
        if (out.write(bytes) != bytes.size())
            return failure(writeError(path, out));
        return success();
    });
}

} // namespace quorvane::AtomicFileWrite
