/*
 * Gathers a snapshot of the store and its media in a staging folder, packs it uncompressed into a
 * hidden partial file beside the destination, and renames that file over the old one. A list of
 * staged items links the two halves, and its order becomes the order of the archive's entries. The
 * staged files must stay in place until libzip closes the archive, because their data is read only
 * then. The partial file gets its permissions and is flushed before the rename.
 */
#include "platform/archive/BoardArchive.h"
#include "platform/archive/CrashPoint.h"

#include "platform/archive/ArchiveEntryRules.h"
#include "platform/archive/DurableFiles.h"
#include "platform/archive/StoreSnapshot.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorvane::BoardArchive {

namespace {

using DurableFiles::errnoText;
using DurableFiles::native;

// One entry to be packed. A folder's entryName ends in a slash, and its sourcePath is not read
// when packing.
struct StagedItem {
    QString sourcePath;  // in the staging folder
    QString entryName;   // in the archive
    bool isFolder = false;
};

// Removes the staging folder on every way out.
struct StagingFolderGuard {
    QString path;
    ~StagingFolderGuard()
    {
        if (!path.isEmpty())
            DurableFiles::removeTree(path);
    }
};

// Copies through a 1 MiB buffer into a file that must not exist yet. After a failure the
// incomplete copy remains, and the staging guard removes it along with the rest.
Result<void> copyFileContents(const QString& from, const QString& to)
{
    auto source = DurableFiles::openRegularFileForReading(from);
    if (!source.ok())
        return source.error();
    DurableFiles::Descriptor target(::open(native(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!target.valid())
        return failure(QStringLiteral("cannot create \"%1\": %2").arg(to, errnoText(errno)));
    std::vector<char> buffer(std::size_t(1) << 20);
    for (;;) {
        const ssize_t got = ::read(source->get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return failure(QStringLiteral("cannot read \"%1\": %2").arg(from, errnoText(errno)));
        }
        if (got == 0)
            return success();
        ssize_t written = 0;
        // A write may be partial: if 400000 of 1048576 bytes are taken, the next call starts at
        // offset 400000 with the remaining 648576.
        while (written < got) {
            const ssize_t n = ::write(target.get(), buffer.data() + written, std::size_t(got - written));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return failure(QStringLiteral("cannot write \"%1\": %2").arg(to, errnoText(errno)));
            }
            written += n;
        }
    }
}

// Links (or, across file systems, copies) one media item into the staging
// folder. Only regular files and folders are taken: a link or FIFO in the
// media folder would archive its target or hang the write.
Result<void> stageMediaItem(const QString& source, const QString& target, const QString& entryName,
                            std::vector<StagedItem>& items, int depth)
{
    // lstat looks at the item itself, so a symbolic link is seen as a link and passed over further
    // down instead of being followed.
    struct stat info {};
    if (::lstat(native(source).constData(), &info) != 0)
        return failure(QStringLiteral("cannot read \"%1\": %2").arg(source, errnoText(errno)));
    if (S_ISREG(info.st_mode)) {
        // Any failure to link leads to the copy, not just a different file system, so a file
        // system without hard links works too.
        if (::link(native(source).constData(), native(target).constData()) != 0) {
            // Managed files are only ever replaced by rename, so a link keeps
            // the bytes of this moment; a copy does the same across devices.
            if (auto copied = copyFileContents(source, target); !copied.ok())
                return copied;
        }
        items.push_back({target, entryName, false});
        return success();
    }
    // Top-level items have depth 1, so a file at depth 16 is taken but a folder there is not
    // entered. This matches the reader, which accepts at most 16 parts after DATA.
    if (!S_ISDIR(info.st_mode) || depth >= ArchiveEntryRules::kMaxMediaDepth)
        return success();
    if (::mkdir(native(target).constData(), 0755) != 0)
        return failure(QStringLiteral("cannot create \"%1\": %2").arg(target, errnoText(errno)));
    // Added before its contents, so the parent comes first in the archive and an empty folder is
    // kept as well.
    items.push_back({target, entryName + QLatin1Char('/'), true});
    QDir dir(source);
    // Inside an item, hidden files belong to it and are kept.
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        if (auto staged = stageMediaItem(dir.filePath(name), target + QLatin1Char('/') + name,
                                         entryName + QLatin1Char('/') + name, items, depth + 1);
            !staged.ok())
            return staged;
    }
    return success();
}

QString zipErrorText(zip_t* archive)
{
    return QString::fromUtf8(zip_error_strerror(zip_get_error(archive)));
}

// Lives on the stack of writeBoardFile and is handed to libzip as a raw pointer, so it must last
// until zip_close returns. The start value of -1 lets the first report through.
struct PackagingProgress {
    const ProgressHandler* handler = nullptr;
    double lastReported = -1.0;
};

// libzip calls this from inside zip_close, on the thread that is saving.
void reportPackaging(zip_t*, double done, void* state)
{
    // Half-way through, libzip's own temporary file beside the board file is being written.
    if (done > 0 && done < 1)
        CrashPoint::reach(QStringLiteral("save-packaging"));
    auto* progress = static_cast<PackagingProgress*>(state);
    if (!progress->handler || !*progress->handler)
        return;
    // Maps libzip's 0 to 1 onto 0.85 to 0.99, so 0.5 becomes 0.92; the last step to 1.0 is
    // reported only after the rename.
    const double fraction = 0.85 + 0.14 * std::clamp(done, 0.0, 1.0);
    // Drops steps below half a percent: after 0.850, a call that yields 0.853 is not passed on.
    if (fraction - progress->lastReported < 0.005)
        return;
    progress->lastReported = fraction;
    (*progress->handler)(fraction, QStringLiteral("Packaging files..."));
}

// The real file a destination names: a link is followed, so that the board
// file it points to is replaced, not the link.
QString resolvedDestination(const QString& destination)
{
    QFileInfo info(destination);
    if (info.isSymLink()) {
        const QString target = info.symLinkTarget();
        if (!target.isEmpty())
            return target;
    }
    return info.absoluteFilePath();
}

} // namespace

// Works in a fixed order: check the destination, copy the store, stage the media, pack, flush,
// rename. The old file's name is not touched before the last step.
Result<void> writeBoardFile(const WriteSources& sources, const QString& destinationPath,
                            const ProgressHandler& progress)
{
    const auto report = [&progress](double fraction, const QString& label) {
        if (progress)
            progress(fraction, label);
    };
    if (destinationPath.isEmpty())
        return failure(QStringLiteral("no board file was given"));
    if (!QFileInfo(sources.storeFile).isFile())
        return failure(QStringLiteral("there is no board store to save"));

    const QString destination = resolvedDestination(destinationPath);
    const QFileInfo destinationInfo(destination);
    if (destinationInfo.exists() && !destinationInfo.isFile())
        return failure(QStringLiteral("\"%1\" is not a file").arg(destination));
    if (!QFileInfo(destinationInfo.absolutePath()).isDir())
        return failure(QStringLiteral("the folder \"%1\" does not exist").arg(destinationInfo.absolutePath()));

    // Declared ahead of the packing code so that the staged files last until zip_close has read
    // them, and are removed on return.
    StagingFolderGuard staging;
    staging.path = QDir(sources.stagingParent).filePath(QLatin1String(kSaveStagingPrefix)
                                                        + QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!QDir().mkpath(sources.stagingParent) || ::mkdir(native(staging.path).constData(), 0700) != 0)
        return failure(QStringLiteral("cannot create the folder \"%1\": %2").arg(staging.path, errnoText(errno)));

    std::vector<StagedItem> items;
    const QString stagedStore = staging.path + QLatin1Char('/') + QLatin1String(ArchiveEntryRules::kStoreName);
    if (auto copied = StoreSnapshot::copyStore(sources.storeFile, stagedStore); !copied.ok())
        return copied;
    items.push_back({stagedStore, QLatin1String(ArchiveEntryRules::kStoreName), false});
    // Read from the copy: the files its cards name, as they are in the file.
    std::optional<QSet<QString>> named;
    // The set comes from the copy made above, so it fits the store being saved even if the live
    // one changes meanwhile. An error here ends the save instead of falling back to all files.
    if (sources.namedMedia) {
        auto read = sources.namedMedia(stagedStore);
        if (!read.ok())
            return failure(QStringLiteral("cannot read which media files the cards name: %1").arg(read.errorString()));
        named = std::move(read.value());
    }

    // The media's top-level items: regular files and folders, hidden ones left out.
    QStringList mediaNames;
    if (!sources.mediaFolder.isEmpty() && QFileInfo(sources.mediaFolder).isDir()) {
        const QDir mediaDir(sources.mediaFolder);
        for (const QString& name : mediaDir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
            struct stat info {};
            // A file that vanishes between the listing and this call is passed over, not treated
            // as an error.
            if (name.startsWith(QLatin1Char('.')) || ::lstat(native(mediaDir.filePath(name)).constData(), &info) != 0)
                continue;
            // The set is compared with top-level files only; a folder is staged whole, whatever
            // the set contains.
            if (S_ISREG(info.st_mode) && named && !named->contains(name))
                continue;
            if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))
                mediaNames << name;
        }
    }
    // The store counts as one step: with three media items the total is 4, and staging reports
    // 0.2, 0.4, 0.6 and 0.8.
    const qsizetype total = 1 + mediaNames.size();
    qsizetype done = 0;
    const auto reportStaged = [&] {
        ++done;
        report(0.8 * double(done) / double(total),
               QStringLiteral("Saving files (%1/%2)...").arg(done).arg(total));
    };
    reportStaged(); // the store

    // Without media no DATA entry is written at all, so the archive then holds just the store.
    if (!mediaNames.isEmpty()) {
        const QString stagedMedia = staging.path + QStringLiteral("/DATA");
        if (::mkdir(native(stagedMedia).constData(), 0700) != 0)
            return failure(QStringLiteral("cannot create \"%1\": %2").arg(stagedMedia, errnoText(errno)));
        items.push_back({stagedMedia, QStringLiteral("DATA/"), true});
        for (const QString& name : mediaNames) {
            if (auto staged = stageMediaItem(QDir(sources.mediaFolder).filePath(name),
                                             stagedMedia + QLatin1Char('/') + name, QStringLiteral("DATA/") + name,
                                             items, 1);
                !staged.ok())
                return staged;
            reportStaged();
        }
    }

    report(0.85, QStringLiteral("Packaging files..."));
    const QString folder = destinationInfo.absolutePath();
    // The partial file shares the destination's folder because a rename can replace a file only
    // within one file system. The random part keeps it apart from another save's file.
    const QString partial = folder + QStringLiteral("/.") + destinationInfo.fileName() + QStringLiteral(".partial-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
    int openError = 0;
    zip_t* archive = zip_open(native(partial).constData(), ZIP_CREATE | ZIP_EXCL, &openError);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, openError);
        const QString text = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        return failure(QStringLiteral("cannot write \"%1\": %2").arg(destination, text));
    }
    // Valid only while the archive is open. A failed zip_close leaves it open, so the discard is
    // still due then; a successful one frees it, and later failures just unlink the partial file.
    const auto abandon = [&](const QString& why) -> Result<void> {
        zip_discard(archive);
        (void)::unlink(native(partial).constData());
        return failure(QStringLiteral("cannot write \"%1\": %2").arg(destination, why));
    };
    for (const StagedItem& item : items) {
        zip_int64_t index = -1;
        const QByteArray name = item.entryName.toUtf8();
        if (item.isFolder) {
            // zip_dir_add appends the slash itself, so the one in entryName is taken off first.
            index = zip_dir_add(archive, name.chopped(1).constData(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* source = zip_source_file(archive, native(item.sourcePath).constData(), 0, 0);
            if (!source)
                return abandon(zipErrorText(archive));
            index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
            // The archive takes over the source only when the add succeeds; otherwise it has to be
            // freed here.
            if (index < 0)
                zip_source_free(source);
        }
        if (index < 0)
            return abandon(zipErrorText(archive));
        // libzip would deflate files by default; this keeps them stored as they are.
        if (!item.isFolder && zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0) != 0)
            return abandon(zipErrorText(archive));
    }
    PackagingProgress packaging{&progress};
    zip_register_progress_callback_with_state(archive, 0.01, reportPackaging, nullptr, &packaging);
    // The packing happens here: libzip reads the staged files, calls the progress function and
    // writes the archive.
    if (zip_close(archive) != 0)
        return abandon(zipErrorText(archive));

    // libzip renames its own temporary file into `partial` without flushing
    // anything: the bytes reach the disk here, before the rename.
    struct stat written {};
    // A missing file and an empty one are both failures, caught while the old board file is still
    // in place.
    if (::stat(native(partial).constData(), &written) != 0 || written.st_size == 0) {
        (void)::unlink(native(partial).constData());
        return failure(QStringLiteral("cannot write \"%1\": the archive came out empty").arg(destination));
    }
    struct stat old {};
    // Done before the rename so that the new file appears with the old permissions at once. The
    // mask drops the file type: 0100640 becomes 0640. Without an old file, the mode libzip gave
    // stays.
    if (::stat(native(destination).constData(), &old) == 0)
        (void)::chmod(native(partial).constData(), old.st_mode & 07777);
    // Without this flush before the rename, a power cut could leave the destination's name on
    // incomplete data.
    if (auto synced = DurableFiles::syncFile(partial); !synced.ok()) {
        (void)::unlink(native(partial).constData());
        return synced;
    }
    CrashPoint::reach(QStringLiteral("save-partial-written"));
    // If the rename fails, the partial file is removed so that no hidden leftover stays beside the
    // board file.
    if (auto renamed = DurableFiles::durableRename(partial, destination); !renamed.ok()) {
        (void)::unlink(native(partial).constData());
        return renamed;
    }
    report(1.0, QStringLiteral("Complete"));
    return success();
}

} // namespace quorvane::BoardArchive
