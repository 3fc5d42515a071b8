#include "views/grid/SidebarGridView.h"

#include "models/QorCard.h"
#include "platform/files/AppPaths.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/store/ModelContext.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/canvas/CanvasState.h"
#include "viewmodels/sidebar/CardListPrefetch.h"
#include "views/cards/CardContentSources.h"
#include "views/chrome/HorizontalWheelScroller.h"
#include "views/grid/CardDragExport.h"
#include "views/grid/CardViewEnvironment.h"
#include "views/grid/SidebarCardActions.h"
#include "views/grid/SidebarCardCell.h"
#include "media/video/VideoPlaybackRegistry.h"
#include "views/players/VideoCardPlayer.h"
#include "views/players/VideoSurface.h"

#include <QApplication>
#include <QDateTime>
#include <QDrag>
#include <QMimeData>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quorvane {

namespace {

// The board's sidebar list also holds the canvas's comment and group cards;
// the grid shows only the cards a user files.
bool isGridType(CardType type)
{
    return type == CardType::image || type == CardType::video || type == CardType::text || type == CardType::palette;
}

SidebarGridView::CardList gridCardsOf(const SidebarGridView::CardList& cards)
{
    SidebarGridView::CardList out;
    out.reserve(cards.size());
    for (const auto& card : cards) {
        if (isGridType(card->type()))
            out.push_back(card);
    }
    return out;
}

Scheduler& schedulerOr(Scheduler* scheduler)
{
    return scheduler ? *scheduler : Scheduler::shared();
}

SharedCardContentSources& sharedSources()
{
    static SharedCardContentSources sources;
    return sources;
}

// Size-changing fields relayout the grid; the others only repaint a cell.
bool changesLayout(const QString& field)
{
    static const QSet<QString> fields{QStringLiteral("width"),         QStringLiteral("height"),
                                      QStringLiteral("originalWidth"), QStringLiteral("originalHeight"),
                                      QStringLiteral("typeString"),    QStringLiteral("isAnimatedImage")};
    return fields.contains(field);
}

} // namespace

SidebarGridView::SidebarGridView(QuorvaneViewModel& board, Services services, QWidget* parent)
    : QAbstractScrollArea(parent), m_board(board), m_environment(*services.environment),
      m_actions(*services.actions), m_sources(services.sources ? *services.sources : sharedSources()),
      m_scheduler(schedulerOr(services.scheduler)),
      m_clock(services.clock ? *services.clock : Clock::shared()),
      m_notifications(services.notifications ? *services.notifications : board.notifications()),
      m_defaults(services.defaults ? *services.defaults : Defaults::standard())
{
    setFrameShape(QFrame::NoFrame);
    // Rows scroll sideways under a vertical wheel; at either end the wheel
    // goes on to the window.
    new HorizontalWheelScroller(this);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("sidebarGrid"));
    m_syncTimer.setSingleShot(true);
    m_syncTimer.setInterval(0);
    connect(&m_syncTimer, &QTimer::timeout, this, [this] { syncNow(); });

    connect(&m_board, &QuorvaneViewModel::sidebarCardsChanged, this, [this] {
        m_cardListPending = true;
        scheduleSync();
        // A list still empty may be empty for another reason (a new search).
        if (m_displayCards.empty())
            viewport()->update();
    });
    connect(&m_board, &QuorvaneViewModel::selectionChanged, this, &SidebarGridView::onBoardSelectionChanged);
    connect(&m_board, &QuorvaneViewModel::sidebarDisplayChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&m_board, &QuorvaneViewModel::changed, this, [this] {
        // A drag mark that cleared lets a held card list through.
        if (m_cardListPending && !m_board.draggingCardID() && !m_placeholder)
            scheduleSync();
        // The empty grid's text follows the filters and the search.
        if (m_displayCards.empty())
            viewport()->update();
    });
    connect(&m_board.canvasState(), &CanvasState::changed, this, [this] { updateLiveCells(); });
    connect(&m_environment, &CardViewEnvironment::changed, this, [this] {
        m_relayoutPending = true;
        scheduleSync();
    });
    connect(&m_defaults, &Defaults::valueChanged, this, [this](const QString& key) {
        if (key == SettingsKeys::textCardPreview)
            updateLiveCells();
    });
    if (ModelContext* context = m_board.modelContext())
        connect(context, &ModelContext::recordFieldChanged, this,
                [this](const QUuid& id, const QString&, const QString& field) { onRecordFieldChanged(id, field); });
    if (ModelContext* context = m_board.modelContext())
        connect(context, &ModelContext::recordsFieldChanged, this,
                [this](const QList<QUuid>& ids, const QString&, const QString& field) {
                    onRecordsFieldChanged(ids, field);
                });

    m_observers.emplace_back(m_notifications, NotificationNames::copyCommandTriggered, nullptr,
                             [this](const Notification&) {
                                 if (!m_environment.isCanvasMode())
                                     handleCopy();
                             });
    m_observers.emplace_back(m_notifications, NotificationNames::selectCanvasCards, nullptr,
                             [this](const Notification& note) {
                                 if (!note.object.canConvert<QList<QUuid>>())
                                     return;
                                 const QList<QUuid> ids = note.object.value<QList<QUuid>>();
                                 applyOutcome(m_selection.selectCanvasCards(std::vector<QUuid>(ids.begin(), ids.end()),
                                                                            m_environment.isCanvasMode()));
                                 if (ids.size() == 1 && !m_environment.isCanvasMode()) {
                                     m_knownSelectedCardID = ids.front();
                                     m_board.setSelectedCardID(ids.front());
                                 }
                             });
    m_observers.emplace_back(m_notifications, NotificationNames::scrollSidebarToCard, nullptr,
                             [this](const Notification& note) {
                                 if (note.object.metaType() != QMetaType::fromType<QUuid>())
                                     return;
                                 const QUuid id = note.object.value<QUuid>();
                                 // On the next turn, once a pending card list is laid out.
                                 QMetaObject::invokeMethod(this, [this, id] { scrollToCard(id); },
                                                           Qt::QueuedConnection);
                             });
    qApp->installEventFilter(this);

    m_onSelect = [this](const CardPtr& card) { m_environment.showPreview(card, false, true); };
    m_dragRunner = [this](std::unique_ptr<QMimeData> data, const QPixmap& image, Qt::DropActions actions) {
        auto* drag = new QDrag(this);
        drag->setMimeData(data.release());
        if (!image.isNull())
            drag->setPixmap(image);
        const Qt::DropAction action = drag->exec(actions);
        // A target of this process: whatever it read stays with us.
        m_lastDropInApp = drag->target() != nullptr;
        return action;
    };

    // The exports of an earlier session are finished with.
    static bool cleaned = false;
    if (!cleaned) {
        cleaned = true;
        if (auto root = AppPaths::privateTempFolder(); root.ok())
            CardDragExport::removeLeftoverFolders(root.value());
    }

    m_displayCards = gridCardsOf(m_board.sidebarCards());
    m_knownSelectedCardID = m_board.selectedCardID();
    relayout();
}

SidebarGridView::~SidebarGridView()
{
    qApp->removeEventFilter(this);
    // The player goes with the viewport, after this view's own state.
    dropVideoPlayer();
}

void SidebarGridView::scheduleSync()
{
    if (m_syncPending)
        return;
    m_syncPending = true;
    // A timer rather than a posted call: it runs once the events already
    // waiting are handled, so a keystroke's list rebuild and the grid's
    // adoption of the new list are two turns of the loop, not one, and
    // keystrokes typed meanwhile are adopted together.
    m_syncTimer.start();
}

void SidebarGridView::syncNow()
{
    m_syncPending = false;
    m_syncTimer.stop();
    if (m_cardListPending)
        applyCardList();
    if (m_relayoutPending) {
        m_relayoutPending = false;
        relayout();
    }
}

void SidebarGridView::applyCardList()
{
    // With the board's facts of its list, the kinds and shapes are read from
    // them: on a large board, reading every card again is what costs.
    const CardList& boardCards = m_board.sidebarCards();
    const SidebarListFacts& boardFacts = m_board.sidebarCardFacts();
    const bool withFacts = boardFacts.cards.size() == boardCards.size();
    CardList cards;
    std::vector<SidebarCardFacts> facts;
    if (withFacts) {
        cards = m_spareCards.take();
        facts = m_spareFacts.take();
        cards.reserve(boardCards.size());
        facts.reserve(boardCards.size());
        for (size_t i = 0; i < boardCards.size(); ++i) {
            if (i + CardListPrefetch::distance < boardCards.size())
                CardListPrefetch::prefetchCount(boardCards[i + CardListPrefetch::distance]);
            if (isGridType(boardFacts.cards[i].type)) {
                cards.push_back(boardCards[i]);
                facts.push_back(boardFacts.cards[i]);
            }
        }
    } else {
        cards = gridCardsOf(boardCards);
    }
    if (cards.empty()) {
        m_cardListPending = false;
        m_spareFacts.give(std::move(facts));
        replaceDisplayCards(std::move(cards));
        applyOutcome(m_selection.clear());
        m_knownSelectedCardID.reset();
        m_board.setSelectedCardID(std::nullopt);
        m_relayoutPending = true;
        return;
    }
    // Held while a drag from the grid or a drop placeholder is under way;
    // adopted as soon as both clear.
    if (m_board.draggingCardID() || m_placeholder || m_isDragging) {
        retireCards(cards);
        m_spareFacts.give(std::move(facts));
        return;
    }
    m_cardListPending = false;
    replaceDisplayCards(std::move(cards));
    if (withFacts) {
        m_displayFacts = std::move(facts);
        m_displayFactsRevision = boardFacts.checkedRevision;
    }
    m_relayoutPending = true;
}

void SidebarGridView::replaceDisplayCards(CardList cards)
{
    // The list laid out last stays for the relayout's slide; moved, not copied.
    if (!m_laidOutCards)
        m_laidOutCards = std::move(m_displayCards);
    else
        retireCards(m_displayCards);
    m_displayCards = std::move(cards);
    dropDisplayFacts();
}

void SidebarGridView::retireCards(CardList& cards)
{
    CardListPrefetch::release(cards);
    m_spareCards.give(std::move(cards));
    cards = {};
}

void SidebarGridView::dropDisplayFacts()
{
    if (m_displayFacts)
        m_spareFacts.give(std::move(*m_displayFacts));
    m_displayFacts.reset();
}

void SidebarGridView::keepLaidOutCards()
{
    if (!m_laidOutCards) {
        m_laidOutCards = m_spareCards.take();
        m_laidOutCards->assign(m_displayCards.begin(), m_displayCards.end());
    }
    dropDisplayFacts();
}

const SidebarGridView::CardList& SidebarGridView::laidOutCards() const
{
    return m_laidOutCards ? *m_laidOutCards : m_displayCards;
}

CardLoadConditions SidebarGridView::conditionsFor(bool visible) const
{
    CardLoadConditions conditions;
    conditions.isVisible = visible && isVisible();
    conditions.isWindowResizing = m_environment.isAnyWindowResizing();
    conditions.isCanvasZoomingOrPanning = m_board.canvasState().isZooming() || m_board.canvasState().isPanning();
    conditions.screenScale = m_environment.mainWindowScale().value_or(2.0);
    conditions.textCardPreview = textCardPreviewEnabled();
    return conditions;
}

void SidebarGridView::updateLiveCells()
{
    QRectF area = visibleContentRect();
    const double overscan = (m_layout.isHorizontal() ? area.width() : area.height()) * overscanShare;
    area = m_layout.isHorizontal() ? area.adjusted(-overscan, 0, overscan, 0) : area.adjusted(0, -overscan, 0, overscan);
    const std::vector<int> live = isVisible() ? m_layout.indicesIntersecting(area) : std::vector<int>();

    QSet<QUuid> keep;
    keep.reserve(int(live.size()));
    const CardLoadConditions base = conditionsFor(true);
    const QSet<QUuid>& localIDs = m_board.localThumbnailCardIDs();
    for (int index : live) {
        const CardPtr& card = m_displayCards[size_t(index)];
        if (card->isPlaceholder())
            continue;
        const QUuid id = card->id();
        keep.insert(id);
        auto& cell = m_cells[id];
        if (!cell) {
            cell = std::make_shared<Cell>();
            cell->loader = std::make_unique<CardContentLoader>(card, m_layout.isCompact(), m_sources, m_scheduler);
            connect(cell->loader.get(), &CardContentLoader::contentChanged, this, [this, id] { repaintCard(id); });
        }
        CardLoadConditions conditions = base;
        conditions.isLocal = localIDs.contains(id);
        conditions.tileSize = m_layout.rect(index).size();
        cell->loader->update(conditions);
    }
    // Cards sliding to or from places off screen keep their cell (and its
    // drawn tile) until they arrive.
    if (m_layoutMotion) {
        for (auto it = m_moveFrom.cbegin(); it != m_moveFrom.cend(); ++it)
            keep.insert(it.key());
    }
    // Cells beyond the margin give up their state (decoded pictures included).
    for (auto it = m_cells.begin(); it != m_cells.end();)
        it = keep.contains(it.key()) ? std::next(it) : m_cells.erase(it);
    if (m_videoPlayer && !m_cells.contains(m_videoPlayer->property("cardID").value<QUuid>()))
        dropVideoPlayer();
    placeVideoPlayer();
    stopGifsOffScreen();
}

GifEngine* SidebarGridView::cellGifEngine(const QUuid& id) const
{
    const auto cell = m_cells.value(id);
    return cell ? cell->gif.get() : nullptr;
}

double SidebarGridView::hoverButtonOpacity(const QUuid& id) const
{
    const auto fade = m_hoverButtonFades.constFind(id);
    return fade == m_hoverButtonFades.cend() ? 0.0 : fade->value(now());
}

double SidebarGridView::now() const
{
    return m_clock.monotonicSeconds();
}


QRectF SidebarGridView::gifButtonRect(const QRectF& tile)
{
    // A 10-point symbol padded by 4, 6 points from the corner.
    constexpr double side = 10.0 + 2 * 4.0;
    return QRectF(tile.left() + 6.0, tile.bottom() - 6.0 - side, side, side);
}

bool SidebarGridView::showsGifButton(const CardPtr& card) const
{
    if (m_environment.isAnyWindowResizing())
        return false;
    const auto cell = m_cells.value(card->id());
    return cell && cell->loader->snapshot().isAnimatedImage;
}

void SidebarGridView::toggleGifInCell(const CardPtr& card)
{
    const auto cell = m_cells.value(card->id());
    if (!cell)
        return;
    // The card's file as it is now (the loader keeps the one it first saw).
    std::optional<QUrl> url = card->imageURL();
    if (!url)
        url = cell->loader->localImageURL();
    const QString path = url && url->isLocalFile() ? url->toLocalFile() : QString();
    if (path.isEmpty())
        return;
    if (cell->gif && cell->gifPath != path)
        cell->gif.reset(); // another file: a fresh engine
    if (!cell->gif) {
        // Made on the first play only: opening reads every frame's delay.
        const QUuid id = card->id();
        cell->gif = std::make_unique<GifEngine>(path, &m_scheduler);
        cell->gifPath = path;
        connect(cell->gif.get(), &GifEngine::changed, this, [this, id] { repaintCard(id); });
    }
    cell->gif->togglePlay();
    repaintCard(card->id());
}

void SidebarGridView::stopGifsOffScreen()
{
    // Cells in the margin keep their engine but play only while shown.
    const QRectF visible = visibleContentRect();
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        GifEngine* engine = it.value()->gif.get();
        if (!engine || !engine->isPlaying())
            continue;
        const int index = indexOf(it.key());
        if (index < 0 || !isVisible() || !m_layout.rect(index).intersects(visible))
            engine->pause();
    }
}

QRectF SidebarGridView::videoButtonRect(const QRectF& tile)
{
    return QRectF(tile.left() + 10, tile.bottom() - 10 - 32, 32, 32);
}

void SidebarGridView::playVideoInCell(const CardPtr& card)
{
    if (m_videoPlayer && m_videoPlayer->property("cardID").value<QUuid>() == card->id()) {
        m_videoPlayer->togglePlayback();
        return;
    }
    dropVideoPlayer();
    m_videoPlayer = new VideoCardPlayer(card, VideoDisplayMode::sidebar, m_notifications,
                                        VideoPlaybackRegistry::shared(), viewport());
    m_videoPlayer->setProperty("cardID", QVariant::fromValue(card->id()));
    m_videoPlayer->setTiming(&m_scheduler, &m_clock);
    connect(m_videoPlayer, &VideoCardPlayer::videoSizeAdopted, &m_board, &QuorvaneViewModel::saveChanges);
    // The grid keeps the pointer: clicks still select the cell.
    m_videoPlayer->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The frames are the cell's picture, drawn with its corners, border, name
    // and delete button; the player adds only its button.
    m_videoPlayer->surface()->setPaintsPicture(false);
    const QUuid id = card->id();
    connect(m_videoPlayer->surface(), &VideoSurface::pictureChanged, this, [this, id] { repaintCard(id); });
    if (const auto cell = m_cells.value(card->id()))
        m_videoPlayer->setPoster(cell->loader->image());
    placeVideoPlayer();
    m_videoPlayer->show();
    // The button the grid drew fades on in the player, from where it stands.
    m_videoPlayer->setHovered(m_hovered == card->id());
    m_videoPlayer->continueButtonFade(hoverButtonOpacity(card->id()));
    m_videoPlayer->togglePlayback();
}

void SidebarGridView::placeVideoPlayer()
{
    if (!m_videoPlayer)
        return;
    const QRectF tile = cardRect(m_videoPlayer->property("cardID").value<QUuid>());
    if (tile.isEmpty()) {
        dropVideoPlayer();
        return;
    }
    // Over the tile, moving with it: the frames are converted at its size and
    // the player's button sits on it; the cell itself paints the frames.
    const QRectF shown = m_layoutMotion ? shownCardRect(m_videoPlayer->property("cardID").value<QUuid>()) : tile;
    m_videoPlayer->setGeometry(shown.adjusted(1, 1, -1, -1).toAlignedRect());
    // Scrolled out of sight (its cell kept in the margin) it pauses; a WebM
    // would otherwise loop there unseen. Scrolled back, it stays paused.
    m_videoPlayer->setCardVisible(shown.intersects(QRectF(viewport()->rect())));
}

void SidebarGridView::dropVideoPlayer()
{
    if (!m_videoPlayer)
        return;
    disconnect(m_videoPlayer->surface(), nullptr, this, nullptr);
    m_videoPlayer->setCardVisible(false);
    m_videoPlayer->deleteLater();
    m_videoPlayer = nullptr;
}

const CardContentLoader* SidebarGridView::loaderFor(const QUuid& id) const
{
    const auto it = m_cells.constFind(id);
    return it == m_cells.constEnd() ? nullptr : it.value()->loader.get();
}

int SidebarGridView::indexOf(const QUuid& id) const
{
    return m_indexByID.indexOf(id);
}

QRectF SidebarGridView::cardRect(const QUuid& id) const
{
    const int index = indexOf(id);
    if (index < 0 || index >= m_layout.cardCount())
        return {};
    return m_layout.rect(index).translated(-QPointF(scrollOffset()));
}

int SidebarGridView::indexAtViewport(QPoint point) const
{
    return m_layout.indexAt(QPointF(point) + QPointF(scrollOffset()));
}

SidebarGridView::CardPtr SidebarGridView::cardAtViewport(QPoint point) const
{
    const int index = indexAtViewport(point);
    if (index < 0 || size_t(index) >= m_displayCards.size() || m_displayCards[size_t(index)]->isPlaceholder())
        return nullptr;
    return m_displayCards[size_t(index)];
}

std::vector<QUuid> SidebarGridView::displayOrder() const
{
    std::vector<QUuid> order;
    order.reserve(m_displayCards.size());
    for (const CardPtr& card : m_displayCards)
        order.push_back(card->id());
    return order;
}

void SidebarGridView::repaintCard(const QUuid& id)
{
    const QRectF rect = cardRect(id);
    if (!rect.isEmpty())
        viewport()->update(rect.toAlignedRect().adjusted(-2, -2, 2, 2));
}

void SidebarGridView::onRecordFieldChanged(const QUuid& id, const QString& field)
{
    // Nothing of the grid is on screen: a write to every card of a large
    // board (a delete on the canvas) costs nothing per card here.
    if (!isVisible()) {
        m_fieldsChangedHidden = true;
        return;
    }
    if (!m_indexByID.contains(id))
        return;
    if (changesLayout(field)) {
        m_relayoutPending = true;
        scheduleSync();
        return;
    }
    if (field == QLatin1String("sourceFilePath") || field == QLatin1String("content")) {
        // A changed file plays from a new engine, made on the next play.
        if (const auto cell = m_cells.value(id); cell && cell->gif) {
            const bool wasPlaying = cell->gif->isPlaying();
            cell->gif.reset();
            if (wasPlaying)
                toggleGifInCell(m_displayCards[size_t(indexOf(id))]);
        }
    }
    // The cell paints from its snapshot of the card: a flip made elsewhere
    // (a preview) shows at once.
    if (const auto cell = m_cells.value(id))
        cell->loader->refreshSnapshot();
    if (field == QLatin1String("updatedAt"))
        updateLiveCells(); // a new identity reloads the picture
    repaintCard(id);
}

void SidebarGridView::onRecordsFieldChanged(const QList<QUuid>& ids, const QString& field)
{
    if (!isVisible()) {
        m_fieldsChangedHidden = true;
        return;
    }
    // Many cards resized are one relayout.
    if (changesLayout(field)) {
        if (std::any_of(ids.begin(), ids.end(), [this](const QUuid& id) { return m_indexByID.contains(id); })) {
            m_relayoutPending = true;
            scheduleSync();
        }
        return;
    }
    for (const QUuid& id : ids)
        onRecordFieldChanged(id, field);
}

bool SidebarGridView::textCardPreviewEnabled() const
{
    return m_defaults.boolValue(SettingsKeys::textCardPreview);
}

bool SidebarGridView::isShowDeleteAllowed() const
{
    const double breadth = m_layout.isHorizontal() ? viewport()->height() : viewport()->width();
    return breadth > 100.0 && m_board.explorerTarget().kind() != ExplorerTarget::Kind::trash;
}

void SidebarGridView::setPlaceholder(CardPtr placeholder, std::optional<int> index)
{
    keepLaidOutCards();
    if (m_placeholder) {
        std::erase(m_displayCards, m_placeholder);
    }
    m_placeholder = std::move(placeholder);
    if (m_placeholder) {
        m_placeholder->setIsPlaceholder(true);
        const size_t at = std::min(size_t(std::max(index.value_or(0), 0)), m_displayCards.size());
        m_displayCards.insert(m_displayCards.begin() + qsizetype(at), m_placeholder);
    } else if (m_cardListPending) {
        applyCardList();
    }
    relayout();
}

int SidebarGridView::placeholderIndexAt(QPoint point)
{
    if (m_relayoutPending || m_layout.cardCount() != int(m_displayCards.size()))
        syncNow();
    MasonryCardShape shape;
    shape.isPlaceholder = true;
    const int skipped = m_placeholder ? indexOf(m_placeholder->id()) : -1;
    return m_layout.nearestSlot(QPointF(point) + QPointF(scrollOffset()), shape, skipped);
}

void SidebarGridView::moveDisplayedCard(int from, int to)
{
    const int count = int(m_displayCards.size());
    if (from < 0 || to < 0 || from >= count || to >= count || from == to)
        return;
    keepLaidOutCards();
    CardPtr card = m_displayCards[size_t(from)];
    m_displayCards.erase(m_displayCards.begin() + from);
    m_displayCards.insert(m_displayCards.begin() + to, std::move(card));
    relayout();
}

void SidebarGridView::restoreDisplayedCards()
{
    m_placeholder.reset();
    m_cardListPending = false;
    replaceDisplayCards(gridCardsOf(m_board.sidebarCards()));
    relayout();
}

void SidebarGridView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void SidebarGridView::scrollContentsBy(int dx, int dy)
{
    updateLiveCells();
    placeVideoPlayer();
    // Blit what stays on screen; only the uncovered strip is painted.
    viewport()->scroll(dx, dy);
    hoverAtPointer();
}

void SidebarGridView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        viewport()->update();
}

void SidebarGridView::hideEvent(QHideEvent* event)
{
    QAbstractScrollArea::hideEvent(event);
    // Nothing of the grid is on screen: no animation plays on.
    for (const auto& cell : std::as_const(m_cells)) {
        if (cell->gif)
            cell->gif->pause();
    }
}

void SidebarGridView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    if (!std::exchange(m_fieldsChangedHidden, false))
        return;
    // What the writes made while hidden would have done card by card, once:
    // the shapes read again where their cards changed, every cell's
    // snapshot taken anew, an engine of a file since replaced dropped.
    m_relayoutPending = true;
    scheduleSync();
    for (const auto& cell : std::as_const(m_cells)) {
        cell->loader->refreshSnapshot();
        if (cell->gif) {
            std::optional<QUrl> url = cell->loader->card()->imageURL();
            if (!url)
                url = cell->loader->localImageURL();
            if (!url || !url->isLocalFile() || url->toLocalFile() != cell->gifPath)
                cell->gif.reset();
        }
    }
    updateLiveCells();
    viewport()->update();
}

void SidebarGridView::scrollToCard(const QUuid& id)
{
    syncNow();
    const int index = indexOf(id);
    if (index < 0)
        return;
    const QRectF rect = m_layout.rect(index);
    if (m_layout.isHorizontal())
        horizontalScrollBar()->setValue(int(std::lround(rect.center().x() - viewport()->width() / 2.0)));
    else
        verticalScrollBar()->setValue(int(std::lround(rect.center().y() - viewport()->height() / 2.0)));
}

} // namespace quorvane
