#include "import/CardCopy.h"

#include "import/PasteboardSnapshot.h"
#include "models/QorCard.h"
#include "platform/archive/DurableFiles.h"
#include "viewmodels/export/CardExport.h"

#include <QFile>
#include <QThreadPool>
#include <QFileInfo>
#include <QUrl>

#include <condition_variable>
#include <mutex>
#include <utility>

#include <sys/stat.h>

namespace quorvane::CardCopy {

namespace {

bool isExistingFile(const std::optional<QString>& path)
{
    if (!path || path->isEmpty())
        return false;
    struct stat info {};
    return ::stat(DurableFiles::native(*path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// The bytes of an image file, read on a worker as soon as the copy is made.
// Whoever comes first reads: the worker, or a request that finds the worker
// not started yet (a busy pool must not keep a paste waiting on it).
struct PendingImageRead {
    QString path;
    std::mutex mutex;
    std::condition_variable ready;
    bool claimed = false;
    bool done = false;
    QByteArray bytes;

    bool claim()
    {
        std::lock_guard lock(mutex);
        return !std::exchange(claimed, true);
    }
    void finish(QByteArray read)
    {
        std::lock_guard lock(mutex);
        bytes = std::move(read);
        done = true;
        ready.notify_all();
    }
};

QByteArray readImageFile(const QString& path)
{
    auto opened = DurableFiles::openRegularFileForReading(path);
    if (!opened.ok())
        return {};
    QFile file;
    if (!file.open(opened->get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return {};
    if (file.size() > PasteboardSnapshot::kMaxFormatBytes)
        return {};
    return file.read(PasteboardSnapshot::kMaxFormatBytes);
}

// Serves one image's bytes under their own type. A file's bytes come from a
// worker that starts with the copy, so that a paste in another program finds
// them read already.
class CardMimeData final : public QMimeData {
public:
    QString imageType;
    QByteArray imageBytes; // stored content
    std::shared_ptr<PendingImageRead> imageRead; // or a file being read

    // One URL per card in card order; a card's slot is filled when its
    // temporary export lands.
    std::vector<std::optional<QUrl>> urlSlots;

    void publishUrls()
    {
        QList<QUrl> urls;
        for (const auto& slot : urlSlots) {
            if (slot)
                urls << *slot;
        }
        if (urls.isEmpty())
            return;
        setUrls(urls);
        QByteArray nautilus = "copy";
        for (const QUrl& url : urls)
            nautilus += '\n' + url.toEncoded();
        setData(QStringLiteral("x-special/gnome-copied-files"), nautilus);
    }

    QStringList formats() const override
    {
        QStringList out = QMimeData::formats();
        if (!imageType.isEmpty())
            out << imageType;
        return out;
    }
    bool hasFormat(const QString& type) const override
    {
        return (!imageType.isEmpty() && type == imageType) || QMimeData::hasFormat(type);
    }

protected:
    QVariant retrieveData(const QString& type, QMetaType preferred) const override
    {
        if (!imageType.isEmpty() && type == imageType) {
            if (!imageRead)
                return imageBytes;
            if (imageRead->claim())
                imageRead->finish(readImageFile(imageRead->path));
            std::unique_lock lock(imageRead->mutex);
            imageRead->ready.wait(lock, [this] { return imageRead->done; });
            return imageRead->bytes.isEmpty() ? QVariant() : QVariant(imageRead->bytes);
        }
        return QMimeData::retrieveData(type, preferred);
    }
};

} // namespace

QString imageMimeType(const QByteArray& b)
{
    if (b.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("image/png");
    if (b.startsWith("\xff\xd8\xff"))
        return QStringLiteral("image/jpeg");
    if (b.startsWith("GIF8"))
        return QStringLiteral("image/gif");
    if (b.size() >= 12 && b.startsWith("RIFF") && b.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    if (b.startsWith("II*\0") || b.startsWith(QByteArray("MM\0*", 4)))
        return QStringLiteral("image/tiff");
    if (b.startsWith("BM"))
        return QStringLiteral("image/bmp");
    return {};
}

std::unique_ptr<QMimeData> mimeData(const std::vector<std::shared_ptr<QorCard>>& cards)
{
    std::vector<std::shared_ptr<QorCard>> kept;
    for (const auto& card : cards) {
        if (card->typeString() != QLatin1String("group"))
            kept.push_back(card);
    }
    if (kept.empty())
        return nullptr;

    auto data = std::make_unique<CardMimeData>();
    QList<QUuid> ids;
    std::vector<size_t> exportSlots;
    std::vector<CardExport::Snapshot> exports;
    data->urlSlots.resize(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        const auto& card = kept[i];
        ids << card->id();
        if (isExistingFile(card->sourceFilePath())) {
            data->urlSlots[i] = QUrl::fromLocalFile(*card->sourceFilePath());
        } else if (kept.size() <= kMaxExportedCards) {
            exportSlots.push_back(i);
            exports.push_back(CardExport::snapshot(*card));
        }
    }
    data->setData(PasteboardSnapshot::cardRefsType, PasteboardSnapshot::encodeCardRefs(ids));
    data->publishUrls();
    if (!exports.empty()) {
        // Cards without a file of their own get one in the private temporary
        // folder, written on a worker; the copy offers it once it exists.
        // A copy replaced on the clipboard is deleted and gets nothing.
        CardMimeData* target = data.get();
        CardExport::exportToTempFilesInBackground(
            std::move(exports), target, [target, exportSlots](std::vector<std::optional<QString>> paths) {
                for (size_t i = 0; i < paths.size() && i < exportSlots.size(); ++i) {
                    if (paths[i])
                        target->urlSlots[exportSlots[i]] = QUrl::fromLocalFile(*paths[i]);
                }
                target->publishUrls();
            });
    }
    if (kept.size() == 1) {
        const auto& card = kept.front();
        if (card->type() == CardType::text) {
            if (const auto text = card->stringContent())
                data->setText(*text);
        } else if (card->type() == CardType::image) {
            if (isExistingFile(card->sourceFilePath())) {
                const QString path = *card->sourceFilePath();
                QFile file(path);
                // The type from the first bytes (the offer must name it now);
                // the whole file on a worker.
                if (file.open(QIODevice::ReadOnly))
                    data->imageType = imageMimeType(file.read(16));
                if (!data->imageType.isEmpty()) {
                    auto pending = std::make_shared<PendingImageRead>();
                    pending->path = path;
                    data->imageRead = pending;
                    QThreadPool::globalInstance()->start([pending] {
                        if (pending->claim())
                            pending->finish(readImageFile(pending->path));
                    });
                }
            } else {
                const QByteArray content = card->content();
                data->imageType = imageMimeType(content.left(16));
                data->imageBytes = content;
            }
        }
    }
    return data;
}

} // namespace quorvane::CardCopy
