/*
 * Writes cards out as files, to a place the user chose or to a private temporary folder for drags
 * and copies. A live card is first copied into a snapshot, and everything after that works from
 * the snapshot alone, which lets exports run on a pool thread. The snapshot gives a file name and
 * the bytes: media is copied from its source file when that is usable, other cards are written
 * from memory. Temporary media exports are remembered in a table shared between threads and
 * guarded by a mutex, so an unchanged file is not copied twice.
 */
#include "viewmodels/export/CardExport.h"

#include "models/QorCard.h"
#include "platform/Log.h"
#include "platform/archive/DurableFiles.h"
#include "platform/files/AppPaths.h"
#include "platform/files/AtomicFileWrite.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::CardExport {

namespace {

// Counted in UTF-8 bytes, not characters, as Linux file systems commonly limit a name: "é" uses
// two of the 255.
constexpr qsizetype kMaxNameBytes = 255;

// The extension of a file name as a user reads it: nothing for ".bashrc"
// or "name.", lower-cased.
QString exportNameSuffix(const std::optional<QString>& name)
{
    if (!name)
        return {};
    const qsizetype dot = name->lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = name->lastIndexOf(QLatin1Char('/'));
    // Covers four cases at once: no dot (-1), a dot that starts the name (".bashrc": dot 0, slash
    // -1), a dot in a folder part ("a.b/c": dot 1, slash 3) and a dot at the end. "Photo.JPG"
    // passes and gives "jpg".
    if (dot <= slash + 1 || dot == name->size() - 1)
        return {};
    return name->mid(dot + 1).toLower();
}

// A regular file (not a link) at the path.
bool isUsableSourceFile(const std::optional<QString>& path)
{
    if (!path || path->isEmpty())
        return false;
    struct stat info {};
    // lstat looks at the link itself, so a symbolic link fails the regular-file test and the
    // card's own bytes are used instead.
    return ::lstat(DurableFiles::native(*path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isSameFile(const QString& a, const QString& b)
{
    // stat follows links, unlike the check above, so a destination that reaches the source through
    // a symbolic or hard link is recognised too. A destination that does not exist yet counts as a
    // different file.
    struct stat first {}, second {};
    if (::stat(DurableFiles::native(a).constData(), &first) != 0
        || ::stat(DurableFiles::native(b).constData(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

QString kindPrefix(CardType type)
{
    switch (type) {
    case CardType::image: return QStringLiteral("quorvane_image_");
    case CardType::text: return QStringLiteral("quorvane_document_");
    case CardType::comment: return QStringLiteral("quorvane_comment_");
    case CardType::video: return QStringLiteral("quorvane_video_");
    case CardType::palette: return QStringLiteral("quorvane_palette_");
    case CardType::group: return QStringLiteral("quorvane_group_");
    }
    return QStringLiteral("quorvane_document_");
}

// Cuts `text` to at most `bytes` UTF-8 bytes without splitting a character.
QString cutToBytes(const QString& text, qsizetype bytes)
{
    QString out;
    qsizetype used = 0;
    for (qsizetype i = 0; i < text.size();) {
        // A character outside the basic plane takes two UTF-16 units, which must be measured and
        // kept together; cutting between them would leave half a character.
        const qsizetype step = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QString piece = text.mid(i, step);
        const qsizetype size = piece.toUtf8().size();
        // Stops at the first character that does not fit, so the result is a prefix. With a limit
        // of 4, "aé€" uses 1 + 2 bytes, the 3 of "€" would make 6, and "aé" is returned.
        if (used + size > bytes)
            break;
        out += piece;
        used += size;
        i += step;
    }
    return out;
}

Result<void> copySourceFile(const QString& source, const FolderPath& folder, const QString& name,
                            AtomicFileWrite::Sync sync)
{
    auto opened = DurableFiles::openRegularFileForReading(source);
    if (!opened.ok())
        return opened.error();
    QFile in;
    // DontCloseHandle keeps QFile from closing a descriptor that belongs to `opened`. The writer
    // below borrows both, so they have to outlive the write.
    if (!in.open(opened->get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return failure(QStringLiteral("Cannot read %1: %2").arg(source, in.errorString()));
    const int inFd = opened->get();
    return AtomicFileWrite::writeFile(folder, name, [&in, &source, inFd](QIODevice& out) -> Result<void> {
        // The kernel copies without the bytes passing through here (and
        // shares extents where the file system can); files that report no
        // size, or file systems without it, take the read loop below.
        if (auto* file = qobject_cast<QFileDevice*>(&out); file && file->handle() >= 0) {
            qint64 copied = 0;
            for (;;) {
                // Null offsets make the kernel use and advance both files' own positions, so each
                // round continues where the last one stopped. One call asks for at most 1 GiB,
                // hence the loop for larger files.
                const ssize_t got = ::copy_file_range(inFd, nullptr, file->handle(), nullptr, 1 << 30, 0);
                if (got > 0) {
                    copied += got;
                    continue;
                }
                if (got == 0 && copied > 0)
                    return success();
                // An error after some bytes have moved ends the copy. The read loop takes over
                // only when the first call moved nothing, with both files still at their start.
                if (got < 0 && copied > 0)
                    return failure(QStringLiteral("Cannot copy %1: %2").arg(source, DurableFiles::errnoText(errno)));
                break;
            }
        }
        // Read to the end as read() reports it: a size of 0 is not trusted.
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        for (;;) {
            const qint64 got = in.read(chunk.data(), chunk.size());
            if (got < 0)
                return failure(QStringLiteral("Cannot read %1: %2").arg(source, in.errorString()));
            if (got == 0)
                break;
            // A short write counts as a failure, so a cut-off copy is not reported as complete.
            if (out.write(chunk.constData(), got) != got)
                return failure(out.errorString());
        }
        return success();
    }, sync);
}

} // namespace

Snapshot snapshot(const QorCard& card)
{
    Snapshot out;
    out.id = card.id();
    out.type = card.type();
    out.content = card.content();
    out.createdAt = card.createdAt();
    out.sourceFileName = card.sourceFileName();
    out.sourceFilePath = card.sourceFilePath();
    // Only these two types have their text read; for the others it stays empty, and writers that
    // need text must check for that.
    if (out.type == CardType::text || out.type == CardType::comment)
        out.stringContent = card.stringContent();
    return out;
}

QString fileExtension(const Snapshot& card)
{
    const QByteArray& bytes = card.content;
    const QString fromName = exportNameSuffix(card.sourceFileName);
    switch (card.type) {
    case CardType::image:
        // For images the leading bytes win over the name: content starting with "GIF8" gives "gif"
        // even if the source was called "a.png". The name's extension, then "png", is used only
        // when no signature matches or there are 4 bytes or fewer.
        if (bytes.size() > 4) {
            if (bytes.startsWith("\x89PNG"))
                return QStringLiteral("png");
            if (bytes.startsWith("\xff\xd8\xff"))
                return QStringLiteral("jpg");
            if (bytes.startsWith("GIF8"))
                return QStringLiteral("gif");
            if (bytes.startsWith("RIFF"))
                return QStringLiteral("webp");
        }
        return fromName.isEmpty() ? QStringLiteral("png") : fromName;
    case CardType::text: {
        // Text works the other way round from images: the name's extension wins, and the content
        // is looked at only without one.
        if (!fromName.isEmpty())
            return fromName;
        if (!card.stringContent)
            return QStringLiteral("md");
        const QString& text = *card.stringContent;
        qsizetype first = 0;
        // Only spaces and tabs are skipped and nothing is parsed, so "  {" gives "json", while a
        // leading line break ends the scan and gives "md".
        while (first < text.size() && (text.at(first) == QLatin1Char(' ') || text.at(first) == QLatin1Char('\t')))
            ++first;
        if (first < text.size() && (text.at(first) == QLatin1Char('{') || text.at(first) == QLatin1Char('[')))
            return QStringLiteral("json");
        return QStringLiteral("md");
    }
    case CardType::comment:
        return QStringLiteral("txt");
    case CardType::video:
        if (bytes.size() > 4 && bytes.startsWith("\x1a\x45\xdf\xa3"))
            return QStringLiteral("webm");
        // An MP4 file opens with a four-byte box size, so the type marker sits at offset 4 rather
        // than at the start.
        if (bytes.size() >= 13 && bytes.mid(4, 4) == "ftyp")
            return QStringLiteral("mp4");
        return fromName.isEmpty() ? QStringLiteral("mp4") : fromName;
    case CardType::group:
        return {};
    case CardType::palette:
        return QStringLiteral("palette");
    }
    return {};
}

QString generatedFileName(const Snapshot& card, const QTimeZone& zone)
{
    const QString four = card.id.toString(QUuid::WithoutBraces).toUpper().left(4);
    // A group has no extension of its own, so it is named here; going through the line below would
    // leave a bare dot at the end.
    if (card.type == CardType::group)
        return kindPrefix(card.type) + four + QStringLiteral(".txt");
    // The time text depends on the zone passed in, so the same card can get different names in
    // different zones. The identifier's first four digits help tell apart cards created within the
    // same second.
    const QString time = card.createdAt.toTimeZone(zone).toString(QStringLiteral("yyyyMMdd_HHmmss"));
    return kindPrefix(card.type) + time + QLatin1Char('_') + four + QLatin1Char('.') + fileExtension(card);
}

QString fileName(const Snapshot& card, const QTimeZone& zone)
{
    const QString generated = generatedFileName(card, zone);
    // A source name keeps its own extension whatever the content looks like; the generated name
    // steps in only when cleaning leaves nothing usable.
    if (card.sourceFileName && !card.sourceFileName->isEmpty())
        return sanitizedFileName(*card.sourceFileName, generated);
    return generated;
}

QString sanitizedFileName(const QString& name, const QString& fallback)
{
    // Without a slash lastIndexOf gives -1, so the whole name is kept; "dir/" leaves nothing and
    // ends in the fallback below.
    QString out = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    for (QChar& c : out) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    }
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        return fallback;
    if (out.toUtf8().size() <= kMaxNameBytes)
        return out;
    const qsizetype dot = out.lastIndexOf(QLatin1Char('.'));
    // A dot in first place marks a hidden file, not an extension, so such a name is cut as a
    // whole.
    const QString extension = dot > 0 ? out.mid(dot) : QString();
    const qsizetype extensionBytes = extension.toUtf8().size();
    // An extension over 127 bytes is treated as part of the name, since keeping it whole would use
    // up most of the room.
    if (extensionBytes == 0 || extensionBytes > kMaxNameBytes / 2)
        return cutToBytes(out, kMaxNameBytes);
    // Shortens the stem and keeps the extension: 300 letters plus ".png" become 251 letters plus 4
    // bytes, exactly 255.
    return cutToBytes(out.left(dot), kMaxNameBytes - extensionBytes) + extension;
}

namespace {

Result<void> writeCardFile(const Snapshot& card, const QString& destination, AtomicFileWrite::Sync sync)
{
    const QFileInfo target(destination);
    const auto folder = FolderPath::from(target.absolutePath());
    const QString name = target.fileName();
    if (!folder || !AtomicFileWrite::isPlainFileName(name))
        return failure(QStringLiteral("Cannot write a file at \"%1\"").arg(destination));

    // Text and comments are written from the extracted text, not the raw content. Media without a
    // usable source file leaves the switch with palettes and is written from the card's content.
    switch (card.type) {
    case CardType::group:
        return failure(QStringLiteral("Group cards cannot be exported as files"));
    case CardType::text:
    case CardType::comment:
        if (!card.stringContent)
            return failure(QStringLiteral("Cannot extract text content"));
        return AtomicFileWrite::writeFile(*folder, name, card.stringContent->toUtf8(), sync);
    case CardType::image:
    case CardType::video:
        if (isUsableSourceFile(card.sourceFilePath)) {
            // Removing the destination first would destroy the card's own
            // media when the user picks it as the destination.
            if (isSameFile(*card.sourceFilePath, destination))
                return success();
            // A failed copy is returned as it is, with no retry from the card's content at this
            // point; saveContent adds one for images.
            return copySourceFile(*card.sourceFilePath, *folder, name, sync);
        }
        break;
    case CardType::palette:
        break;
    }
    return AtomicFileWrite::writeFile(*folder, name, card.content, sync);
}

} // namespace

Result<void> writeFile(const Snapshot& card, const QString& destination)
{
    return writeCardFile(card, destination, AtomicFileWrite::Sync::toDisk);
}

Result<void> saveContent(const Snapshot& card, const QString& destination)
{
    const QFileInfo target(destination);
    const auto folder = FolderPath::from(target.absolutePath());
    const QString name = target.fileName();
    if (!folder || !AtomicFileWrite::isPlainFileName(name))
        return failure(QStringLiteral("Cannot write a file at \"%1\"").arg(destination));

    Result<void> written = success();
    switch (card.type) {
    case CardType::text:
        return writeFile(card, destination);
    case CardType::image:
    case CardType::video:
        written = writeFile(card, destination);
        break;
    // These types bypass writeFile and save their raw content, so a group, which writeFile
    // refuses, can be saved here.
    case CardType::comment:
    case CardType::group:
    case CardType::palette:
        return AtomicFileWrite::writeFile(*folder, name, card.content);
    }
    if (written.ok() || card.type != CardType::image)
        return written;

    // Second attempt for images, useful when copying the source file failed but the card still
    // holds bytes that decode: they are encoded again as PNG and written to the same destination.
    const QImage image = QImage::fromData(card.content);
    if (image.isNull())
        return written;
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    QImageWriter writer(&png, "png");
    if (!writer.write(image))
        return written;
    // If the second attempt fails as well, the first error is returned, because it names the
    // original cause.
    if (const auto fallback = AtomicFileWrite::writeFile(*folder, name, png.data()); !fallback.ok())
        return written;
    return success();
}

QStringList saveNameFilters(CardType type)
{
    switch (type) {
    case CardType::image:
        return {QStringLiteral("PNG image (*.png)"), QStringLiteral("JPEG image (*.jpg *.jpeg)"),
                QStringLiteral("GIF image (*.gif)"), QStringLiteral("TIFF image (*.tif *.tiff)")};
    case CardType::text:
        return {QStringLiteral("Plain text (*.txt *.md *.markdown)"), QStringLiteral("JSON (*.json)"),
                QStringLiteral("HTML (*.html *.htm)"), QStringLiteral("XML (*.xml)")};
    case CardType::video:
        return {QStringLiteral("MPEG-4 video (*.mp4 *.m4v)"), QStringLiteral("QuickTime video (*.mov)")};
    case CardType::palette:
        return {QStringLiteral("Quorvane palette (*.palette)")};
    case CardType::comment:
    case CardType::group:
        return {QStringLiteral("Plain text (*.txt)")};
    }
    return {QStringLiteral("Plain text (*.txt)")};
}

namespace {

// A file as stat() sees it; any write, rename over or truncation changes it.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {};
    // The change time is set by the system and not by ordinary timestamp calls, so it reveals a
    // write even after the modification time was put back.
    timespec changed {};

    bool operator==(const FileStamp& other) const
    {
        return device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
            && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// A regular file only, links never followed.
std::optional<FileStamp> regularFileStamp(const QString& path)
{
    struct stat info {};
    // A file with a second hard link gets no stamp, so its export is never reused and the media is
    // copied again.
    if (::lstat(DurableFiles::native(path).constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1)
        return std::nullopt;
    return FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// The temporary exports of media files as they were left: exporting the same
// card again (a second drag, a second copy) reuses the file while neither it
// nor the card's source changed since, instead of copying the media again.
struct ExportRecord {
    FileStamp source;
    FileStamp written;
};

// Guards the table below, which is keyed by destination path and reached from pool threads as well
// as direct callers.
std::mutex g_exportRecordsMutex;
QHash<QString, ExportRecord> g_exportRecords;
constexpr qsizetype kMaxExportRecords = 4096;

bool reusableExport(const QString& source, const QString& destination)
{
    // Both files are examined before the lock is taken, so slow file system calls do not hold up
    // other exports.
    const auto sourceNow = regularFileStamp(source);
    const auto writtenNow = regularFileStamp(destination);
    if (!sourceNow || !writtenNow)
        return false;
    std::lock_guard lock(g_exportRecordsMutex);
    const auto found = g_exportRecords.constFind(destination);
    // Both stamps must match: a changed source makes the export stale, and an export that was
    // edited or replaced no longer holds what was written.
    return found != g_exportRecords.constEnd() && found->source == *sourceNow && found->written == *writtenNow;
}

void recordExport(const QString& source, const QString& destination)
{
    const auto sourceNow = regularFileStamp(source);
    const auto writtenNow = regularFileStamp(destination);
    std::lock_guard lock(g_exportRecordsMutex);
    if (!sourceNow || !writtenNow) {
        // Without both stamps an older record for this path can no longer be relied on, so it is
        // dropped.
        g_exportRecords.remove(destination);
        return;
    }
    // Emptying the whole table keeps it bounded without tracking age; a lost record costs one more
    // copy of that file.
    if (g_exportRecords.size() >= kMaxExportRecords)
        g_exportRecords.clear();
    g_exportRecords.insert(destination, {*sourceNow, *writtenNow});
}

bool exportsSourceFile(const Snapshot& card)
{
    return (card.type == CardType::image || card.type == CardType::video) && isUsableSourceFile(card.sourceFilePath);
}

} // namespace

Result<QString> exportToTempFile(const Snapshot& card)
{
    // The steps run inside a lambda so that every early return comes out at one place, where a
    // failure is logged once.
    const auto result = [&card]() -> Result<QString> {
        const auto temp = AppPaths::privateTempFolder();
        if (!temp.ok())
            return temp.error();
        // Each card gets a folder named after its identifier, so two cards that are both called
        // "a.png" do not overwrite each other.
        const auto folder = AppPaths::privateFolder(*temp + QStringLiteral("/export/")
                                                    + card.id.toString(QUuid::WithoutBraces).toUpper());
        if (!folder.ok())
            return folder.error();
        const QString destination = *folder + QLatin1Char('/') + fileName(card);
        const bool fromFile = exportsSourceFile(card);
        if (fromFile && reusableExport(*card.sourceFilePath, destination))
            return destination;
        // A temporary copy lost in a crash is simply made again: no sync.
        if (const auto written = writeCardFile(card, destination, AtomicFileWrite::Sync::noSync); !written.ok())
            return written.error();
        // Recorded only after a successful write, since the stamp has to describe the finished
        // file.
        if (fromFile)
            recordExport(*card.sourceFilePath, destination);
        return destination;
    }();
    if (!result.ok())
        logFailure(QStringLiteral("export card to temp file"), result.errorString());
    return result;
}

void exportToTempFilesInBackground(std::vector<Snapshot> cards, QObject* receiver,
                                   std::function<void(std::vector<std::optional<QString>>)> done)
{
    // The receiver may be destroyed while the files are being written; QPointer then turns null.
    // With no receiver the files are still exported, but `done` is not called.
    QPointer<QObject> guard(receiver);
    QThreadPool::globalInstance()->start(
        [cards = std::move(cards), guard, done = std::move(done)]() mutable {
            std::vector<std::optional<QString>> paths;
            paths.reserve(cards.size());
            for (const Snapshot& card : cards) {
                auto written = exportToTempFile(card);
                // One entry per card in the order given, empty where the export failed, so the
                // callback can match results to cards by index.
                paths.push_back(written.ok() ? std::optional<QString>(*written) : std::nullopt);
            }
            QObject* target = guard.data();
            if (!target)
                return;
            // The queued call hands the paths to the receiver's thread, where `done` runs from the
            // event loop, so that thread has to be running one.
            QMetaObject::invokeMethod(
                target,
                [guard, done = std::move(done), paths = std::move(paths)]() mutable {
                    if (guard)
                        done(std::move(paths));
                },
                Qt::QueuedConnection);
        });
}

} // namespace CardExport
