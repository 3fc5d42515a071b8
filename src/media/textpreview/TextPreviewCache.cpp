/*
 * Answers preview requests for text cards from memory, from a job already running for the same
 * key, from a PNG on disk or from a fresh render, in that order. A request becomes a key that
 * names the memory entry, the running job and, through fileNameForKey, the disk file. The worker
 * function gets a JobInput of plain values and returns an image; finishJob then puts it into
 * memory and completes the futures waiting on the key. The worker function touches neither the job
 * table nor the memory cache.
 */
#include "media/textpreview/TextPreviewCache.h"

#include "platform/files/AppPaths.h"
#include "platform/files/AtomicFileWrite.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPromise>
#include <QThreadPool>

namespace quorvane {

namespace {

// Everything the worker needs, copied out of the cache object so that the job reads no member of
// it.
struct JobInput {
    QByteArray content;
    std::optional<QString> sourceFileName;
    std::optional<FolderPath> folder; // none: no disk copy is read or written
    QString fileName;
    qint64 maxDiskBytes = 0;
    int maxDiskFiles = 0;
};

QImage loadPreviewFile(const QString& filePath)
{
    if (!QFile::exists(filePath))
        return {};
    QImageReader reader(filePath, "png");
    QImage image = reader.read();
    // The ratio is derived from the stored width, so a file 960 pixels wide gets 960 / 480 = 2 and
    // is drawn at the logical page width.
    if (!image.isNull())
        image.setDevicePixelRatio(image.width() / TextPreviewCache::renderWidth);
    return image;
}

// The result is dropped on purpose: a failed write costs the disk copy, while the caller still
// returns the image.
void writePreviewFile(const QImage& image, const FolderPath& folder, const QString& fileName)
{
    // No sync to disk: a copy lost in a crash is rendered again.
    (void)AtomicFileWrite::writeFile(
        folder, fileName,
        [&](QIODevice& out) -> Result<void> {
            QImageWriter writer(&out, "png");
            if (!writer.write(image))
                return failure(writer.errorString());
            return success();
        },
        AtomicFileWrite::Sync::noSync);
}

QImage runPreviewJob(const JobInput& input, std::atomic<int>& renderCount)
{
    if (input.folder) {
        QImage stored = loadPreviewFile(input.folder->filePath(input.fileName));
        // A file that is missing or cannot be decoded both give a null image, so a damaged copy
        // falls through to a new render that writes the same name again.
        if (!stored.isNull())
            return stored;
    }

    const std::optional<QString> text = TextPreviewCache::previewText(input.content);
    if (!text)
        return {};
    // Counted before rendering, so failed renders are included, while disk hits and content
    // without valid text are not.
    ++renderCount;
    const bool markdown = TextPreviewCache::isMarkdown(*text, input.sourceFileName);
    QImage image = TextPreviewCache::renderPreview(*text, markdown, input.sourceFileName);
    if (image.isNull())
        return {};
    if (input.folder) {
        writePreviewFile(image, *input.folder, input.fileName);
        // Pruning follows a write, because only then has the folder grown; it runs on the worker
        // thread along with the write.
        TextPreviewCache::pruneDiskCacheIfNeeded(*input.folder, input.maxDiskBytes, input.maxDiskFiles);
    }
    return image;
}

} // namespace

TextPreviewCache::TextPreviewCache(QString directoryPath, QThreadPool* pool, Limits limits, QObject* parent)
    : QObject(parent),
      m_directoryPath(QDir::cleanPath(directoryPath)),
      m_folder(FolderPath::from(directoryPath)),
      m_pool(pool ? pool : QThreadPool::globalInstance()),
      m_limits(limits),
      m_cache(limits.maxMemoryBytes, limits.maxMemoryCount, limits.sharedBudget)
{
    createDirectoryIfNeeded();
}

TextPreviewCache::~TextPreviewCache() = default;

TextPreviewCache& TextPreviewCache::shared()
{
    // Lives for the whole process, like every shared service.
    TextPreviewLimits limits;
    limits.sharedBudget = &MemoryBudget::shared();
    // Built on the first call only; the limits prepared by later calls go unused.
    static TextPreviewCache* instance = new TextPreviewCache(AppPaths::textPreviewsFolder(), nullptr, limits);
    return *instance;
}

bool TextPreviewCache::createDirectoryIfNeeded() const
{
    // A folder that cannot be made only costs the disk copies: previews
    // still work from memory.
    return m_folder && QDir().mkpath(m_folder->path());
}

// The same key must come out for the same card state, since memory, running jobs and disk are all
// looked up by it. The upper-case id comes first, which lets deleteDiskFiles find a card's files
// by prefix.
QString TextPreviewCache::cacheKey(const TextPreviewRequest& card)
{
    const QString id = card.cardId.toString(QUuid::WithoutBraces).toUpper();
    // Integer division truncates toward zero, as the key wants for times before 1970 too.
    const qint64 seconds = card.updatedAt.isValid() ? card.updatedAt.toMSecsSinceEpoch() / 1000 : 0;

    QCryptographicHash digest(QCryptographicHash::Sha1);
    digest.addData(QByteArrayView(card.content).first(std::min(card.content.size(), maxPreviewBytes)));
    if (card.sourceFileName) {
        // The length is passed because the literal starts with a zero byte: 1 + 5 characters make
        // 6. The marker separates the name from the content in the digest.
        digest.addData(QByteArrayView("\0name:", 6));
        digest.addData(card.sourceFileName->toUtf8());
    }
    // 16 hex digits keep the first 8 of the 20 digest bytes.
    const QString hash = QString::fromLatin1(digest.result().toHex().left(16));

    return QStringLiteral("%1-textpreview-%2-%3-%4").arg(id).arg(card.byteCount()).arg(seconds).arg(hash);
}

QString TextPreviewCache::fileNameForKey(const QString& key)
{
    QString name;
    name.reserve(key.size() + 4);
    for (const QChar c : key) {
        // Other characters, path separators among them, become an underscore, so the name stays a
        // single path component.
        const bool kept = c.isLetterOrNumber() || c == u'-' || c == u'.' || c == u'_';
        name += kept ? c : QChar(u'_');
    }
    return name + QStringLiteral(".png");
}

QImage TextPreviewCache::cachedPreview(const TextPreviewRequest& card)
{
    if (!card.qualifies())
        return {};
    return m_cache.object(cacheKey(card));
}

QFuture<QImage> TextPreviewCache::previewAsync(const TextPreviewRequest& card)
{
    if (!card.qualifies())
        return QtFuture::makeReadyFuture(QImage());
    const QString key = cacheKey(card);
    if (QImage image = m_cache.object(key); !image.isNull())
        return QtFuture::makeReadyFuture(image);

    // Each requester gets its own future (a QFuture takes one continuation),
    // all fed by the one job running for the key.
    auto promise = std::make_shared<QPromise<QImage>>();
    promise->start();
    QFuture<QImage> result = promise->future();

    // Joining a running job keeps one render per key: the new promise is completed by that job's
    // finishJob.
    if (auto running = m_jobs.find(key); running != m_jobs.end()) {
        running->waiters.push_back(promise);
        return result;
    }

    JobInput input;
    input.content = card.content;
    input.sourceFileName = card.sourceFileName;
    input.folder = m_folder;
    input.fileName = fileNameForKey(key);
    input.maxDiskBytes = m_limits.maxDiskBytes;
    input.maxDiskFiles = m_limits.maxDiskFiles;

    const quint64 jobId = m_nextJobId++;
    // The worker holds its own reference to the counter, so counting does not depend on this
    // object still existing.
    auto renderCount = m_renderCount;
    m_jobs.insert(key, Job{jobId, {promise}});
    m_delivery.run(
        *m_pool, [input = std::move(input), renderCount] { return runPreviewJob(input, *renderCount); },
        [this, key, jobId](const QImage& image) { finishJob(key, jobId, image); });
    return result;
}

void TextPreviewCache::finishJob(const QString& key, quint64 jobId, const QImage& image)
{
    const auto found = m_jobs.find(key);
    if (found == m_jobs.end() || found->id != jobId)
        return;
    // The waiters are taken out and the entry erased before a promise finishes, because a
    // continuation may call previewAsync again and change m_jobs, which would invalidate the
    // iterator. The memory insert also comes first, so such a call can be served from there.
    const std::vector<std::shared_ptr<QPromise<QImage>>> waiters = std::move(found->waiters);
    m_jobs.erase(found);
    if (!image.isNull())
        m_cache.insert(key, image, image.sizeInBytes());
    for (const auto& waiter : waiters) {
        // A null image is delivered too, so a failed job still finishes its futures.
        waiter->addResult(image);
        waiter->finish();
    }
}

std::optional<QString> TextPreviewCache::previewText(const QByteArray& content)
{
    // Cut the bytes on a character boundary, never inside a sequence (at
    // most three continuation bytes follow a lead byte).
    qsizetype byteCount = std::min(content.size(), maxPreviewBytes);
    // A three-byte character starting at byte 16383 has a continuation byte at 16384, so the cut
    // moves back to 16383 and leaves the whole character out.
    for (int back = 0; back < 3 && byteCount > 0 && byteCount < content.size()
                       && (static_cast<uchar>(content[byteCount]) & 0xC0) == 0x80;
         ++back)
        --byteCount;
    // Only what the page shows must be UTF-8: a stray byte deep in a long
    // log does not cost its preview. Bytes that are not UTF-8 give no
    // preview rather than replacement characters.
    const QByteArrayView shown(content.constData(), byteCount);
    if (!shown.isValidUtf8())
        return std::nullopt;
    QString text = QString::fromUtf8(shown);
    // A byte order mark left in front would hide a "# " heading from isMarkdown.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    qsizetype cut = std::min(text.size(), maxPreviewCharacters);
    int lines = 0;
    for (qsizetype i = 0; i < cut; ++i) {
        const char16_t c = text[i].unicode();
        const bool lineBreak = c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 ||
                               c == 0x2029;
        // The 80th line break is where the text ends, so 80 lines remain and that break itself is
        // dropped.
        if (lineBreak && ++lines >= maxPreviewLines) {
            cut = i;
            break;
        }
    }
    // A cut between the two halves of a surrogate pair would leave a lone half at the end; it is
    // moved one unit back.
    if (cut > 0 && cut < text.size() && text[cut - 1].isHighSurrogate())
        --cut;
    text.truncate(cut);
    return text;
}

// A file name decides alone: "notes.txt" starting with "# " is not Markdown. Without a name, "#
// Title" after leading white space counts, "## Title" does not.
bool TextPreviewCache::isMarkdown(const QString& text, const std::optional<QString>& sourceFileName)
{
    if (sourceFileName) {
        const QString name = sourceFileName->toLower();
        return name.endsWith(QStringLiteral(".md")) || name.endsWith(QStringLiteral(".markdown"));
    }
    return text.trimmed().startsWith(QStringLiteral("# "));
}

void TextPreviewCache::regeneratePreview(const TextPreviewRequest& card)
{
    // The prefix covers the card's files for older contents and times as well, whose keys can no
    // longer be computed from the edited card.
    deleteDiskFiles(card.cardId.toString(QUuid::WithoutBraces).toUpper());
    previewAsync(card);
}

} // namespace quorvane
