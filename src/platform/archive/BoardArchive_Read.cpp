/*
 * Checks the whole directory of a board file before unpacking anything, then extracts the wanted
 * entries into a new staging folder and flushes them to disk. A first pass builds a plan that
 * gives each entry to be written a target; folders are then made on the calling thread, and files
 * are handed out through an atomic counter to at most four threads, each with its own libzip
 * reader. A mutex guards the finished marks and the first error, which keeps progress in archive
 * order. Once the staging folder exists, a failure removes it and returns only an error text.
 */
#include "platform/archive/BoardArchive.h"

#include "platform/archive/ArchiveEntryRules.h"
#include "platform/archive/DurableFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <QUuid>

#include <zip.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace quorvane::BoardArchive {

namespace {

using ArchiveEntryRules::EntryRole;
using DurableFiles::errnoText;
using DurableFiles::native;

// Big reads: the per-call cost of libzip dominates with small buffers.
constexpr std::size_t kExtractBufferBytes = std::size_t(1) << 20;
// Entries extracted side by side: reading, the CRC and writing of one file
// overlap with the others', and the disk gets more than one stream.
constexpr int kMaxExtractThreads = 4;

// Owns a libzip archive and closes it with zip_discard, which writes nothing back. It can be moved
// but not copied, so a vector of readers can grow without closing one archive twice.
struct ArchiveHandle {
    zip_t* archive = nullptr;
    ArchiveHandle() = default;
    explicit ArchiveHandle(zip_t* opened) : archive(opened) {}
    ArchiveHandle(ArchiveHandle&& other) noexcept : archive(std::exchange(other.archive, nullptr)) {}
    ArchiveHandle(const ArchiveHandle&) = delete;
    ArchiveHandle& operator=(const ArchiveHandle&) = delete;
    ~ArchiveHandle()
    {
        if (archive)
            zip_discard(archive);
    }
};

// Closes the entry on each way out of extractEntry, before the archive it belongs to is discarded.
struct EntryFileHandle {
    zip_file_t* file = nullptr;
    ~EntryFileHandle()
    {
        if (file)
            zip_fclose(file);
    }
};

// One archive entry as the first pass saw it. For files, target starts relative to the staging
// folder and is made a full path before the threads start; after that the plan is only read.
struct PlannedEntry {
    zip_uint64_t index = 0;
    ArchiveEntryRules::EntryName name;
    qint64 declaredSize = 0;
    QString target; // empty: nothing to write (only a progress step)
    bool reports = true;
    QByteArray rawName;
};

// zip_fdopen reports a bare number when it fails, so there is no archive to ask for the text. The
// string is converted before zip_error_fini, because it may belong to the error object.
QString openErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Creates the path one level at a time: "media/a/b" makes media, then media/a, then media/a/b
// under root. An existing level is accepted, since several entries share parents and a folder's
// own entry may come after its files.
Result<void> makeFolders(const QString& root, const QString& relative)
{
    QString path = root;
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        if (::mkdir(native(path).constData(), 0755) != 0 && errno != EEXIST)
            return failure(QStringLiteral("cannot create \"%1\": %2").arg(path, errnoText(errno)));
        struct stat info {};
        // Only folders this extraction made can be in the way: never a link.
        if (::lstat(native(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            return failure(QStringLiteral("\"%1\" is not a folder").arg(path));
    }
    return success();
}

// Streams one entry into a new file and compares the byte count with the size that the limits were
// checked against. On failure a partly written file stays behind; the caller removes the whole
// staging folder. Each thread passes its own archive and buffer, as neither may be shared between
// threads.
Result<void> extractEntry(zip_t* archive, const PlannedEntry& entry, std::vector<char>& buffer,
                          const std::function<bool()>& stopped)
{
    const QString entryName = QString::fromUtf8(zip_get_name(archive, entry.index, ZIP_FL_ENC_RAW));
    EntryFileHandle file;
    file.file = zip_fopen_index(archive, entry.index, 0);
    if (!file.file)
        return failure(QStringLiteral("cannot read the entry \"%1\": %2")
                           .arg(entryName, QString::fromUtf8(zip_error_strerror(zip_get_error(archive)))));
    // O_EXCL makes an existing file an error instead of overwriting it, which also catches two
    // names that the file system treats as the same. O_NOFOLLOW refuses a link as the last part of
    // the path.
    DurableFiles::Descriptor out(::open(native(entry.target).constData(),
                                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!out.valid())
        return failure(QStringLiteral("cannot create \"%1\": %2").arg(entry.target, errnoText(errno)));
    qint64 total = 0;
    for (;;) {
        // Asked before each read of at most 1 MiB, so a cancel or another thread's failure takes
        // effect in the middle of a large entry.
        if (stopped())
            return failure(QStringLiteral("the open was cancelled"));
        const zip_int64_t got = zip_fread(file.file, buffer.data(), buffer.size());
        if (got < 0) {
            // libzip checks the CRC only on the last read.
            return failure(QStringLiteral("the entry \"%1\" is damaged: %2")
                               .arg(entryName, QString::fromUtf8(zip_error_strerror(zip_file_get_error(file.file)))));
        }
        if (got == 0)
            break;
        total += got;
        // A deflated entry can inflate far beyond its declared size without
        // any error from libzip: stop at the first byte too many.
        if (total > entry.declaredSize)
            return failure(QStringLiteral("the entry \"%1\" holds more data than it declares").arg(entryName));
        const char* data = buffer.data();
        // write may take fewer bytes than offered; the loop goes on from the first unwritten byte,
        // and a call interrupted by a signal is repeated.
        zip_int64_t left = got;
        while (left > 0) {
            const ssize_t n = ::write(out.get(), data, std::size_t(left));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return failure(QStringLiteral("cannot write \"%1\": %2").arg(entry.target, errnoText(errno)));
            }
            data += n;
            left -= n;
        }
    }
    // Too much data was caught in the loop, so a difference here means too little: 10 bytes
    // declared and 8 read ends here.
    if (total != entry.declaredSize)
        return failure(QStringLiteral("the entry \"%1\" holds less data than it declares").arg(entryName));
    // Start writing it out now, while the next entries are read: the flush
    // before the swap then finds little left to do.
    (void)::sync_file_range(out.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    return success();
}

// Another reader of the same board file, for extracting entries side by
// side: opened again by name, and used only when it is still the very file
// whose directory was checked.
zip_t* openSecondReader(const QString& boardFile, const struct stat& checked, zip_int64_t entries)
{
    // Opening by name gives this reader its own file position. A duplicated descriptor would share
    // one position with the first reader, and their seeks would disturb each other.
    auto opened = DurableFiles::openRegularFileForReading(boardFile);
    if (!opened.ok())
        return nullptr;
    struct stat info {};
    // Device and inode tell whether the name still leads to the same file; size and modification
    // time, down to the nanosecond, tell whether it was changed in place.
    if (::fstat(opened->get(), &info) != 0 || info.st_dev != checked.st_dev || info.st_ino != checked.st_ino
        || info.st_size != checked.st_size || info.st_mtim.tv_sec != checked.st_mtim.tv_sec
        || info.st_mtim.tv_nsec != checked.st_mtim.tv_nsec)
        return nullptr;
    int error = 0;
    // This open leaves out the consistency checks, which the first reader has already passed. The
    // descriptor belongs to libzip only after success, so it is released after the null check.
    zip_t* archive = zip_fdopen(opened->get(), ZIP_RDONLY, &error);
    if (!archive)
        return nullptr;
    (void)opened->release();
    // A different count means that the planned indexes can no longer be relied on. The discard
    // also closes the descriptor, which the archive owns by now.
    if (zip_get_num_entries(archive, 0) != entries) {
        zip_discard(archive);
        return nullptr;
    }
    return archive;
}

// Whether a second reader sees the entry as it was checked.
bool sameEntry(zip_t* archive, const PlannedEntry& entry, const QByteArray& rawName)
{
    zip_stat_t st;
    zip_stat_init(&st);
    // The expansion and free-space limits were computed from the planned size, so a reader that
    // reports another size must not be used for this entry.
    if (zip_stat_index(archive, entry.index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || qint64(st.size) != entry.declaredSize)
        return false;
    // The raw bytes are compared, the same form in which the name was classified, so no character
    // conversion can hide a difference.
    const char* name = zip_get_name(archive, entry.index, ZIP_FL_ENC_RAW);
    return name && rawName == name;
}

} // namespace

// Does nothing when no folder was set. The path fields keep their values, so they must not be used
// after this call.
void StagedBoard::remove() const
{
    if (!folder.isEmpty())
        DurableFiles::removeTree(folder);
}

// Runs in three stages: check and plan, create folders and extract files, then flush. It blocks
// until the helper threads have ended, and the returned board leaves the staging folder for the
// caller to use or remove.
Result<StagedBoard> extractBoardFile(const QString& boardFile, const QString& stagingParent,
                                     const ProgressHandler& progress, const ReadLimits& limits,
                                     const std::atomic_bool* cancelled)
{
    const auto report = [&progress](double fraction, const QString& label) {
        if (progress)
            progress(fraction, label);
    };
    const auto refuse = [](const QString& why) -> Result<StagedBoard> { return failure(why); };

    auto opened = DurableFiles::openRegularFileForReading(boardFile);
    if (!opened.ok())
        return refuse(opened.errorString());
    struct stat fileInfo {};
    // Taken from the open descriptor, not the name, so these values describe the very file being
    // read. They later identify the file for the second readers and give the archive size for the
    // expansion limit.
    if (::fstat(opened->get(), &fileInfo) != 0)
        return refuse(QStringLiteral("cannot read \"%1\": %2").arg(boardFile, errnoText(errno)));
    const qint64 archiveBytes = fileInfo.st_size;

    int openError = 0;
    ArchiveHandle handle;
    // The consistency checks catch duplicate names and local headers that
    // disagree with the central directory.
    handle.archive = zip_fdopen(opened->get(), ZIP_RDONLY | ZIP_CHECKCONS, &openError);
    if (!handle.archive)
        return refuse(QStringLiteral("Failed to open archive (%1)").arg(openErrorText(openError)));
    (void)opened->release(); // the archive owns the descriptor now
    zip_t* archive = handle.archive;

    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0)
        return refuse(QStringLiteral("Failed to open archive"));
    // Checked before the plan is reserved, so the declared count cannot ask for memory beyond the
    // limit.
    if (count > limits.maxEntries)
        return refuse(QStringLiteral("the archive holds more than %1 entries").arg(limits.maxEntries));

    StagedBoard staged;
    std::vector<PlannedEntry> planned;
    planned.reserve(std::size_t(count));
    QSet<QString> files;
    QSet<QString> folders;
    qint64 declaredTotal = 0;
    bool hasStore = false;
    bool hasWal = false;
    // This pass reads only metadata and creates nothing on disk, so a refusal here needs no
    // clean-up.
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            return refuse(QStringLiteral("the archive's entry %1 cannot be read").arg(i));
        // The bytes as stored: libzip's guessed conversion from CP437 would
        // turn control characters into printable ones.
        const char* stored = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        const QByteArray rawName(stored ? stored : "");
        const auto classified = ArchiveEntryRules::classify(rawName);
        if (!classified.entry)
            return refuse(classified.error);
        const auto& name = *classified.entry;
        const QString shownName = QString::fromUtf8(rawName);
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            return refuse(QStringLiteral("the entry \"%1\" is encrypted").arg(shownName));
        if ((st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE)
            return refuse(QStringLiteral("the entry \"%1\" uses an unsupported compression").arg(shownName));
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive, zip_uint64_t(i), 0, &system, &attributes) == 0
            && system == ZIP_OPSYS_UNIX) {
            // Unix archivers keep the file mode in the upper 16 bits: 0xA1FF0000 gives 0120777, a
            // symbolic link, and is refused. A type of 0 means that none was recorded and is
            // accepted.
            const mode_t type = mode_t(attributes >> 16) & S_IFMT;
            if (type != 0 && type != S_IFREG && type != S_IFDIR)
                return refuse(QStringLiteral("the entry \"%1\" is a link or a special file").arg(shownName));
        }
        if (!(st.valid & ZIP_STAT_SIZE))
            return refuse(QStringLiteral("the entry \"%1\" has no size").arg(shownName));

        // Every path once, and never both a file and a folder.
        const QString path = QString::fromUtf8(name.isFolder ? rawName.chopped(1) : rawName);
        // A folder may appear again, or after files that lie in it: "DATA/a/x" followed by
        // "DATA/a/" passes. A file "DATA/a" beside either of them is refused, in whichever order
        // they come.
        if (files.contains(path) || (name.isFolder ? false : folders.contains(path)))
            return refuse(QStringLiteral("the entry \"%1\" appears twice or clashes with a folder").arg(shownName));
        const QStringList parts = path.split(QLatin1Char('/'));
        // Records each parent as a folder even when it has no entry of its own: "DATA/a/b" adds
        // DATA and DATA/a. A later file with one of those names then clashes.
        for (int depth = 1; depth < parts.size(); ++depth) {
            const QString parent = parts.mid(0, depth).join(QLatin1Char('/'));
            if (files.contains(parent))
                return refuse(QStringLiteral("the entry \"%1\" lies inside a file").arg(shownName));
            folders.insert(parent);
        }
        if (name.isFolder)
            folders.insert(path);
        else
            files.insert(path);

        PlannedEntry entry{zip_uint64_t(i), name, qint64(st.size), {}, true, rawName};
        // Roles that leave target empty are checked like the others but never written. Media goes
        // under "media/" in the staging folder, not under "DATA/".
        switch (name.role) {
        case EntryRole::store:
            hasStore = true;
            entry.target = QLatin1String(ArchiveEntryRules::kStoreName);
            break;
        case EntryRole::storeWal:
            hasWal = true;
            entry.target = QLatin1String(ArchiveEntryRules::kStoreWalName);
            break;
        case EntryRole::storeShm:
            // Rebuilt by SQLite from the store and its log; never restored.
            break;
        case EntryRole::mediaFolderMark:
            staged.hasExternalData = true;
            entry.reports = false;
            break;
        case EntryRole::media:
            staged.hasExternalData = true;
            entry.target = QStringLiteral("media/") + name.relativePath;
            break;
        case EntryRole::legacyPalettes:
            staged.containsLegacyPalettes = true;
            break;
        case EntryRole::ignored:
            entry.reports = false;
            break;
        }
        // Only bytes that will be written count against the limits; a large ignored entry adds
        // nothing.
        if (!entry.target.isEmpty() && !name.isFolder)
            declaredTotal += entry.declaredSize;
        planned.push_back(std::move(entry));
    }
    if (hasWal && !hasStore)
        return refuse(QStringLiteral("the archive holds a store log without its store"));

    // With the default limits, an archive of 1 MiB may declare up to 100 + 64 = 164 MiB.
    const qint64 expansionCap = limits.maxExpansion * archiveBytes + limits.expansionSlack;
    if (declaredTotal > expansionCap)
        return refuse(QStringLiteral("the archive declares far more data than it holds"));
    if (!QDir().mkpath(stagingParent))
        return refuse(QStringLiteral("cannot create the folder \"%1\"").arg(stagingParent));
    // The check is skipped when the free space cannot be found out. With 2048 MiB free and the
    // default reserve of 512 MiB, up to 1536 MiB may be declared.
    if (const auto free = DurableFiles::freeBytes(stagingParent); free && declaredTotal > *free - limits.freeSpaceReserve)
        return refuse(QStringLiteral("there is not enough free space to open this board (%1 MB needed)")
                          .arg((declaredTotal + limits.freeSpaceReserve) >> 20));

    staged.folder = QDir(stagingParent).filePath(QLatin1String(kOpenStagingPrefix)
                                                 + QUuid::createUuid().toString(QUuid::WithoutBraces));
    // mkdir fails if the name is already taken, so the folder is new and belongs to this call
    // alone. Mode 0700 keeps other users out while it is filled.
    if (::mkdir(native(staged.folder).constData(), 0700) != 0)
        return refuse(QStringLiteral("cannot create \"%1\": %2").arg(staged.folder, errnoText(errno)));
    // From here on a failure has to go through this helper, not refuse, or the staging folder
    // would be left behind.
    const auto fail = [&staged](const QString& why) -> Result<StagedBoard> {
        staged.remove();
        return failure(why);
    };
    staged.mediaFolder = staged.folder + QStringLiteral("/media");
    if (::mkdir(native(staged.mediaFolder).constData(), 0755) != 0)
        return fail(QStringLiteral("cannot create \"%1\": %2").arg(staged.mediaFolder, errnoText(errno)));

    // Folders first, in order; then the files, several at a time.
    std::vector<std::size_t> jobs;
    // Entries count as finished unless they become a job below, so those without a file to write
    // never hold up the progress.
    std::vector<char> finished(planned.size(), 1);
    for (std::size_t k = 0; k < planned.size(); ++k) {
        PlannedEntry& entry = planned[k];
        if (entry.target.isEmpty())
            continue;
        const QString relative = entry.target;
        if (entry.name.isFolder) {
            if (auto made = makeFolders(staged.folder, relative); !made.ok())
                return fail(made.errorString());
            continue;
        }
        // For "media/a/b.png" the last slash is at 7 and "media/a" is created. The store and its
        // log have no slash, so the result is -1 and no folder is needed.
        const int slash = int(relative.lastIndexOf(QLatin1Char('/')));
        if (slash > 0) {
            if (auto made = makeFolders(staged.folder, relative.left(slash)); !made.ok())
                return fail(made.errorString());
        }
        entry.target = staged.folder + QLatin1Char('/') + relative;
        jobs.push_back(k);
        finished[k] = 0;
    }

    // Progress in the order of the entries, as if they were done one by one.
    std::mutex reporting;
    std::size_t reported = 0;
    const double total = double(planned.size());
    // Moves past finished entries and stops at the first unfinished one. With three entries where
    // the last is done first, nothing is reported; the first then gives 1/3, and the second gives
    // 2/3 and 3/3 together.
    const auto reportFinished = [&] {
        while (reported < planned.size() && finished[reported]) {
            if (planned[reported].reports)
                report(double(reported + 1) / total, QStringLiteral("Extracting data..."));
            ++reported;
        }
    };
    // May run on a helper thread. The handler is called with the lock held, so its calls never
    // overlap, and a slow handler holds up other threads that finish an entry.
    const auto reportDone = [&](std::size_t k) {
        const std::lock_guard lock(reporting);
        finished[k] = 1;
        reportFinished();
    };
    // Runs before any helper starts, so the lock is not needed. It reports leading entries without
    // a job, and the whole plan when there are no jobs.
    reportFinished();

    std::atomic_bool abort{false};
    std::atomic_size_t next{0};
    QString firstError;
    const auto stopped = [&] { return abort.load() || (cancelled && cancelled->load()); };
    // The loop that each thread runs. fetch_add gives every job number to one thread only, so no
    // two threads write the same target. The captured variables live in the enclosing function,
    // which must therefore join the helpers before it returns.
    const auto work = [&](zip_t* reader, bool checkEntries) {
        std::vector<char> buffer(kExtractBufferBytes);
        for (;;) {
            const std::size_t j = next.fetch_add(1);
            if (j >= jobs.size() || stopped())
                return;
            const PlannedEntry& entry = planned[jobs[j]];
            Result<void> done = checkEntries && !sameEntry(reader, entry, entry.rawName)
                ? failure(QStringLiteral("the board file changed while it was being opened"))
                : extractEntry(reader, entry, buffer, stopped);
            if (!done.ok()) {
                // The first fault is the one to tell; the other readers
                // only stopped because of it.
                const std::lock_guard lock(reporting);
                // exchange returns the old value, so only the first failing thread stores its
                // text; the lock covers that write. The others see abort at their next check and
                // leave.
                if (!abort.exchange(true))
                    firstError = done.errorString();
                return;
            }
            reportDone(jobs[j]);
        }
    };
    // Declared before the helpers so that the archives outlive the threads that read them.
    std::vector<ArchiveHandle> readers;
    // Includes the calling thread: with eight cores and two files the result is 2, and one extra
    // reader is opened. Without jobs it is 0 and the loop is skipped.
    const int threads = std::min({QThread::idealThreadCount(), kMaxExtractThreads, int(jobs.size())});
    for (int t = 1; t < threads; ++t) {
        zip_t* second = openSecondReader(boardFile, fileInfo, count);
        // A missing second reader is no error, since the calling thread can extract all jobs
        // alone.
        if (!second)
            break;
        readers.emplace_back(second);
    }
    std::vector<std::thread> helpers;
    helpers.reserve(readers.size());
    for (auto& reader : readers) {
        // Leaving with an exception while a started thread is not yet joined would end the
        // process, so a thread that cannot be started is handled here.
        try {
            helpers.emplace_back(work, reader.archive, true);
        } catch (const std::system_error&) {
            break; // fewer helpers: the entries still all get extracted
        }
    }
    // The calling thread takes jobs too, through the archive that was checked, so it does not need
    // the comparison the helpers make.
    work(archive, false);
    for (auto& helper : helpers)
        helper.join();
    // The helpers are joined, so the error can be read without the lock and no thread is still
    // writing into the folder that fail removes.
    if (!firstError.isEmpty())
        return fail(firstError);
    // A thread that sees the cancel between two jobs returns without an error, so the flag has to
    // be looked at once more here.
    if (cancelled && cancelled->load())
        return fail(QStringLiteral("the open was cancelled"));
    // jobs follows the archive's order, so the list does not depend on which thread finished
    // first. Folder entries never became jobs and are left out.
    for (const std::size_t k : jobs) {
        if (planned[k].name.role == EntryRole::media)
            staged.mediaFiles << planned[k].name.relativePath;
    }
    if (hasStore)
        staged.storeFile = staged.folder + QLatin1Char('/') + QLatin1String(ArchiveEntryRules::kStoreName);
    if (hasWal)
        staged.walFile = staged.folder + QLatin1Char('/') + QLatin1String(ArchiveEntryRules::kStoreWalName);

    // Everything staged reaches the disk before anything is swapped in.
    DurableFiles::Descriptor folderFd(::open(native(staged.folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // syncfs flushes the whole file system that holds the folder, file contents and directory
    // entries alike, so one call replaces a flush for each file and folder.
    if (!folderFd.valid() || ::syncfs(folderFd.get()) != 0)
        return fail(QStringLiteral("cannot flush the opened board to disk: %1").arg(errnoText(errno)));
    report(1.0, QStringLiteral("Complete"));
    return staged;
}

} // namespace quorvane::BoardArchive
