/*
 * Turns drag and drop events on the grid's viewport into card reorders, board openings or imports.
 * The event filter settles at drag enter whether the drag is one of the board's own cards, and the
 * move, leave and drop steps reuse that answer. Own cards only change the displayed order until
 * the drop stores it. Other payloads move a placeholder card, which a drop hands over to a shared
 * import that converts its items one after another and saves the resulting cards together. A
 * generation counter, raised on enter, on drop and on a leave that counts, cancels reorders still
 * queued from before.
 */
#include "views/grid/SidebarGridDropTarget.h"

#include "import/DropIntake.h"
#include "import/PasteboardSnapshot.h"
#include "models/QorCard.h"
#include "platform/system/SoundEffects.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/grid/SidebarGridView.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace quorvane {

namespace {

using DropCardPtr = std::shared_ptr<QorCard>;
using DropCardList = std::vector<DropCardPtr>;

// The placeholder flag is what keeps this card out of stored orders: both the drop of an own card
// and the end of an import skip cards that carry it. It has no image data, so the size is set by
// hand, giving a 160 by 100 shape.
DropCardPtr makeDropPlaceholder()
{
    auto card = QorCard::create(CardType::image, QByteArray());
    card->setWidth(160);
    card->setHeight(100);
    card->setIsPlaceholder(true);
    return card;
}

// Compares pointers, not identifiers, and a null card has no position, so callers can pass an
// import's loading card without checking that there is one.
std::optional<size_t> positionIn(const DropCardList& cards, const DropCardPtr& card)
{
    if (!card)
        return std::nullopt;
    const auto it = std::find(cards.begin(), cards.end(), card);
    return it == cards.end() ? std::nullopt : std::optional<size_t>(size_t(it - cards.begin()));
}

// One drop's import, alive while its items convert; it outlives the grid
// if need be, so that no made card is lost with it.
struct GridImport {
    // Grid and board may both be destroyed while items convert. These pointers then turn null, so
    // they are tested again at each use.
    QPointer<SidebarGridView> grid;
    QPointer<QuorvaneViewModel> board;
    SidebarGridDropTarget::CreateCards createCards;
    SoundEffectsService* sounds = nullptr;
    // Shared with the drop target, so that the count can still be lowered after the target is
    // gone.
    std::shared_ptr<int> inFlight;
    std::vector<PasteboardSnapshot> items;
    DropCardPtr loading; // the loading card the new cards replace; none: they go last
    DropCardList made;
    // Index of the item being converted, and so also the number of items done; equal to the size
    // of items when the import is complete.
    size_t next = 0;

    // Converts one item and calls itself from the callback, so cards are collected in item order.
    // The callback holds the shared pointer, which is what keeps the import alive between items.
    // It must come exactly once per item: without it the import never finishes.
    static void run(const std::shared_ptr<GridImport>& import)
    {
        if (import->next == import->items.size()) {
            finish(*import);
            return;
        }
        const PasteboardSnapshot& item = import->items[import->next];
        import->createCards(item, [import](SidebarGridDropTarget::Cards cards) {
            // An item may yield several cards, none or null ones. Nulls are dropped here, so the
            // list of made cards can be used without checks, and the item counts as done either
            // way.
            for (auto& card : cards) {
                if (card)
                    import->made.push_back(std::move(card));
            }
            ++import->next;
            const int total = int(import->items.size());
            if (import->board)
                import->board->updateFileImportProgress(int(import->next), total);
            // The loading card shows its count only while the grid still displays it; the import
            // goes on regardless.
            if (import->grid && positionIn(import->grid->displayCards(), import->loading)) {
                import->loading->setLoadedItems(qint64(import->next));
                import->grid->viewport()->update();
            }
            run(import);
        });
    }

    // Puts the made cards where the loading card stands. With A, loading, B displayed and x, y
    // made, the stored order becomes A, x, y, B. If nothing was made, no save and no sound happen,
    // but the loading card and the progress are still cleared.
    static void finish(GridImport& import)
    {
        const bool gridHoldsLoading = import.grid && import.loading && import.grid->placeholder() == import.loading;
        if (import.board && !import.made.empty()) {
            // Placeholders of other drags are not cards of the board.
            DropCardList ordered;
            // Without a grid the board's own list gives the order. It is copied, so the save below
            // cannot change it during the loop.
            const DropCardList shown = import.grid ? import.grid->displayCards() : import.board->sidebarCards();
            bool placed = false;
            for (const DropCardPtr& card : shown) {
                if (card == import.loading) {
                    ordered.insert(ordered.end(), import.made.begin(), import.made.end());
                    placed = true;
                } else if (!card->isPlaceholder()) {
                    ordered.push_back(card);
                }
            }
            // The loading card went meanwhile: the cards still join the board, last.
            if (!placed)
                ordered.insert(ordered.end(), import.made.begin(), import.made.end());
            import.board->saveSidebarCards(import.made, ordered, std::nullopt, QStringLiteral("drag"));
            if (import.sounds)
                import.sounds->play(SoundEffect::clipboardPaste);
        }
        // Only this import's own loading card is removed; a placeholder that another drag has put
        // in the slot since stays.
        if (gridHoldsLoading)
            import.grid->setPlaceholder(nullptr, std::nullopt);
        // The progress ends on a later turn, after every change above.
        if (QuorvaneViewModel* board = import.board) {
            QPointer<QuorvaneViewModel> guard(board);
            std::shared_ptr<int> inFlight = import.inFlight;
            QTimer::singleShot(0, board, [guard, inFlight] {
                --*inFlight;
                if (guard)
                    guard->endFileImportProgress();
            });
        } else {
            --*import.inFlight;
        }
    }
};

} // namespace

// The grid is the QObject parent and deletes this object, which is why a plain reference to it is
// enough. The board must outlive the events handled here. The filter goes on the viewport because
// that is the widget receiving the drag events.
SidebarGridDropTarget::SidebarGridDropTarget(SidebarGridView& grid, QuorvaneViewModel& board, Host host)
    : QObject(&grid), m_grid(grid), m_board(board), m_host(std::move(host))
{
    grid.viewport()->setAcceptDrops(true);
    grid.viewport()->installEventFilter(this);
}

SidebarGridDropTarget::~SidebarGridDropTarget() = default;

bool SidebarGridDropTarget::accepts(const QMimeData& data)
{
    if (data.hasUrls() || data.hasImage() || data.hasText())
        return true;
    // Some sources offer only raw picture or video data under its MIME name, which the three
    // checks above do not report.
    const QStringList formats = data.formats();
    return std::any_of(formats.begin(), formats.end(), [](const QString& format) {
        return format.startsWith(QLatin1String("image/")) || format.startsWith(QLatin1String("video/"));
    });
}

std::optional<QString> SidebarGridDropTarget::droppedBoardFile(const QMimeData& data)
{
    // A web address ending in ".qor" must never replace the board.
    for (const QUrl& url : data.urls()) {
        // A file URL can name another machine as its host. Only an empty host or localhost counts
        // as local here.
        if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
            continue;
        const QString path = url.toLocalFile();
        if (path.endsWith(QLatin1String(".qor"), Qt::CaseInsensitive))
            return path;
    }
    return std::nullopt;
}

// The pointer has to be well into the target cell before the cards swap, which keeps them from
// flipping back and forth at the border. Moving from 1 to 2, a coordinate of 50 does nothing and
// 100 passes; from 2 to 1, 50 passes and 100 does not. Exactly 80 passes in neither direction.
bool SidebarGridDropTarget::reorderPasses(int from, int to, double coordinate)
{
    if (from > to)
        return coordinate < reorderThreshold;
    if (from < to)
        return coordinate > reorderThreshold;
    return false;
}

bool SidebarGridDropTarget::isDockCollapsed() const
{
    // An unset host callback counts as a dock that is not collapsed.
    return m_host.isDockCollapsed && m_host.isDockCollapsed();
}

std::optional<int> SidebarGridDropTarget::indexAt(QPoint point) const
{
    // The layout works in content coordinates, so the scroll offset is added to the viewport
    // point. The upper bound is checked against the displayed cards because callers use the result
    // to index that list.
    const int index = m_grid.layoutModel().indexAt(QPointF(point) + QPointF(m_grid.scrollOffset()));
    if (index < 0 || index >= int(m_grid.displayCards().size()))
        return std::nullopt;
    return index;
}

bool SidebarGridDropTarget::dragEntered(const QMimeData& data, QPoint point, bool internal)
{
    // Raised before anything else, so a reorder queued by an earlier drag finds a different number
    // and gives up.
    ++m_dragGeneration;
    m_dragIsInternal = internal;
    if (internal)
        return m_board.isManualSidebarSortActive();
    // Looked for before the general check, because a board file is also a URL that would pass as
    // an import. It gets the overlay and no placeholder card.
    const std::optional<QString> boardFile = droppedBoardFile(data);
    if (!boardFile && !accepts(data))
        return false;
    if (boardFile) {
        if (m_host.setQorDropTarget)
            m_host.setQorDropTarget(true);
        if (isDockCollapsed() && m_host.setDockDragHover)
            m_host.setDockDragHover(true);
        return true;
    }
    if (isDockCollapsed() && m_host.setDockDragHover)
        m_host.setDockDragHover(true);
    // One slot per grid: a loading card already there keeps it, and the
    // cards of this drop will join at the end.
    if (!m_grid.placeholder())
        m_grid.setPlaceholder(makeDropPlaceholder(), m_grid.placeholderIndexAt(point));
    return true;
}

bool SidebarGridDropTarget::dragMoved(QPoint point, bool internal)
{
    if (internal && !m_board.isManualSidebarSortActive())
        return false;
    if (!internal) {
        // The placeholder stands wherever the pointer is, over a tile or
        // between two: where it shows is where the drop lands.
        const DropCardPtr slot = m_grid.placeholder();
        // A loading card belongs to a running import and stays put. The drag is still accepted,
        // since its drop can start another import.
        if (!slot || slot->isLoading())
            return true;
        const int to = m_grid.placeholderIndexAt(point);
        const std::optional<size_t> from = positionIn(m_grid.displayCards(), slot);
        // Many move events arrive over the same place; the list is touched only when the index
        // really changes.
        if (from && to != int(*from))
            m_grid.moveDisplayedCard(int(*from), to);
        return true;
    }
    const std::optional<QUuid> moving = m_board.draggingCardID();
    if (!moving)
        return true;
    const DropCardList& cards = m_grid.displayCards();
    const std::optional<int> to = indexAt(point);
    const auto found = std::find_if(cards.begin(), cards.end(), [&](const DropCardPtr& card) { return card->id() == *moving; });
    // Over a gap, or with a card this grid does not display, nothing moves, yet the drag stays
    // accepted so that it can go on to another tile.
    if (!to || found == cards.end())
        return true;
    const int from = int(found - cards.begin());
    if (from == *to)
        return true;
    const QRectF cell = m_grid.cardRect(cards[size_t(*to)]->id());
    // Distance into the target cell along the direction in which the layout runs. With a cell
    // starting at 300 and the pointer at 390 it is 90, enough to move toward the end.
    const double coordinate = m_grid.layoutModel().isHorizontal() ? point.x() - cell.left() : point.y() - cell.top();
    if (!reorderPasses(from, *to, coordinate))
        return true;
    // Never inside the drag callback: on the next turn, if still valid.
    QPointer<SidebarGridDropTarget> self(this);
    const quint64 generation = m_dragGeneration;
    const QUuid id = *moving;
    const int target = *to;
    QTimer::singleShot(0, this, [self, generation, id, from, target] {
        if (!self || self->m_dragGeneration != generation)
            return;
        const DropCardList& now = self->m_grid.displayCards();
        // The list may have changed since the move was queued, so both indexes and the card at the
        // old place are checked again. When two moves of the same card from 2 to 5 are queued, the
        // first one carries it away and the second finds another card at 2 and stops.
        if (from >= int(now.size()) || target >= int(now.size()) || now[size_t(from)]->id() != id)
            return;
        self->m_grid.moveDisplayedCard(from, target);
    });
    return true;
}

// Removes a placeholder that merely follows the pointer. A loading one is left for the import that
// will replace it.
void SidebarGridDropTarget::removeHoverPlaceholder()
{
    if (const DropCardPtr& slot = m_grid.placeholder(); slot && !slot->isLoading())
        m_grid.setPlaceholder(nullptr, std::nullopt);
}

void SidebarGridDropTarget::dragLeft(bool internal)
{
    // A collapsed dock hides under the pointer while revealing: an exit
    // that close to its window is no exit.
    if (isDockCollapsed() && m_host.hasExternalDragPayload && m_host.hasExternalDragPayload() && m_host.mainWindowFrame) {
        const std::optional<QRect> frame = m_host.mainWindowFrame();
        const QPoint pointer = m_host.pointerPosition ? m_host.pointerPosition() : QCursor::pos();
        // With the frame's left edge at 100, a pointer at 92 still counts as inside. Returning
        // here leaves placeholder, overlay and generation as they were, so the drag continues
        // undisturbed.
        if (frame && frame->adjusted(-keepAliveMargin, -keepAliveMargin, keepAliveMargin, keepAliveMargin).contains(pointer))
            return;
    }
    ++m_dragGeneration;
    if (m_host.setQorDropTarget)
        m_host.setQorDropTarget(false);
    if (internal) {
        // A card taken elsewhere (or nowhere) leaves the stored order: show it
        // again rather than the order seen while it hovered here.
        if (!m_grid.placeholder())
            m_grid.restoreDisplayedCards();
        return;
    }
    // A running import keeps its card in the grid, and the dock hover is not released either.
    if (const DropCardPtr& slot = m_grid.placeholder(); slot && slot->isLoading())
        return;
    if (isDockCollapsed() && m_host.setDockDragHover)
        m_host.setDockDragHover(false);
    removeHoverPlaceholder();
}

bool SidebarGridDropTarget::dropped(const QMimeData& data, bool internal)
{
    ++m_dragGeneration;
    if (m_host.setQorDropTarget)
        m_host.setQorDropTarget(false);
    if (internal) {
        const bool manual = m_board.isManualSidebarSortActive();
        // Cleared whether or not the order can be stored, because the drag is over in both cases.
        m_board.setDraggingCardID(std::nullopt);
        if (!manual) {
            m_grid.restoreDisplayedCards();
            return false;
        }
        DropCardList order;
        // The moves during the drag have already arranged the displayed cards, so their order is
        // the result; placeholders are left out as they are not cards of the board.
        for (const DropCardPtr& card : m_grid.displayCards()) {
            if (!card->isPlaceholder())
                order.push_back(card);
        }
        m_board.updateCardOrder(order);
        return true;
    }
    if (const std::optional<QString> boardFile = droppedBoardFile(data)) {
        removeHoverPlaceholder();
        if (m_host.openBoardFile)
            m_host.openBoardFile(*boardFile);
        return true;
    }
    // Everything is read here, while the drop lasts.
    const PasteboardSnapshot snapshot = PasteboardSnapshot::take(data);
    const std::vector<DropIntake::Item> items = DropIntake::items(snapshot);
    // Nothing to import, or nobody to make cards: the placeholder goes and the drop is refused.
    if (items.empty() || !m_host.createCards) {
        removeHoverPlaceholder();
        return false;
    }
    auto import = std::make_shared<GridImport>();
    import->grid = &m_grid;
    import->board = &m_board;
    import->createCards = m_host.createCards;
    import->sounds = m_host.sounds;
    import->inFlight = m_importsInFlight;
    import->items = DropIntake::itemSnapshots(items);
    // The hover placeholder becomes the loading card only if it is displayed and no other import
    // has claimed it. Otherwise the import runs without one and its cards are added at the end.
    if (const DropCardPtr& slot = m_grid.placeholder();
        slot && !slot->isLoading() && positionIn(m_grid.displayCards(), slot)) {
        slot->setIsLoading(true);
        slot->setTotalItems(qint64(items.size()));
        slot->setLoadedItems(0);
        import->loading = slot;
        m_grid.viewport()->update();
    }
    // Count and progress start before the first item, because a callback that answers at once
    // could finish the whole import inside run.
    ++*m_importsInFlight;
    m_board.beginFileImportProgress(int(items.size()));
    GridImport::run(import);
    return true;
}

// The four drag events are consumed here, so the viewport's own handling never sees them; other
// events pass through.
bool SidebarGridDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_grid.viewport())
        return false;
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        // Card payloads count as ours only from a drag of this process.
        const bool internal = m_board.draggingCardID().has_value() && drag->source() != nullptr;
        if (drag->mimeData() && dragEntered(*drag->mimeData(), drag->position().toPoint(), internal)) {
            // The action is set first and then confirmed with accept, since acceptProposedAction
            // would bring back the action the source proposed.
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (dragMoved(drag->position().toPoint(), m_dragIsInternal)) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::DragLeave:
        dragLeft(m_dragIsInternal);
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Copy, whatever the source proposed: see the class comment.
        if (drop->mimeData() && dropped(*drop->mimeData(), m_dragIsInternal)) {
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
        } else {
            drop->ignore();
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace quorvane
