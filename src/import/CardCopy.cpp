#include "import/CardCopy.h"

#include "import/PasteboardSnapshot.h"
#include "models/QorCard.h"
#include "platform/archive/DurableFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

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

// Serves one image's bytes under their own type, reading the file only when
// asked: a paste in another program, not the copy itself, pays for it.
class CardMimeData final : public QMimeData {
public:
    QString imageType;
    QString imageFile;     // read on request
    QByteArray imageBytes; // or held (stored content)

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
            if (!imageBytes.isEmpty())
                return imageBytes;
            auto opened = DurableFiles::openRegularFileForReading(imageFile);
            if (!opened.ok())
                return {};
            QFile file;
            if (!file.open(opened->get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
                return {};
            return file.read(PasteboardSnapshot::kMaxFormatBytes);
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
    QList<QUrl> urls;
    for (const auto& card : kept) {
        ids << card->id();
        if (isExistingFile(card->sourceFilePath()))
            urls << QUrl::fromLocalFile(*card->sourceFilePath());
    }
    data->setData(PasteboardSnapshot::cardRefsType, PasteboardSnapshot::encodeCardRefs(ids));
    if (!urls.isEmpty()) {
        data->setUrls(urls);
        QByteArray nautilus = "copy";
        for (const QUrl& url : urls)
            nautilus += '\n' + url.toEncoded();
        data->setData(QStringLiteral("x-special/gnome-copied-files"), nautilus);
    }
    if (kept.size() == 1) {
        const auto& card = kept.front();
        if (card->type() == CardType::text) {
            if (const auto text = card->stringContent())
                data->setText(*text);
        } else if (card->type() == CardType::image) {
            if (isExistingFile(card->sourceFilePath())) {
                QFile file(*card->sourceFilePath());
                if (file.open(QIODevice::ReadOnly)) {
                    data->imageType = imageMimeType(file.read(16));
                    data->imageFile = *card->sourceFilePath();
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
