#include "import/ClipboardPaste.h"

#include "import/CardCloning.h"
#include "import/FileImportLoading.h"
#include "import/FileImporter.h"
#include "import/RemoteImport.h"
#include "media/images/ImageDecoding.h"
#include "media/thumbnails/ThumbnailCache.h"
#include "models/QorCard.h"
#include "platform/archive/DurableFiles.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/boardfiles/PastedTextCard.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>

#include <sys/stat.h>

namespace quorvane {

namespace {

QSize pastedImageSize(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        size = ImageDecoding::imageSize(bytes);
    return size.isValid() && !size.isEmpty() ? size : QSize();
}

bool isRegularFile(const QString& path)
{
    struct stat info {};
    return ::stat(DurableFiles::native(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

ClipboardPaste::ClipboardPaste(QuorvaneViewModel& board, CardCloning& cloning, FileImporter& importer,
                               RemoteImport& remote)
    : m_board(board), m_cloning(cloning), m_importer(importer), m_remote(remote)
{
}

bool ClipboardPaste::addImageCardFromClipboard(const PasteboardSnapshot& snapshot, std::optional<QPointF> atCanvasPoint)
{
    if (snapshot.has(PasteboardSnapshot::cardRefsType)) {
        const auto ids = PasteboardSnapshot::decodeCardRefs(snapshot.bytes(PasteboardSnapshot::cardRefsType));
        if (m_cloning.cloneCardsFromInternalRefs(ids.value_or(QList<QUuid>{}), atCanvasPoint))
            return true;
    }

    // Files: local ones only; a web address in the list is not a file.
    QStringList media;
    for (const QString& path : snapshot.localFilePaths()) {
        const QString extension = QFileInfo(path).suffix().toLower();
        if (FileImportLoading::supportedImageFileExtensions().contains(extension)
            || FileImportLoading::supportedVideoFileExtensions().contains(extension))
            media << path;
    }
    QStringList readable;
    for (const QString& path : media) {
        if (isRegularFile(path))
            readable << path;
    }
    if (!readable.isEmpty()) {
        m_importer.addCardsFromPaths(readable, atCanvasPoint, false, SoundEffect::clipboardPaste,
                                     QStringLiteral("clipboard"));
        return true;
    }
    return pasteImageData(snapshot, atCanvasPoint);
}

bool ClipboardPaste::pasteImageData(const PasteboardSnapshot& snapshot, std::optional<QPointF> atCanvasPoint)
{
    QByteArray bytes;
    QSize size;
    for (const QString& type : PasteboardSnapshot::imageTypes()) {
        if (!snapshot.has(type))
            continue;
        const QByteArray candidate = snapshot.bytes(type);
        const QSize candidateSize = pastedImageSize(candidate);
        if (candidateSize.isValid()) {
            bytes = candidate;
            size = candidateSize;
            break;
        }
    }
    if (bytes.isEmpty() && !snapshot.inProcessImage().isNull()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (snapshot.inProcessImage().save(&buffer, "PNG"))
            size = snapshot.inProcessImage().size();
        else
            bytes.clear();
    }
    if (bytes.isEmpty())
        return false;

    auto card = QorCard::create(CardType::image, bytes);
    card->setIsAnimatedImage(ThumbnailCache::isAnimatedImageData(bytes));
    card->setWidth(size.width());
    card->setHeight(size.height());
    card->setOriginalWidth(size.width());
    card->setOriginalHeight(size.height());
    if (atCanvasPoint) {
        card->setPositionX(atCanvasPoint->x() - size.width() / 2.0);
        card->setPositionY(atCanvasPoint->y() - size.height() / 2.0);
    } else {
        m_board.placeSidebarInsertedCardsAvoidingCanvasOverlap({card}, false);
    }
    m_board.saveCards({card}, SoundEffect::clipboardPaste, QStringLiteral("clipboard"), false);
    m_board.generateTextPreviewsIfNeeded({card});
    return true;
}

bool ClipboardPaste::addCardFromClipboard(const PasteboardSnapshot& snapshot, std::optional<QPointF> atCanvasPoint)
{
    if (addImageCardFromClipboard(snapshot, atCanvasPoint))
        return true;
    const auto text = snapshot.text();
    if (!text)
        return false;
    const QString trimmed = text->trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
        m_remote.handlePastedRemoteURL(url, trimmed, atCanvasPoint);
        return true;
    }
    PastedTextCard::create(m_board, *text, atCanvasPoint);
    return true;
}

} // namespace quorvane
