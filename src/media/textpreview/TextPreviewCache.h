#pragma once

#include "media/async/WorkerDelivery.h"
#include "media/images/ImageMemoryCache.h"
#include "media/textpreview/StyledText.h"
#include "media/textpreview/TextPreviewRequest.h"
#include "platform/files/FolderPath.h"

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class QThreadPool;

namespace quorvane {

struct TextPreviewLimits {
    qint64 maxDiskBytes = 209'715'200;
    int maxDiskFiles = 2000;
    int maxMemoryCount = 200;
    // About 45 previews of 960 x 720 pixels.
    qint64 maxMemoryBytes = 128LL * 1024 * 1024;
    // Shared with the other media caches; none: the cap alone.
    MemoryBudget* sharedBudget = nullptr;
};

// Pictures of text cards: a dark page with the card's text, Markdown styled
// and code coloured. Previews live in memory (bounded), in one shared job per
// key while they are made, and as PNG files in a pruned disk folder.
// Bookkeeping lives on the main thread; reading, rendering and writing run on
// worker threads with plain values.
class TextPreviewCache : public QObject {
    Q_OBJECT
public:
    using Limits = TextPreviewLimits;

    static constexpr double renderWidth = 480.0;
    static constexpr double renderHeight = 360.0;
    static constexpr double fontSize = 13.0;
    static constexpr double fadeHeight = 60.0;

    // What a preview shows of its text: the page holds about 25 lines, so
    // reading, colouring and laying out more only costs time.
    static constexpr qsizetype maxPreviewBytes = 16 * 1024;
    static constexpr qsizetype maxPreviewCharacters = 4000;
    static constexpr int maxPreviewLines = 80;

    // `directoryPath` is the disk folder (made when missing; one that is not
    // an absolute path keeps previews in memory only); `pool` runs the jobs
    // (the global pool when null).
    explicit TextPreviewCache(QString directoryPath, QThreadPool* pool = nullptr, Limits limits = {},
                              QObject* parent = nullptr);
    ~TextPreviewCache() override;

    // The one instance, on the data folder's "Quorvane/TextPreviews".
    static TextPreviewCache& shared();

    // The preview from memory, or a null image; never renders, never reads the disk.
    QImage cachedPreview(const TextPreviewRequest& card);
    // The preview from memory, a running job, disk or a fresh render; a null
    // image when the card does not qualify, has no valid UTF-8 text, or
    // rendering fails. The future finishes on the main thread.
    QFuture<QImage> previewAsync(const TextPreviewRequest& card);
    // After an edit: deletes every preview file of the card and makes a new one.
    void regeneratePreview(const TextPreviewRequest& card);

    // "<ID>-textpreview-<bytes>-<seconds>-<digest>": the digest covers the
    // text the page shows and the file name, so an edit within the same
    // second that keeps the byte count still gets a new key.
    static QString cacheKey(const TextPreviewRequest& card);
    static QString fileNameForKey(const QString& key);
    QString directoryPath() const { return m_directoryPath; }
    bool createDirectoryIfNeeded() const;
    void deleteDiskFiles(const QString& prefix) const;
    // Every preview file of these cards, in one pass over the folder.
    void deleteDiskFiles(const QSet<QUuid>& cardIDs) const;

    // Disk pruning, oldest first, down to the limits (strictly above a limit prunes).
    static void pruneDiskCacheIfNeeded(const FolderPath& folder, qint64 maxDiskBytes, int maxDiskFiles);

    // The text a preview shows: the content cut to the caps above on a
    // character boundary and decoded as UTF-8; none when the bytes shown are
    // not valid UTF-8.
    static std::optional<QString> previewText(const QByteArray& content);
    static bool isMarkdown(const QString& text, const std::optional<QString>& sourceFileName);
    // The whole worker-side rendering of one text (styling and page), used
    // by the jobs and the benchmark.
    static QImage renderPreview(const QString& text, bool markdown, const std::optional<QString>& sourceFileName);

    // Page rendering and Markdown styling.
    static QImage renderToImage(const StyledText& text, double width, double height, double fadeHeight);
    static StyledText buildMarkdownAttributedString(const QString& text, double fontSize);
    static StyledText processInlineStyles(const QString& line, const TextFont& bodyFont, const QColor& bodyColor,
                                          const ParagraphStyle& paragraphStyle);
    static QColor pageBackgroundColor();

    // Code colouring.
    static StyledText buildSyntaxHighlightedString(const QString& text, double fontSize,
                                                   const std::optional<QString>& sourceFileName);
    static QString languageKey(const std::optional<QString>& sourceFileName);
    static const QStringList& keywords(const QString& languageKey);
    static const QStringList& typeKeywords(const QString& languageKey);
    static std::optional<QString> singleLineComment(const QString& languageKey);
    static std::optional<QString> multiLineCommentStart(const QString& languageKey);
    static std::optional<QString> multiLineCommentEnd(const QString& languageKey);
    static bool colorsSingleQuotedStrings(const QString& languageKey);

    // For tests: renders started by this cache, and jobs now running.
    int renderCount() const { return m_renderCount->load(); }
    int runningJobCount() const { return static_cast<int>(m_jobs.size()); }
    const ImageMemoryCache& memoryCache() const { return m_cache; }

private:
    struct Job {
        quint64 id = 0;
        std::vector<std::shared_ptr<QPromise<QImage>>> waiters;
    };
    // Only the job that owns the entry may finish it.
    void finishJob(const QString& key, quint64 jobId, const QImage& image);

    QString m_directoryPath;
    std::optional<FolderPath> m_folder; // none: memory only
    QThreadPool* m_pool;
    Limits m_limits;
    ImageMemoryCache m_cache;
    QHash<QString, Job> m_jobs;
    quint64 m_nextJobId = 1;
    std::shared_ptr<std::atomic<int>> m_renderCount = std::make_shared<std::atomic<int>>(0);
    WorkerDelivery m_delivery{this};
};

} // namespace quorvane
