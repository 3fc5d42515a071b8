/*
 * Sorts files into pictures, videos, text and refused ones, and turns the accepted ones into
 * pending cards. loadCards spreads the paths over a few threads; for each path loadOne classifies
 * the file, keeps text inline, or probes a picture or video and copies it into the media folder
 * under a new UUID. Copies are written without a flush, and one flush of the file system closes
 * the batch. Code that calls copyIntoMediaFolder directly must therefore call flushMediaFolder
 * itself before it saves cards naming the copies.
 */
#include "import/FileImportLoading.h"

#include "media/intake/MediaProbe.h"
#include "media/intake/StrictText.h"
#include "media/store/ManagedMediaStore.h"
#include "platform/Log.h"
#include "platform/archive/DurableFiles.h"
#include "platform/files/AtomicFileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <array>
#include <span>
#include <mutex>
#include <system_error>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::FileImportLoading {

namespace {

// Guards the observer, which is set on one thread and read on whichever thread flushes.
QMutex flushObserverMutex;
std::function<void(const QString&)> flushObserver;

// Copies from the current position of `in`. The kernel copy is tried first; the read and write
// loop takes over when `out` is not a QFile or the kernel moved nothing.
Result<void> copyDescriptor(int in, QIODevice& out, qint64 size)
{
    auto* file = qobject_cast<QFile*>(&out);
    // The kernel writes straight to the descriptor, so bytes still in the QFile's buffer have to
    // go out first.
    if (file && file->flush()) {
        // In-kernel copy (and reflinks where the file system has them).
        qint64 left = size;
        // One call may copy less than asked, so the rest is asked for again. An empty file skips
        // the loop and counts as complete.
        while (left > 0) {
            const ssize_t n = ::copy_file_range(in, nullptr, file->handle(), nullptr, std::size_t(left), 0);
            if (n < 0 && errno == EINTR)
                continue;
            // Zero means the input ended early, a negative value that the kernel refused; what is
            // left decides below which way to go on.
            if (n <= 0)
                break;
            left -= n;
        }
        if (left == 0) {
            // Start writing the copy out now: the flush at the end of the
            // batch then finds little left, and the disk works while the
            // next files are copied.
            (void)::sync_file_range(file->handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
            // The QFile's own position must follow the descriptor's.
            return file->seek(size) ? success() : failure(file->errorString());
        }
        // With 100 bytes to copy and 60 left, the input has already moved on by 40, and the loop
        // below would miss them. With all 100 left nothing has moved, and it can start from the
        // beginning.
        if (left != size)
            return failure(QStringLiteral("the copy stopped part-way"));
    }
    // One mebibyte, left uninitialized because read fills the part that is then written.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    // Runs to the end of the input and does not look at `size`, so a file that grew meanwhile is
    // copied with its new bytes.
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), std::size_t(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failure(DurableFiles::errnoText(errno));
        if (got == 0)
            return success();
        if (out.write(buffer.constData(), got) != got)
            return failure(out.errorString());
    }
}

// The text travels inside the pending card and no media copy is made. The source path is the
// user's own file and managedCopyPath stays unset, which keeps removeManagedCopies away from it.
PendingCardData textCard(const QString& path, const QString& text)
{
    PendingCardData pending;
    pending.type = CardType::text;
    pending.inlineContent = text.toUtf8();
    pending.width = 150;
    pending.height = 150;
    pending.sourceFileName = QFileInfo(path).fileName();
    pending.sourceFilePath = path;
    pending.originalLocalFilePath = path;
    pending.metadata = CardMetadataSnapshot::fromFile(path);
    return pending;
}

} // namespace

namespace {

struct AcceptedType {
    const char* mimeType;
    // What stays when the system's database lacks the type.
    std::array<const char*, 3> usualExtensions;
};

constexpr AcceptedType kImageTypes[]{
    {"image/png", {"png"}},          {"image/jpeg", {"jpg", "jpeg", "jfif"}}, {"image/webp", {"webp"}},
    {"image/tiff", {"tiff", "tif"}}, {"image/gif", {"gif"}},          {"image/svg+xml", {"svg"}},
    {"image/heif", {"heic"}},        {"image/heic", {"heic"}},        {"image/bmp", {"bmp"}},
    {"image/vnd.microsoft.icon", {"ico"}}, {"image/avif", {"avif"}},
};

constexpr AcceptedType kVideoTypes[]{
    {"video/mp4", {"mp4"}},   {"video/x-msvideo", {"avi"}}, {"video/quicktime", {"mov"}},
    {"video/x-m4v", {"m4v"}}, {"video/webm", {"webm"}},
};

QStringList mimeNames(std::span<const AcceptedType> types)
{
    QStringList names;
    for (const AcceptedType& type : types)
        names << QString::fromLatin1(type.mimeType);
    return names;
}

// Collects lower-case extensions without repeats: the usual ones first, then what the MIME
// database adds. "heic" is listed for both image/heif and image/heic but ends up in the result
// once.
QStringList extensionsOf(std::span<const AcceptedType> types)
{
    QStringList extensions;
    const auto add = [&extensions](const QString& extension) {
        const QString lower = extension.toLower();
        // A file's extension is what follows its last dot: "tar.gz"-like
        // suffixes never match one.
        if (!lower.isEmpty() && !lower.contains(QLatin1Char('.')) && !extensions.contains(lower))
            extensions << lower;
    };
    const QMimeDatabase database;
    for (const AcceptedType& type : types) {
        // The array has three slots; those a type does not fill are null and are skipped.
        for (const char* extension : type.usualExtensions) {
            if (extension)
                add(QString::fromLatin1(extension));
        }
        const QMimeType known = database.mimeTypeForName(QString::fromLatin1(type.mimeType));
        if (known.isValid()) {
            for (const QString& suffix : known.suffixes())
                add(suffix);
        }
    }
    return extensions;
}

} // namespace

const QStringList& acceptedImageMimeTypes()
{
    static const QStringList names = mimeNames(kImageTypes);
    return names;
}

const QStringList& acceptedVideoMimeTypes()
{
    static const QStringList names = mimeNames(kVideoTypes);
    return names;
}

const QStringList& supportedImageFileExtensions()
{
    // Built on the first call. The language runs this initialization once even when several
    // loading threads arrive together, and the others wait for it.
    static const QStringList extensions = extensionsOf(kImageTypes);
    return extensions;
}

const QStringList& supportedVideoFileExtensions()
{
    static const QStringList extensions = extensionsOf(kVideoTypes);
    return extensions;
}

// classify does not consult this list: a file with any other extension is still tried as text.
const QStringList& supportedTextFileExtensions()
{
    // Those the previews colour, and the plain ones.
    static const QStringList extensions = [] {
        QStringList list;
        for (const char* extension :
             {"txt",  "md",  "markdown", "json", "xml",  "yml", "yaml", "csv",  "swift", "py",   "rb",
              "c",    "h",   "cpp",      "cc",   "cxx",  "hpp", "java", "kt",   "kts",   "js",   "jsx",
              "ts",   "tsx", "rs",       "go",   "html", "htm", "css",  "scss", "less",  "sql",  "sh",
              "bash", "zsh"})
            list << QString::fromLatin1(extension);
        return list;
    }();
    return extensions;
}

// Returns the path of the copy. The extension is checked before the disk is touched, and the free
// space before a byte is written.
Result<QString> copyIntoMediaFolder(const QString& sourcePath, const QString& mediaFolder, const QUuid& id)
{
    // What follows the last dot, in its own case: "photo.old.PNG" gives "PNG".
    const QString extension = QFileInfo(sourcePath).suffix();
    if (!ManagedMediaStore::isSafeExtension(extension))
        return failure(QStringLiteral("the file extension \"%1\" is not allowed").arg(extension));
    auto source = DurableFiles::openRegularFileForReading(sourcePath);
    if (!source.ok())
        return source.error();
    // Asked of the open descriptor, not the path, so the size belongs to the very file that is
    // read even if the path is replaced meanwhile.
    struct stat info {};
    if (::fstat(source->get(), &info) != 0)
        return failure(DurableFiles::errnoText(errno));
    // The folder has to exist before its free space can be asked; one that is already there counts
    // as success.
    if (!QDir().mkpath(mediaFolder))
        return failure(QStringLiteral("cannot create \"%1\"").arg(mediaFolder));
    // With 100 MiB free and the 64 MiB reserve, a file of up to 36 MiB passes. When less than the
    // reserve is free the limit is negative and even an empty file is refused. If the free space
    // cannot be told, the copy is tried anyway.
    if (const auto free = DurableFiles::freeBytes(mediaFolder); free && info.st_size > *free - kFreeSpaceReserve)
        return failure(QStringLiteral("there is not enough free space to copy \"%1\"").arg(sourcePath));
    const auto folder = FolderPath::from(QFileInfo(mediaFolder).absoluteFilePath());
    if (!folder)
        return failure(QStringLiteral("the media folder is not usable"));
    const QString name = ManagedMediaStore::fileName(id, extension);
    // The writer borrows this descriptor; `source` owns it and closes it when the function ends.
    const int fd = source->get();
    const qint64 size = info.st_size;
    // Not flushed here: callers flush a whole batch at once (flushMediaFolder).
    auto written = AtomicFileWrite::writeFile(
        *folder, name, [fd, size](QIODevice& out) { return copyDescriptor(fd, out, size); },
        AtomicFileWrite::Sync::noSync);
    if (!written.ok())
        return written.error();
    return folder->filePath(name);
}

namespace {

// inherits is true for the named type itself and for types derived from it.
bool acceptedByContent(const QMimeType& type, const QStringList& names)
{
    return std::any_of(names.begin(), names.end(), [&type](const QString& name) { return type.inherits(name); });
}

// The kind of a file, with its text when it is taken as text.
FileKind classify(const QString& path, QString* text)
{
    // Only regular files: a FIFO or a device must never hang or flood the import.
    if (!DurableFiles::openRegularFileForReading(path).ok())
        return FileKind::refused;
    // Lower case to match the lists, so "IMG.JPG" is found as "jpg".
    const QString extension = QFileInfo(path).suffix().toLower();
    // The extension decides before the content is read: an SVG file is also valid text and would
    // become a text card if the order were reversed.
    if (supportedImageFileExtensions().contains(extension))
        return FileKind::image;
    if (supportedVideoFileExtensions().contains(extension))
        return FileKind::video;
    // `text` is written here alone; for the other kinds the caller's string is left as it was.
    if (auto read = StrictText::readFile(path); read.ok()) {
        if (text)
            *text = read.value();
        return FileKind::text;
    }
    // The name has given no answer by now, so the content alone is matched: a PNG called "scan" is
    // still taken as a picture.
    const QMimeType sniffed = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent);
    if (acceptedByContent(sniffed, acceptedImageMimeTypes()))
        return FileKind::image;
    if (acceptedByContent(sniffed, acceptedVideoMimeTypes()))
        return FileKind::video;
    return FileKind::refused;
}

} // namespace

FileKind kindOf(const QString& path, QString* text)
{
    return classify(path, text);
}

VideoCardSize videoCardSize(const QString& path)
{
    const auto size = MediaProbe::videoSize(path);
    // The default members give 300 by 168 with isFallback set, so the caller can tell this from a
    // measured size.
    if (!size)
        return {};
    return {double(size->width()), double(size->height()), false};
}

namespace {

// Several files at once: a copy mostly waits on the page cache and the disk,
// and the header probes on small reads, which overlap well.
constexpr int kMaxLoadThreads = 4;

// The pending card of one file; none when it is skipped.
std::optional<PendingCardData> loadOne(const QString& path, const QString& mediaFolder, std::atomic_bool& copied)
{
    // Needed below only to guess at animation when the picture's header cannot be read.
    const QString extension = QFileInfo(path).suffix().toLower();
    QString text;
    const FileKind kind = classify(path, &text);
    if (kind == FileKind::refused)
        return std::nullopt;
    if (kind == FileKind::text)
        return textCard(QFileInfo(path).absoluteFilePath(), text);
    const bool isImage = kind == FileKind::image;
    PendingCardData pending;
    pending.type = isImage ? CardType::image : CardType::video;
    std::optional<QSizeF> pixelSize;
    if (isImage) {
        if (const auto info = MediaProbe::imageInfo(path)) {
            pending.width = info->pixelSize.width();
            pending.height = info->pixelSize.height();
            pending.isAnimatedImage = info->isAnimated;
            pixelSize = QSizeF(info->pixelSize);
        } else {
            pending.width = kImageFallbackWidth;
            pending.height = kImageFallbackHeight;
            pending.isAnimatedImage = extension == QLatin1String("gif") || extension == QLatin1String("webp");
        }
    } else {
        const VideoCardSize size = videoCardSize(path);
        pending.width = size.width;
        pending.height = size.height;
        pending.isFallbackSize = size.isFallback;
        pixelSize = QSizeF(pending.width, pending.height);
    }
    // managedCopyPath marks a file this import made, and removeManagedCopies deletes by it.
    // `copied` is set on success alone, so a batch without copies needs no flush.
    if (auto copy = copyIntoMediaFolder(path, mediaFolder, QUuid::createUuid()); copy.ok()) {
        pending.managedCopyPath = copy.value();
        pending.sourceFilePath = copy.value();
        copied = true;
    }
    pending.sourceFileName = QFileInfo(path).fileName();
    pending.originalLocalFilePath = QFileInfo(path).absoluteFilePath();
    pending.metadata = CardMetadataSnapshot::fromFile(path, pixelSize);
    return pending;
}

} // namespace

// The calling thread works alongside the helpers and returns after they have ended. Results go
// into slots by index, so the output follows the order of `paths` whichever file finishes first.
std::vector<PendingCardData> loadCards(const QStringList& paths, const QString& mediaFolder,
                                       const std::function<void(int, int)>& progress, const std::atomic_bool* cancelled,
                                       QStringList* skipped)
{
    const int total = int(paths.size());
    // Sized before a thread starts and not resized while they run; each thread writes just the
    // slots it has claimed, so no lock is needed.
    std::vector<std::optional<PendingCardData>> loaded(static_cast<std::size_t>(total));
    // Files a cancel left unread are not refused ones.
    std::vector<char> tried(static_cast<std::size_t>(total), 0);
    std::atomic_int next{0};
    std::atomic_bool copied{false};
    std::mutex reporting;
    int completed = 0;
    const auto work = [&] {
        for (;;) {
            // Looked at between files: a file already begun is finished, and the cards loaded so
            // far are still returned with their copies.
            if (cancelled && cancelled->load())
                return;
            // Hands each index to one thread; a number at or past the total tells the thread that
            // nothing is left.
            const int i = next.fetch_add(1);
            if (i >= total)
                return;
            loaded[std::size_t(i)] = loadOne(paths[i], mediaFolder, copied);
            // `tried` holds chars because std::vector<bool> packs neighbours together, and threads
            // could not write those independently.
            tried[std::size_t(i)] = 1;
            if (progress) {
                // One report at a time, with a count that only grows.
                const std::lock_guard lock(reporting);
                progress(++completed, total);
            }
        }
    };
    // With 8 cores and 2 files, the limit of 4 is cut to 2: one helper and the caller. With no
    // files the upper bound is still 1, which keeps the clamp valid, and the caller finds nothing
    // to do.
    const int threads = std::clamp(std::min(QThread::idealThreadCount(), kMaxLoadThreads), 1, std::max(1, total));
    std::vector<std::thread> helpers;
    helpers.reserve(std::size_t(threads - 1));
    for (int t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // fewer helpers: the files still all get loaded
        }
    }
    work();
    // Joining also makes what the helpers wrote visible here, so the slots can be read without a
    // lock from now on.
    for (auto& helper : helpers)
        helper.join();

    std::vector<PendingCardData> out;
    out.reserve(std::size_t(total));
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        // A slot that was tried but is empty is a refused file; one not tried was cut off by the
        // cancel. If b of a, b, c is refused and c is not reached, a is returned and b is listed
        // as skipped.
        if (loaded[i])
            out.push_back(std::move(*loaded[i]));
        else if (skipped && tried[i])
            *skipped << paths[int(i)];
    }
    // One flush for the whole batch: the cards are saved only after it.
    if (copied)
        flushMediaFolder(mediaFolder);
    return out;
}

void flushMediaFolder(const QString& mediaFolder)
{
    // Copied under the lock but called outside it: an observer that sets another observer would
    // otherwise wait for the lock its own thread holds.
    std::function<void(const QString&)> observer;
    {
        QMutexLocker lock(&flushObserverMutex);
        observer = flushObserver;
    }
    if (observer)
        observer(mediaFolder);
    // syncfs takes any descriptor on the file system, so opening the folder for reading is enough.
    DurableFiles::Descriptor folder(::open(DurableFiles::native(mediaFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid() || ::syncfs(folder.get()) != 0) {
        // Saved before the message is built, since the calls in between may change errno. The
        // failure is logged and not returned to the caller.
        const int error = errno;
        logFailure(QStringLiteral("flush the media folder \"%1\"").arg(mediaFolder), DurableFiles::errnoText(error));
    }
}

void setMediaFlushObserverForTesting(std::function<void(const QString& mediaFolder)> observer)
{
    QMutexLocker lock(&flushObserverMutex);
    // An empty function ends the observing.
    flushObserver = std::move(observer);
}

void removeManagedCopies(const std::vector<PendingCardData>& pending, const QString& mediaFolder)
{
    // Symbolic links are resolved on both sides, so two spellings of the same folder compare
    // equal.
    const QString base = QFileInfo(mediaFolder).canonicalFilePath();
    for (const auto& item : pending) {
        if (!item.managedCopyPath)
            continue;
        const QFileInfo info(*item.managedCopyPath);
        // Deletes a plain file lying directly in the media folder, not a link or something
        // elsewhere. If both folders are missing, both paths are empty and equal, but isFile is
        // then false.
        if (QFileInfo(info.absolutePath()).canonicalFilePath() == base && info.isFile() && !info.isSymLink())
            QFile::remove(info.absoluteFilePath());
    }
}

} // namespace quorvane::FileImportLoading
