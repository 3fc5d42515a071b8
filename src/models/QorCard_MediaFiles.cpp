#include "models/QorCard.h"

#include "platform/Log.h"
#include "platform/files/AppPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

namespace {

// The folder must be ours alone: a real folder (not a link), owned by this
// user, closed to everyone else. Creating it is exclusive (mkdir fails when
// something is already there, and then that is checked instead).
Result<QString> privateFolder(const QString& path)
{
    if (path.isEmpty())
        return failure(QStringLiteral("no temporary folder"));
    const QString absolute = QDir(path).absolutePath();
    const QByteArray native = QFile::encodeName(absolute);
    const QFileInfo parent(QFileInfo(absolute).absolutePath());
    if (!parent.exists() && !QDir().mkpath(parent.absoluteFilePath()))
        return failure(QStringLiteral("cannot create %1").arg(parent.absoluteFilePath()));
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return failure(QStringLiteral("cannot create %1: %2").arg(absolute, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0)
        return failure(QStringLiteral("cannot inspect %1").arg(absolute));
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return failure(QStringLiteral("%1 is not a private folder of this user").arg(absolute));
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return failure(QStringLiteral("cannot make %1 private").arg(absolute));
    return absolute;
}

// The existing media file of the card, when its path names a file.
std::optional<QUrl> existingSourceFile(const std::optional<QString>& path)
{
    if (path && !path->isEmpty() && QFileInfo(*path).isFile())
        return QUrl::fromLocalFile(*path);
    return std::nullopt;
}

// True when the directory entry `path` lies directly or deeper inside the
// folder, compared on canonical paths (the folder plus "/"). The entry itself
// is not resolved, so a link inside the folder counts as inside.
bool isInside(const QString& canonicalFolder, const QString& path)
{
    if (canonicalFolder.isEmpty())
        return false;
    const QFileInfo entry(path);
    const QString parent = QFileInfo(entry.absolutePath()).canonicalFilePath();
    if (parent.isEmpty() || entry.fileName().isEmpty() || entry.fileName() == QLatin1String("..")
        || entry.fileName() == QLatin1String("."))
        return false;
    const QString located = parent + QLatin1Char('/') + entry.fileName();
    return located.startsWith(canonicalFolder + QLatin1Char('/'));
}

// Writes `content` to `prefix + tag + "." + extension` in `folder` unless a
// regular file of that name is there already; removes the card's files for
// older content. Only ever touches files inside the folder.
std::optional<QUrl> writeTemporaryMedia(const QString& folder, const QString& prefix, const QString& extension,
                                        const QByteArray& content, const QString& tag, const QString& what)
{
    auto ready = privateFolder(folder);
    if (!ready.ok()) {
        logFailure(what, ready.errorString());
        return std::nullopt;
    }
    const QDir dir(ready.value());
    const QString fileName = prefix + tag + QLatin1Char('.') + extension;
    const QString path = dir.filePath(fileName);
    const QFileInfo existing(path);
    if (existing.isFile() && !existing.isSymLink())
        return QUrl::fromLocalFile(path);

    // Written under a private name and renamed into place: a concurrent
    // reader sees the whole file or none.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        logFailure(what, file.errorString());
        return std::nullopt;
    }

    const QString canonicalFolder = QFileInfo(dir.absolutePath()).canonicalFilePath();
    const QStringList stale = dir.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::System | QDir::Hidden);
    for (const QString& name : stale) {
        if (name == fileName)
            continue;
        // Decided on the entry's own location (a link is removed, never
        // followed), so nothing outside the folder is ever deleted.
        const QString candidate = dir.filePath(name);
        if (isInside(canonicalFolder, candidate))
            QFile::remove(candidate);
    }
    return QUrl::fromLocalFile(path);
}

QString defaultTempFolder()
{
    auto folder = AppPaths::privateTempFolder();
    if (!folder.ok()) {
        logFailure(QStringLiteral("prepare the private temporary folder"), folder.errorString());
        return {};
    }
    return folder.value();
}

} // namespace

// A short digest of the bytes, so that changed content gets a new file name
// and a file written for older content is never handed out again.
QString QorCard::contentTag(const QByteArray& bytes) const
{
    const bool same = m_taggedContent.size() == bytes.size()
                      && (bytes.isEmpty() || m_taggedContent.constData() == bytes.constData());
    if (!same || m_contentTag.isEmpty()) {
        m_contentTag = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16));
        m_taggedContent = bytes;
    }
    return m_contentTag;
}

QString QorCard::imageExtension(const QByteArray& content)
{
    const auto* b = reinterpret_cast<const unsigned char*>(content.constData());
    const qsizetype n = content.size();
    if (n <= 4)
        return QStringLiteral("png");
    if (b[0] == 0x47 && b[1] == 0x49 && b[2] == 0x46 && b[3] == 0x38)
        return QStringLiteral("gif");
    if (b[0] == 0x42 && b[1] == 0x4D)
        return QStringLiteral("bmp");
    if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return QStringLiteral("jpg");
    if (n <= 12)
        return QStringLiteral("png");
    if (content.startsWith("RIFF") && content.mid(8, 4) == "WEBP")
        return QStringLiteral("webp");
    return QStringLiteral("png");
}

QString QorCard::videoExtension(const QByteArray& content)
{
    const auto* b = reinterpret_cast<const unsigned char*>(content.constData());
    if (content.size() <= 4)
        return QStringLiteral("mp4");
    if (b[0] == 0x1A && b[1] == 0x45 && b[2] == 0xDF && b[3] == 0xA3)
        return QStringLiteral("webm");
    return QStringLiteral("mp4");
}

std::optional<QUrl> QorCard::imageURL(const QString& tempFolder) const
{
    if (type() != CardType::image)
        return std::nullopt;
    if (auto file = existingSourceFile(sourceFilePath()))
        return file;
    const QByteArray bytes = content();
    const QString prefix = QStringLiteral("qorcard_img_") + store::encodeUuid(id()) + QLatin1Char('_');
    return writeTemporaryMedia(tempFolder, prefix, imageExtension(bytes), bytes, contentTag(bytes),
                               QStringLiteral("write image temp file"));
}

std::optional<QUrl> QorCard::videoURL(const QString& tempFolder) const
{
    if (type() != CardType::video)
        return std::nullopt;
    if (auto file = existingSourceFile(sourceFilePath()))
        return file;
    if (!modelContext())
        return std::nullopt;
    const QByteArray bytes = content();
    const QString prefix = QStringLiteral("qorcard_") + store::encodeUuid(id()) + QLatin1Char('_');
    return writeTemporaryMedia(tempFolder, prefix, videoExtension(bytes), bytes, contentTag(bytes),
                               QStringLiteral("write video temp file"));
}

std::optional<QUrl> QorCard::imageURL() const
{
    if (type() != CardType::image)
        return std::nullopt;
    if (auto file = existingSourceFile(sourceFilePath()))
        return file;
    return imageURL(defaultTempFolder());
}

std::optional<QUrl> QorCard::videoURL() const
{
    if (type() != CardType::video)
        return std::nullopt;
    if (auto file = existingSourceFile(sourceFilePath()))
        return file;
    if (!modelContext())
        return std::nullopt;
    return videoURL(defaultTempFolder());
}

} // namespace quorvane
