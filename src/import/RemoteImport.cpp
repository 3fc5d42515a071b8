/*
 * Turns a pasted web address into a card on the board. handlePastedRemoteURL classifies the
 * address through a HEAD and up to two GETs, then creates an image card from the download, has the
 * page captured as a picture first, or falls back to a text card. createRemoteImageCard splits its
 * work in two: one function measures and stores the bytes, a second builds and saves the card from
 * the StoredImage it gets. The board generation is read at the start and compared after each
 * asynchronous step, so a late result does not land on another board; pasteFinished marks the end
 * of these paths.
 */
#include "import/RemoteImport.h"

#include "import/FileImportLoading.h"
#include "media/images/ImageDecoding.h"
#include "media/store/ManagedMediaStore.h"
#include "media/thumbnails/ThumbnailCache.h"
#include "media/web/WebPageCapture.h"
#include "models/CardMetadataSnapshot.h"
#include "models/QorCard.h"
#include "platform/Log.h"
#include "platform/files/AtomicFileWrite.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/NotificationNames.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/boardfiles/BoardWorker.h"
#include "viewmodels/boardfiles/PastedTextCard.h"
#include "viewmodels/folders/ModalAlertRunner.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>

namespace quorvane {

namespace {

// Expects a type already normalised by RemoteFetcher, which is why an exact comparison is enough.
bool isPageType(const std::optional<QString>& type)
{
    return type && (*type == QLatin1String("text/html") || *type == QLatin1String("application/xhtml+xml"));
}

// The size an image's header declares; invalid when it is no image.
QSize declaredImageSize(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    // A PNG caught by this check yields no size at all; the second attempt further down is skipped
    // for it.
    if (!buffer.open(QIODevice::ReadOnly) || ImageDecoding::pngClaimsMissingBytes(buffer))
        return {};
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (size.isValid() && !size.isEmpty())
        return size;
    // Second attempt for data whose size QImageReader cannot tell.
    return ImageDecoding::imageSize(data);
}

// The address's last path component as one plain name: an encoded slash or
// a control character must not reach a file name made from it later.
QString lastComponent(const QUrl& url)
{
    // Split before decoding: an encoded slash belongs to the name.
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toUtf8();
    // "/a/b%2Fc.png" is cut to "b%2Fc.png", decoded to "b/c.png" and returned as "b_c.png". A path
    // ending in a slash gives an empty name.
    QString name = QUrl::fromPercentEncoding(encoded.mid(encoded.lastIndexOf('/') + 1));
    for (QChar& ch : name) {
        if (ch == u'/' || ch == u'\\' || ch.category() == QChar::Other_Control)
            ch = u'_';
    }
    return name;
}

// An extension from the address only when it is short and plain: it becomes
// part of a file name in the media folder.
QString addressExtension(const QUrl& url)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,8}$"));
    const QString extension = QFileInfo(lastComponent(url)).suffix().toLower();
    // "photo.JPG" gives "jpg"; a suffix with other characters or more than eight of them gives an
    // empty string, and the caller moves on to the magic bytes.
    return plain.match(extension).hasMatch() ? extension : QString();
}

// What the storing step hands to the card-building step. An unset filePath means the card must
// carry the bytes itself; decodable false means no card is made.
struct StoredImage {
    QSize size;
    bool animated = false;
    std::optional<QString> filePath;
    bool decodable = false;
};

} // namespace

// board and alerts are kept as references and must outlive this object. boardGeneration has to
// return a different number once the board is replaced, because every check for a stale result
// compares its values.
RemoteImport::RemoteImport(QuorvaneViewModel& board, ModalAlertRunner& alerts, std::function<quint64()> boardGeneration,
                           std::function<QString()> mediaFolder, PageCapture capture, Scheduler* scheduler,
                           QObject* parent)
    : QObject(parent)
    , m_board(board)
    , m_alerts(alerts)
    , m_generation(std::move(boardGeneration))
    , m_mediaFolder(std::move(mediaFolder))
    , m_capture(std::move(capture))
    , m_fetcher(scheduler)
{
    // Without a capture function of its own, the object uses WebPageCapture. Each capture is a
    // separate heap object that is released with deleteLater from its own callback, since it may
    // still be running code at that moment.
    if (!m_capture) {
        m_capture = [](const QUrl& url, std::function<void(std::optional<ImagePayload>)> done) {
            auto* capture = new WebPageCapture(url);
            capture->capture([capture, done](const std::optional<WebCapturePayload>& payload) {
                capture->deleteLater();
                if (!payload)
                    return done(std::nullopt);
                done(ImagePayload{payload->data, payload->mimeType});
            });
        };
    }
}

QString RemoteImport::preferredImageExtension(const QUrl& url, const std::optional<QString>& contentType,
                                              const QByteArray& data)
{
    // A fixed table: the system's MIME database answers "jpg" and "tif".
    static const QHash<QString, QString> byType{
        {QStringLiteral("image/jpeg"), QStringLiteral("jpeg")}, {QStringLiteral("image/png"), QStringLiteral("png")},
        {QStringLiteral("image/gif"), QStringLiteral("gif")},   {QStringLiteral("image/webp"), QStringLiteral("webp")},
        {QStringLiteral("image/tiff"), QStringLiteral("tiff")}, {QStringLiteral("image/bmp"), QStringLiteral("bmp")},
        {QStringLiteral("image/svg+xml"), QStringLiteral("svg")}, {QStringLiteral("image/heic"), QStringLiteral("heic")},
        {QStringLiteral("image/heif"), QStringLiteral("heif")}, {QStringLiteral("image/avif"), QStringLiteral("avif")},
        {QStringLiteral("image/x-icon"), QStringLiteral("ico")},
        {QStringLiteral("image/vnd.microsoft.icon"), QStringLiteral("ico")},
        {QStringLiteral("text/html"), QStringLiteral("html")}};
    if (contentType) {
        // The declared type beats the address: "photo.png" served as image/jpeg is stored with
        // "jpeg". An unlisted type falls through to the address.
        if (const auto found = byType.constFind(*contentType); found != byType.constEnd())
            return found.value();
    }
    if (const QString fromAddress = addressExtension(url); !fromAddress.isEmpty())
        return fromAddress;
    if (data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WEBP")
        return QStringLiteral("webp");
    if (data.startsWith("GIF8"))
        return QStringLiteral("gif");
    if (data.startsWith("\xff\xd8\xff"))
        return QStringLiteral("jpg");
    if (data.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("png");
    return QStringLiteral("img");
}

// Builds the name shown for the card, with the opposite preference to preferredImageExtension: a
// suffix in the address wins. "photo.png" served as image/jpeg keeps its name here although the
// stored file ends in "jpeg", while "photo" becomes "photo.jpeg" and an empty name
// "remote-image.jpeg".
QString RemoteImport::remoteFilename(const QUrl& url, const std::optional<QString>& contentType, const QByteArray& data)
{
    const QFileInfo info(lastComponent(url));
    // Keeps everything before the last dot, so "a.b.png" splits into "a.b" and "png".
    QString base = info.completeBaseName().trimmed();
    if (base.isEmpty())
        base = QStringLiteral("remote-image");
    QString extension = info.suffix().trimmed();
    if (extension.isEmpty())
        extension = preferredImageExtension(url, contentType, data);
    return extension.isEmpty() ? base : base + QLatin1Char('.') + extension;
}

// Calls done with one classification, unless this object is destroyed first. Each request is a
// fetch of its own with its own deadline, so with the default limits three in a row can take up to
// 180 seconds.
void RemoteImport::resolveRemotePasteContent(const QUrl& url, std::function<void(Classification)> done)
{
    QPointer<RemoteImport> guard(this);
    m_fetcher.fetch(url, RemoteFetcher::Method::head, [this, guard, url, done](RemoteFetcher::Response head) {
        if (!guard)
            return;
        // Many servers refuse HEAD, so a failed one only leaves the type unknown and the GET
        // decides.
        const auto type = head.ok ? head.contentType : std::nullopt;
        if (type && type->startsWith(QLatin1String("image/"))) {
            m_fetcher.fetch(url, RemoteFetcher::Method::get, [this, guard, url, done](RemoteFetcher::Response get) {
                if (!guard)
                    return;
                // Both tests are needed, because startsLikeImage accepts some plain text and XML
                // that has no image size.
                if (get.ok && get.isImage && declaredImageSize(get.body).isValid())
                    return done({Kind::image, {get.body, get.contentType}});
                // The server called it an image but the bytes did not bear that out, or the GET
                // failed; a fresh GET judges the address without that assumption.
                getAndClassify(url, done);
            });
            return;
        }
        // No GET is needed for a page, because the capture loads the address itself.
        if (isPageType(type))
            return done({Kind::webPage, {}});
        getAndClassify(url, done);
    });
}

// Decides from the body and its type alone. The image test comes before the page test, so a real
// image wins even when it is served as text/html. A failed request counts as unsupported.
void RemoteImport::getAndClassify(const QUrl& url, std::function<void(Classification)> done)
{
    m_fetcher.fetch(url, RemoteFetcher::Method::get, [done](RemoteFetcher::Response get) {
        if (!get.ok)
            return done({Kind::unsupported, {}});
        if (get.isImage && declaredImageSize(get.body).isValid())
            return done({Kind::image, {get.body, get.contentType}});
        if (isPageType(get.contentType) || get.looksLikeHTML)
            return done({Kind::webPage, {}});
        done({Kind::unsupported, {}});
    });
}

void RemoteImport::handlePastedRemoteURL(const QUrl& url, const QString& originalText,
                                         std::optional<QPointF> atCanvasPoint)
{
    // Read before the first request, so a board replaced at any time during the network work is
    // noticed.
    const quint64 generation = m_generation();
    resolveRemotePasteContent(url, [this, url, originalText, atCanvasPoint, generation](Classification result) {
        if (generation != m_generation()) {
            emit pasteFinished();
            return;
        }
        switch (result.kind) {
        case Kind::image:
            createRemoteImageCard(result.payload, url, atCanvasPoint, std::nullopt);
            return;
        case Kind::webPage: {
            m_board.beginFileImportProgress(1);
            m_board.setImportProgress(0.25);
            m_board.setImportStatusLabel(QStringLiteral("Capturing webpage..."));
            QPointer<RemoteImport> guard(this);
            m_capture(url, [guard, url, atCanvasPoint, generation](std::optional<ImagePayload> payload) {
                if (!guard)
                    return;
                // Progress is closed before the checks below, so that a replaced board or a failed
                // capture does not leave it open.
                guard->m_board.setImportProgress(1.0);
                guard->m_board.setImportStatusLabel(QStringLiteral("Done"));
                guard->m_board.endFileImportProgress();
                if (generation != guard->m_generation()) {
                    emit guard->pasteFinished();
                    return;
                }
                if (!payload) {
                    AlertDescription alert;
                    alert.style = AlertDescription::Style::warning;
                    alert.messageText = QStringLiteral("Failed to Capture Webpage");
                    alert.informativeText = QStringLiteral("Quorvane could not capture \"%1\" as an image.")
                                                .arg(url.toString(QUrl::FullyEncoded));
                    alert.buttons = {QStringLiteral("OK")};
                    (void)guard->m_alerts.presentModalAlert(alert);
                    emit guard->pasteFinished();
                    return;
                }
                // The address is passed twice: as the source of the image, and as the page that
                // was captured. Downloaded images leave the second one empty.
                guard->createRemoteImageCard(*payload, url, atCanvasPoint, url);
            });
            return;
        }
        case Kind::unsupported:
            // Network failures end here too, so the user's pasted text is kept as a card.
            PastedTextCard::create(m_board, originalText, atCanvasPoint);
            emit pasteFinished();
            return;
        }
    });
}

void RemoteImport::createRemoteImageCard(const ImagePayload& payload, const QUrl& source,
                                         std::optional<QPointF> atCanvasPoint, std::optional<QUrl> capturedPage)
{
    const quint64 generation = m_generation();
    const QString mediaFolder = m_mediaFolder();
    // Chosen up front because the media file is named after it and the card takes the same id
    // later.
    const QUuid id = QUuid::createUuid();
    const QString extension = preferredImageExtension(source, payload.contentType, payload.data);
    // The first function works only on copies and touches no member, so it can run apart from this
    // object. All use of the board is left to the second one.
    BoardWorker::run<StoredImage>(
        this,
        [payload, mediaFolder, id, extension]() {
            StoredImage stored;
            stored.size = declaredImageSize(payload.data);
            if (stored.size.isValid()) {
                stored.decodable = true;
                stored.animated = ThumbnailCache::isAnimatedImageData(payload.data);
                const auto folder = FolderPath::from(mediaFolder);
                const QString name = ManagedMediaStore::fileName(id, extension.trimmed());
                // If any of these steps fails, filePath stays unset and the image is kept inside
                // the card instead of being lost.
                if (folder && QDir().mkpath(mediaFolder) && ManagedMediaStore::isSafeExtension(extension)
                    && AtomicFileWrite::writeFile(*folder, name, payload.data, AtomicFileWrite::Sync::noSync).ok()) {
                    stored.filePath = folder->filePath(name);
                    // The card is saved at once: the file and its name must
                    // be on the disk first.
                    FileImportLoading::flushMediaFolder(mediaFolder);
                }
                return stored;
            }
            // No header size: a full decode decides, and the bytes stay in the card.
            const QImage image = ImageDecoding::decode(payload.data);
            if (!image.isNull()) {
                stored.decodable = true;
                stored.size = image.size();
                stored.animated = ThumbnailCache::isAnimatedImageData(payload.data);
            }
            return stored;
        },
        [this, payload, source, atCanvasPoint, capturedPage, generation, id](StoredImage stored) {
            // The board changed while the file was being written. No card will refer to the file,
            // so it is removed again.
            if (generation != m_generation()) {
                if (stored.filePath)
                    QFile::remove(*stored.filePath);
                emit pasteFinished();
                return;
            }
            // The paste ends without a card or an alert; only the signal tells.
            if (!stored.decodable) {
                emit pasteFinished();
                return;
            }
            // The bytes live in one place: in the media file when it was written, otherwise in the
            // card.
            auto card = QorCard::create(CardType::image, stored.filePath ? QByteArray() : payload.data);
            card->setId(id);
            card->setSourceFilePath(stored.filePath);
            const QString fileName = remoteFilename(source, payload.contentType, payload.data);
            card->setSourceFileName(fileName);
            card->setSourceURLString(source.toString(QUrl::FullyEncoded));
            if (capturedPage)
                card->setCapturedPageURLString(capturedPage->toString(QUrl::FullyEncoded));
            card->setWidth(stored.size.width());
            card->setHeight(stored.size.height());
            card->setOriginalWidth(stored.size.width());
            card->setOriginalHeight(stored.size.height());
            card->setIsAnimatedImage(stored.animated);
            const QString trimmed = fileName.trimmed();
            // "photo.jpeg" is recorded with the type "JPEG", the size in pixels and the byte count
            // of the payload.
            card->applyMetadataSnapshot(CardMetadataSnapshot::fromValues(
                trimmed, QFileInfo(trimmed).suffix().toUpper(), QSizeF(stored.size), payload.data.size(), std::nullopt,
                std::nullopt));
            if (atCanvasPoint) {
                // The point becomes the centre of the card: an 800 by 600 image dropped at (1000,
                // 500) gets its position at (600, 200).
                card->setPositionX(atCanvasPoint->x() - stored.size.width() / 2.0);
                card->setPositionY(atCanvasPoint->y() - stored.size.height() / 2.0);
            } else {
                m_board.placeSidebarInsertedCardsAvoidingCanvasOverlap({card}, false);
            }
            // The position is set before this call, so the saved card already has its place. The
            // last argument tells whether a media file backs it.
            m_board.saveCards({card}, SoundEffect::clipboardPaste, QStringLiteral("url"), stored.filePath.has_value());
            if (atCanvasPoint)
                m_board.notifications().postObject(NotificationNames::selectCanvasCards,
                                                   QVariant::fromValue(QList<QUuid>{card->id()}));
            emit pasteFinished();
        });
}

} // namespace quorvane
