/*
 * Renames a board store and its SQLite companions to a time-stamped name beside the original.
 * moveStoreAside first reads the file's header to decide whether the store may be moved, then
 * picks a free name and renames file by file, undoing its renames if one fails. A missing or
 * refused store is a normal Outcome without movedTo; only a failed rename is returned as a
 * failure.
 */
#include "app/CrashLoopGuard.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <vector>

namespace quorvane::CrashLoopGuard {

namespace {

struct StoreHeader {
    bool isSQLite = false;
    quint32 applicationID = 0;
    qint64 userVersion = 0;
};

// A file that cannot be opened, is shorter than 100 bytes or lacks the magic gives the default
// header: isSQLite stays false, and the caller leaves a non-empty file in place.
StoreHeader readStoreHeader(const QString& path)
{
    StoreHeader header;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return header;
    const QByteArray bytes = file.read(100);
    // The explicit length of 16 takes in the zero byte that ends the magic.
    static const QByteArray magic("SQLite format 3\0", 16);
    if (bytes.size() < 100 || !bytes.startsWith(magic))
        return header;
    const auto* raw = reinterpret_cast<const uchar*>(bytes.constData());
    header.isSQLite = true;
    header.userVersion = qFromBigEndian<qint32>(raw + 60);
    header.applicationID = qFromBigEndian<quint32>(raw + 68);
    return header;
}

} // namespace

QStringList storeFileSuffixes()
{
    return {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")};
}

QString quarantinePath(const QString& storePath, const QDateTime& utcNow)
{
    return storePath + QStringLiteral(".crashed-") + utcNow.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

Result<Outcome> moveStoreAside(const QString& storePath, const QDateTime& utcNow, quint32 applicationID,
                               int latestVersion)
{
    Outcome outcome;
    if (!QFileInfo(storePath).isFile())
        return outcome;

    // An empty file is a store SQLite has not written yet; anything else must
    // carry our mark at a version we read, or it is not ours to move.
    const StoreHeader header = readStoreHeader(storePath);
    if (QFileInfo(storePath).size() > 0) {
        // An application ID of 0 passes too: a SQLite file that was never marked has it.
        if (!header.isSQLite || (header.applicationID != applicationID && header.applicationID != 0)) {
            outcome.leftInPlaceReason = QStringLiteral("the file is not a Quorvane board store");
            return outcome;
        }
        if (header.userVersion > latestVersion) {
            outcome.leftInPlaceReason = QStringLiteral("the store was written by a newer version of Quorvane");
            return outcome;
        }
    }

    // The second store moved within one second gets "-2", the third "-3".
    QString target = quarantinePath(storePath, utcNow);
    // Two guarded launches in one second must not overwrite the first copy.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo::exists(target + QStringLiteral("-wal")); ++n)
        target = quarantinePath(storePath, utcNow) + QStringLiteral("-%1").arg(n);

    std::vector<std::pair<QString, QString>> moved;
    for (const QString& suffix : storeFileSuffixes()) {
        const QString from = storePath + suffix;
        if (!QFileInfo::exists(from))
            continue;
        // The suffix goes last, after any "-2", so SQLite still finds the log beside the renamed
        // store.
        const QString to = target + suffix;
        QFile file(from);
        if (!file.rename(to)) {
            const QString error = QStringLiteral("cannot move \"%1\" to \"%2\": %3").arg(from, to, file.errorString());
            for (auto it = moved.rbegin(); it != moved.rend(); ++it)
                QFile::rename(it->second, it->first);
            return failure(error);
        }
        moved.emplace_back(from, to);
    }
    outcome.movedTo = target;
    return outcome;
}

} // namespace quorvane::CrashLoopGuard
