/*
 * Works out where the application's files live and creates folders as they are asked for. Each
 * location starts from roots(), which takes the overrides under a mutex and fills empty members
 * from QStandardPaths, and under() joins the rest of the path. Nothing is cached, so changed
 * overrides apply from the next call. Ordinary folders go through ensureFolder(), whose failure
 * the accessors ignore, while privateFolder() makes its own stricter checks and reports every
 * refusal to its caller.
 */
#include "platform/files/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::AppPaths {
namespace {

const QString kAppFolder = QStringLiteral("Quorvane");

QMutex& rootsMutex()
{
    static QMutex mutex;
    return mutex;
}

// Shared by all threads; setRootsForTesting() and roots() hold rootsMutex() while they use it.
Roots& overrides()
{
    static Roots roots;
    return roots;
}

QString systemLocation(QStandardPaths::StandardLocation location)
{
    return QStandardPaths::writableLocation(location);
}

QString pick(const QString& overridden, QStandardPaths::StandardLocation location)
{
    return overridden.isEmpty() ? systemLocation(location) : overridden;
}

// Cleaning drops doubled separators, so a root of "/tmp/" and "a" give "/tmp/a". An empty root
// would give a path directly below "/".
QString under(const QString& root, const QString& relative)
{
    return QDir::cleanPath(root + QLatin1Char('/') + relative);
}

QString withFolderCreated(const QString& folder)
{
    // The path is returned even when creating failed: the caller's own file
    // operation then reports the real error where it happens.
    (void)ensureFolder(folder);
    return folder;
}

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

void setRootsForTesting(const Roots& roots)
{
    QMutexLocker lock(&rootsMutex());
    overrides() = roots;
}

Roots roots()
{
    Roots o;
    {
        // The lock covers only the copy; the system lookups below work on that copy, so all five
        // members come from one consistent set of overrides.
        QMutexLocker lock(&rootsMutex());
        o = overrides();
    }
    Roots r;
    r.data = pick(o.data, QStandardPaths::GenericDataLocation);
    r.cache = pick(o.cache, QStandardPaths::GenericCacheLocation);
    r.config = pick(o.config, QStandardPaths::GenericConfigLocation);
    r.documents = pick(o.documents, QStandardPaths::DocumentsLocation);
    r.temp = pick(o.temp, QStandardPaths::TempLocation);
    return r;
}

// An existing folder counts as success, also when reached through a symbolic link, which
// privateFolder() refuses.
Result<void> ensureFolder(const QString& path)
{
    if (path.isEmpty())
        return failure(QStringLiteral("no folder path given"));
    const QFileInfo info(path);
    if (info.isDir())
        return success();
    if (info.exists())
        return failure(QStringLiteral("%1 exists and is not a folder").arg(path));
    if (!QDir().mkpath(path))
        return failure(QStringLiteral("cannot create the folder %1").arg(path));
    return success();
}

QString dataFolder() { return withFolderCreated(under(roots().data, kAppFolder)); }

// Going through dataFolder() creates the parent folder, but not the file itself.
QString storeFile() { return under(dataFolder(), QStringLiteral("Quorvane.store")); }

QString supportFolder() { return withFolderCreated(under(dataFolder(), QStringLiteral(".Quorvane_SUPPORT"))); }

QString textPreviewsFolder() { return withFolderCreated(under(dataFolder(), QStringLiteral("TextPreviews"))); }

QString thumbnailsFolder()
{
    return withFolderCreated(under(roots().cache, kAppFolder + QStringLiteral("/Thumbnails")));
}

QString configFolder() { return withFolderCreated(under(roots().config, kAppFolder)); }

QString settingsFile() { return under(configFolder(), QStringLiteral("settings.json")); }

QString usageLogFile() { return under(dataFolder(), QStringLiteral("usage-signals.jsonl")); }

QString defaultDataFolder() { return under(roots().documents, kAppFolder); }

Result<QString> privateTempFolder()
{
    const QString base = roots().temp;
    // Checked before joining, since under() would turn an empty base into a folder at the top of
    // the file system. With base "/tmp" and user id 1000 the result is "/tmp/quorvane-1000".
    if (base.isEmpty())
        return failure(QStringLiteral("no temporary folder"));
    return privateFolder(under(base, QStringLiteral("quorvane-%1").arg(::getuid())));
}

// Creates the folder or accepts an existing one, then checks what is really there through an open
// descriptor. The path is returned only when it is a real folder, owned by this user, with mode
// 0700.
Result<QString> privateFolder(const QString& folder)
{
    const std::optional<FolderPath> checked = FolderPath::from(folder);
    if (!checked)
        return failure(QStringLiteral("\"%1\" is not an absolute folder path").arg(folder));
    const QString path = checked->path();
    const uid_t uid = ::getuid();
    const QByteArray native = QFile::encodeName(path);

    // Create it exclusively with the right mode; if something is already
    // there, it must be our own real folder (not a link planted by someone else).
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        // Saved at once, because the calls that follow can overwrite errno and the message should
        // give the first failure.
        const int error = errno;
        const QString parent = QFileInfo(path).absolutePath();
        // Only a missing parent is worth a second attempt. mkpath() gives the parents default
        // permissions; just the last folder is made with 0700.
        if (error == ENOENT && QDir().mkpath(parent) && ::mkdir(native.constData(), 0700) == 0) {
            // the folder above was missing
        } else {
            return failure(QStringLiteral("cannot create %1: %2").arg(path, errnoText(error)));
        }
    }
    // Inspect and fix the folder through one descriptor that refuses links,
    // so that nothing can be swapped in between the check and the chmod.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // The open has already failed, so this only picks the message. The link test comes before
        // ENOTDIR because opening a link with these flags can report that error too.
        struct stat st {};
        if (::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            return failure(QStringLiteral("%1 is a symbolic link").arg(path));
        if (error == ENOTDIR)
            return failure(QStringLiteral("%1 is not a folder").arg(path));
        return failure(QStringLiteral("cannot open %1: %2").arg(path, errnoText(error)));
    }
    struct stat st {};
    // Collected rather than returned at once, so that every outcome passes the single close()
    // below. Ownership is tested before the mode, so another user's folder is never changed. A
    // folder of ours with mode 0755 differs from 0700 and is tightened; one already at 0700 is
    // left alone.
    QString problem;
    if (::fstat(fd, &st) != 0)
        problem = QStringLiteral("cannot inspect %1: %2").arg(path, errnoText(errno));
    else if (st.st_uid != uid)
        problem = QStringLiteral("%1 belongs to another user").arg(path);
    else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)
        problem = QStringLiteral("cannot restrict %1: %2").arg(path, errnoText(errno));
    ::close(fd);
    if (!problem.isEmpty())
        return failure(problem);
    return path;
}

} // namespace quorvane::AppPaths
