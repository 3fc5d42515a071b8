/*
 * Turns one clipboard snapshot into cards by trying its representations in a fixed order and
 * stopping at the first that takes it. Control enters at addCardFromClipboard, which runs the
 * card, picture and file steps of addImageCardFromClipboard before it looks at text. A false from
 * a step means "not mine, try the next", so a step has to return true once it has inserted cards
 * or handed work on, or the same paste would be taken twice. Pictures are inserted here directly,
 * while card references, files and web addresses go to the cloning, importer and remote objects
 * held by reference.
 */
#include "import/ClipboardPaste.h"

#include "import/CanvasLayoutItems.h"
#include "import/CardCloning.h"
#include "import/FileImporter.h"
#include "import/RemoteImport.h"
#include "media/thumbnails/ThumbnailCache.h"
#include "models/QorCard.h"
#include "platform/archive/DurableFiles.h"
#include "platform/store/ModelContext.h"
#include "viewmodels/canvas/CanvasLayoutTools.h"
#include "viewmodels/placement/SidebarInsertionOrder.h"
#include "viewmodels/services/SoundEffects.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/boardfiles/PastedTextCard.h"

#include <QBuffer>
#include <QUrl>

#include <algorithm>

#include <sys/stat.h>

namespace quorvane {

namespace {

// Follows symbolic links, so a link to a file counts as a file; folders, devices and missing paths
// do not. The mode is read only after stat succeeded, because a failed call leaves nothing useful
// in info.
bool isRegularFile(const QString& path)
{
    struct stat info {};
    return ::stat(DurableFiles::native(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

ClipboardPaste::ClipboardPaste(QuorvaneViewModel& board, CardCloning& cloning, FileImporter& importer,
                               RemoteImport& remote, SoundEffectsService* sounds, CanvasLayoutTools* layoutTools)
    : m_board(board)
    , m_cloning(cloning)
    , m_importer(importer)
    , m_remote(remote)
    , m_sounds(sounds)
    , m_layoutTools(layoutTools)
{
}

// Handles the two formats that can carry several pictures: a canvas layout, whose items have their
// own size and place, and a plain list of images. The layout is tried first because it holds more;
// the list is decoded only when the layout gave no items. Returns false without inserting anything
// when neither yields a picture.
bool ClipboardPaste::pastePictures(const PasteboardSnapshot& snapshot, std::optional<QPointF> atCanvasPoint)
{
    struct Placed {
        QByteArray data;
        QSizeF size;
        QPointF topLeft;
    };
    std::vector<Placed> placed;
    // Set once a layout was decoded; from then on the stored places count, so the centring of a
    // single picture and the search for a free spot are both left out.
    bool layout = false;
    if (snapshot.has(PasteboardSnapshot::canvasLayoutType)) {
        if (const auto decoded = CanvasLayoutItems::decodeCanvasLayout(snapshot.bytes(PasteboardSnapshot::canvasLayoutType))) {
            layout = true;
            // Stored places are shifted by the paste point: an item at (10, 20) pasted at (100,
            // 50) lands at (110, 70). Without a point the shift is zero and the stored coordinates
            // are used as they are.
            const QPointF offset = atCanvasPoint.value_or(QPointF());
            for (const auto& entry : decoded->items)
                placed.push_back({entry.data, QSizeF(entry.w, entry.h), QPointF(entry.x, entry.y) + offset});
        }
    }
    if (placed.empty() && snapshot.has(PasteboardSnapshot::imagesType)) {
        for (const QByteArray& data : CanvasLayoutItems::decodeImages(snapshot.bytes(PasteboardSnapshot::imagesType)))
            placed.push_back({data, QSizeF(CanvasLayoutItems::pictureSize(data)), atCanvasPoint.value_or(QPointF())});
    }
    if (placed.empty())
        return false;

    QuorvaneViewModel::CardList cards;
    for (const Placed& picture : placed) {
        // The picture's own bytes, as received: no re-encoding.
        auto card = QorCard::create(CardType::image, picture.data);
        card->setIsAnimatedImage(ThumbnailCache::isAnimatedImageData(picture.data));
        card->setWidth(picture.size.width());
        card->setHeight(picture.size.height());
        card->setOriginalWidth(picture.size.width());
        card->setOriginalHeight(picture.size.height());
        card->setPositionX(picture.topLeft.x());
        card->setPositionY(picture.topLeft.y());
        cards.push_back(card);
    }
    // Stamped before insertion, against the cards the board already has in its cache, so that the
    // new cards get their sidebar order as one group.
    SidebarInsertionOrder::stampAsOneBatch(cards, m_board.allCardsCache());
    if (!layout && cards.size() == 1) {
        // One picture: centred on the point, or left at the origin.
        auto& card = cards.front();
        // The position is the card's top left corner, hence the half sizes: a picture 300 wide
        // pasted at x 500 starts at x 350.
        if (atCanvasPoint) {
            card->setPositionX(atCanvasPoint->x() - card->width() / 2);
            card->setPositionY(atCanvasPoint->y() - card->height() / 2);
        }
        m_board.saveCards(cards, SoundEffect::clipboardPaste, QStringLiteral("clipboard"), false);
        m_board.generateTextPreviewsIfNeeded(cards);
        return true;
    }
    // Several cards, or any layout, are inserted by hand below instead of through saveCards. With
    // no store open nothing has been inserted yet, so false lets the caller go on to the next
    // format.
    ModelContext* context = m_board.modelContext();
    if (!context)
        return false;
    // The identifiers are collected during insertion because the arranging step at the end takes
    // them as a set beside the cards.
    QSet<QUuid> ids;
    for (const auto& card : cards) {
        m_board.prepareCardForInsertion(*card);
        context->insert(card);
        m_board.localThumbnailCardIDs().insert(card->id());
        ids.insert(card->id());
    }
    // Pictures from a plain list all start at the origin here and would lie on top of each other.
    // They are moved to free places before saveChanges, so that the save already covers the final
    // positions.
    if (!layout && !atCanvasPoint)
        m_board.placeSidebarInsertedCardsAvoidingCanvasOverlap(cards, true);
    m_board.saveChanges();
    m_board.refreshAllCards(false);
    if (m_sounds)
        m_sounds->play(SoundEffect::clipboardPaste);
    // Pictures from a list pasted at a point all share that point as their corner, so the layout
    // tools spread them out. This runs last, on cards that are already inserted and saved, and is
    // left out when no layout tools were given.
    if (atCanvasPoint && cards.size() > 1 && m_layoutTools)
        m_layoutTools->arrange(cards, ids, CanvasArrange::Mode::pack, CanvasArrange::Direction::ascending, &m_board);
    return true;
}

bool ClipboardPaste::addImageCardFromClipboard(const PasteboardSnapshot& snapshot, std::optional<QPointF> atCanvasPoint)
{
    // References that cannot be decoded are treated like an empty list. When no clone is started,
    // for instance because the referenced cards are gone, the other formats in the snapshot still
    // get their turn.
    if (snapshot.has(PasteboardSnapshot::cardRefsType)) {
        const auto ids = PasteboardSnapshot::decodeCardRefs(snapshot.bytes(PasteboardSnapshot::cardRefsType));
        if (m_cloning.cloneCardsFromInternalRefs(ids.value_or(QList<QUuid>{}), atCanvasPoint))
            return true;
    }

    if (pastePictures(snapshot, atCanvasPoint))
        return true;

    // Files: local ones only; a web address in the list is not a file. Every
    // one goes to the import, which takes it as a drop or the add-files
    // dialog would and names the ones it cannot take (a missing file, a
    // folder), as a drop does. A list that names no readable file at all
    // gives way to picture data beside it: the same picture, as another
    // program offers it.
    const QStringList paths = snapshot.localFilePaths();
    if (paths.isEmpty())
        return pasteImageData(snapshot, atCanvasPoint);
    // The order of the two tests matters: picture data is tried only when not one path is a
    // regular file, so a single readable file keeps the whole list with the importer.
    if (std::none_of(paths.begin(), paths.end(), isRegularFile) && pasteImageData(snapshot, atCanvasPoint))
        return true;
    // On the canvas the import is one undo step of its own.
    m_importer.addCardsFromPaths(paths, atCanvasPoint, atCanvasPoint.has_value(), SoundEffect::clipboardPaste,
                                 QStringLiteral("clipboard"));
    return true;
}

// Makes one card from single-image data. The first offered type whose picture size can be
// determined wins and its bytes are kept unchanged; a type that is offered but unreadable is
// passed over for the next.
bool ClipboardPaste::pasteImageData(const PasteboardSnapshot& snapshot, std::optional<QPointF> atCanvasPoint)
{
    QByteArray bytes;
    QSize size;
    for (const QString& type : PasteboardSnapshot::imageTypes()) {
        if (!snapshot.has(type))
            continue;
        const QByteArray candidate = snapshot.bytes(type);
        const QSize candidateSize = CanvasLayoutItems::pictureSize(candidate);
        if (candidateSize.isValid()) {
            bytes = candidate;
            size = candidateSize;
            break;
        }
    }
    // Fallback for an image that exists only as an object in this process: it has no encoded
    // bytes, so it is written as PNG. A failed save may leave partial output behind, which is
    // cleared so that the check below sees no picture.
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
        // Dividing by 2.0 keeps the half pixel that integer division would drop: a width of 301 at
        // x 500 gives 349.5, not 350.
        card->setPositionX(atCanvasPoint->x() - size.width() / 2.0);
        card->setPositionY(atCanvasPoint->y() - size.height() / 2.0);
    } else {
        m_board.placeSidebarInsertedCardsAvoidingCanvasOverlap({card}, false);
    }
    SidebarInsertionOrder::stampAsOneBatch({card}, m_board.allCardsCache());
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
    // Trimming serves the address test only, so a copied address with a trailing line break is
    // still recognised. Strict parsing rejects spaces, so an address followed by more words stays
    // text.
    const QString trimmed = text->trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
        m_remote.handlePastedRemoteURL(url, trimmed, atCanvasPoint);
        return true;
    }
    // The untrimmed text is passed on, which keeps leading indentation and closing line breaks in
    // the card.
    PastedTextCard::create(m_board, *text, atCanvasPoint);
    return true;
}

} // namespace quorvane
