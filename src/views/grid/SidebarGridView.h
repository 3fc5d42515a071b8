#pragma once

#include "media/animated/GifEngine.h"
#include "platform/notifications/NotificationCenter.h"
#include "views/cards/CardContentLoader.h"
#include "views/cards/CardContentPainter.h"
#include "views/cards/SidebarMasonryLayout.h"
#include "views/grid/SidebarGridIDIndex.h"
#include "views/grid/SidebarGridLayout.h"
#include "views/grid/SidebarGridMotion.h"
#include "platform/time/Scheduler.h"
#include "viewmodels/sidebar/SidebarCardFacts.h"
#include "viewmodels/sidebar/SpareVector.h"
#include "views/bridges/WindowDragArea.h"
#include "views/grid/SidebarCardCell.h"
#include "views/grid/SidebarGridSelection.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMimeData;
class QMenu;

namespace quorvane {

class CardContentSources;
class Clock;
class CardViewEnvironment;
class Defaults;
class QorCard;
class QuorvaneViewModel;
class SidebarCardActions;
class VideoCardPlayer;

// The sidebar's card browser: a masonry of lanes (columns, or rows when docked
// to the top or bottom edge) painted from a pure layout model. Only the cells
// within the viewport plus a margin hold state (loaded picture, load task),
// so tens of thousands of cards scroll smoothly. Clicks select (plain, Ctrl,
// Shift), Delete/Backspace trash and Ctrl+C copies the selection, drags carry
// the cards' files and the explorer payload out, Ctrl-drag tears one card off.
class SidebarGridView : public QAbstractScrollArea {
    Q_OBJECT
public:
    using CardPtr = std::shared_ptr<QorCard>;
    using CardList = std::vector<CardPtr>;

    static constexpr double dragThreshold = 5.0;
    // A right press that moves further than this is a drag and opens no menu.
    static constexpr double rightDragThreshold = 3.0;
    // State is kept this far beyond the viewport, as a share of its length.
    static constexpr double overscanShare = 0.5;
    // Hover buttons fade in and out over this time.
    static constexpr double hoverFadeSeconds = 0.2;
    // Cards slide to new places, appear and leave over this time when the
    // card count or the grid's size changes.
    static constexpr double layoutChangeSeconds = 0.35;

    struct Services {
        CardViewEnvironment* environment = nullptr;
        SidebarCardActions* actions = nullptr;
        CardContentSources* sources = nullptr;
        Scheduler* scheduler = nullptr;         // none: the shared one
        NotificationCenter* notifications = nullptr; // none: the board's
        Defaults* defaults = nullptr;           // none: the standard settings
        Clock* clock = nullptr;                 // none: the shared one
    };

    // Runs a drag; returns when it ended (QDrag::exec in the application).
    using DragRunner = std::function<Qt::DropAction(std::unique_ptr<QMimeData> data, const QPixmap& image,
                                                    Qt::DropActions actions)>;

    SidebarGridView(QuorvaneViewModel& board, Services services, QWidget* parent = nullptr);
    ~SidebarGridView() override;

    // Called after a plain click selected a card; by default the preview opens.
    void setOnSelect(std::function<void(const CardPtr&)> onSelect) { m_onSelect = std::move(onSelect); }
    void setDragRunner(DragRunner runner) { m_dragRunner = std::move(runner); }
    // Where drag exports go; by default the private temporary folder.
    void setDragExportRoot(QString folder) { m_dragExportRoot = std::move(folder); }

    // State, for the window layer and tests.
    const CardList& displayCards() const { return m_displayCards; }
    const SidebarGridLayout& layoutModel() const { return m_layout; }
    const SidebarGridSelection& selection() const { return m_selection; }
    int liveCellCount() const { return int(m_cells.size()); }
    bool hasLiveCell(const QUuid& id) const { return m_cells.contains(id); }
    const CardContentLoader* loaderFor(const QUuid& id) const;
    std::optional<QUuid> hoveredCardID() const { return m_hovered; }
    QRectF cardRect(const QUuid& id) const; // viewport coordinates; empty when not shown
    // The card shown at a viewport point (drop placeholders are none).
    CardPtr cardAtViewport(QPoint point) const;
    QPoint scrollOffset() const;
    // Applies pending board changes now instead of on the next turn.
    void syncNow();

    // Grid actions.
    void handleDelete(const CardPtr& specificCard);
    void handleCopy();
    // Selects every shown card (Ctrl+A and the Select All command).
    Q_INVOKABLE void selectAll();
    void scrollToCard(const QUuid& id);
    // The context menu of a card (built anew each time).
    std::unique_ptr<QMenu> buildContextMenu(const CardPtr& card);

    // The video playing in a cell, if any (a player exists only while its card plays).
    VideoCardPlayer* cellVideoPlayer() const { return m_videoPlayer; }
    // Where a hovered video cell's play button sits, in viewport coordinates.
    static QRectF videoButtonRect(const QRectF& tile);

    // An animated image cell's engine; made the first time its card is played.
    GifEngine* cellGifEngine(const QUuid& id) const;
    // Where a hovered animated image cell's play/pause button sits.
    static QRectF gifButtonRect(const QRectF& tile);
    // How visible the hover button of an animated image or video cell is now
    // (it fades with the pointer's coming and going).
    double hoverButtonOpacity(const QUuid& id) const;

    // The animation after cards were inserted or removed, or the grid resized.
    bool isAnimatingLayout() const { return m_layoutMotion.has_value(); }
    // Where a card is drawn now, in viewport coordinates (cardRect() once settled).
    QRectF shownCardRect(const QUuid& id) const;
    // How opaque a card is drawn now: appearing and leaving cards fade.
    double shownCardOpacity(const QUuid& id) const;

    // The drop placeholder card while a drop hovers (the drop target sets it).
    void setPlaceholder(CardPtr placeholder, std::optional<int> index);
    const CardPtr& placeholder() const { return m_placeholder; }
    // Where the drop placeholder stands with the pointer at a viewport point:
    // its index in the shown list, over a tile or in a gap, at the band's edge too.
    int placeholderIndexAt(QPoint point);
    // A reorder by hand seen while a card of the grid is dragged over it:
    // the shown card at `from` moves to `to`; invalid indices do nothing.
    void moveDisplayedCard(int from, int to);
    // Shows the board's list again, dropping any reorder seen during a drag.
    void restoreDisplayedCards();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Why the grid shows no card: picks the empty grid's text.
    SidebarEmptyState::Reason emptyReason() const;
    struct Cell {
        std::unique_ptr<CardContentLoader> loader;
        PreparedPicture prepared;
        SidebarCardCell::CachedTile tile;
        std::unique_ptr<GifEngine> gif; // an animated image played in the cell
        QString gifPath;
    };
    // A removed card, drawn fading out where it stood.
    struct Leaving {
        CardPtr card;
        QRectF rect; // content coordinates
        QImage picture;
    };
    struct Press {
        QPointF position;
        std::optional<QUuid> cardID;
        Qt::KeyboardModifiers modifiers;
        bool onDeleteButton = false;
        bool onLinkButton = false;
        bool onVideoButton = false;
        bool onGifButton = false;
        bool dragStarted = false;
    };

    void scheduleSync();
    void applyCardList();
    // Replaces the shown list, or keeps a copy of the laid-out one before it
    // is changed in place.
    void replaceDisplayCards(CardList cards);
    void keepLaidOutCards();
    const CardList& laidOutCards() const;
    // Brings the shapes and identifiers up to date with m_displayCards; true
    // when an identifier moved.
    bool readShapes();
    void relayout();
    void updateScrollBars();
    void updateLiveCells();
    CardLoadConditions conditionsFor(bool visible) const;
    QRectF visibleContentRect() const;
    int indexAtViewport(QPoint point) const;
    int indexOf(const QUuid& id) const;
    std::vector<QUuid> displayOrder() const;
    void applyOutcome(const SidebarGridSelection::Outcome& outcome);
    void mirrorSelection();
    void onBoardSelectionChanged();
    void onRecordFieldChanged(const QUuid& id, const QString& field);
    void onRecordsFieldChanged(const QList<QUuid>& ids, const QString& field);
    void repaintCard(const QUuid& id);
    void setHovered(std::optional<QUuid> id);
    // The card under a viewport point hovered (none beside the cards).
    void hoverAt(QPoint position);
    // The same where the pointer is now, after the tiles moved under it.
    void hoverAtPointer();
    bool keyActsOnGrid(const QObject* watched) const;
    bool handleKey(QKeyEvent* event);
    bool isSelectAllKey(const QKeyEvent* event) const;
    void startDrag(const Press& press, QPoint position, Qt::KeyboardModifiers modifiers);
    void runCardDrag(const CardList& cards, const QSet<QUuid>& ids, const CardPtr& first);
    void runCmdDrag(const CardPtr& card);
    QPixmap dragImage(const CardPtr& card) const;
    QString dragExportRoot() const;
    // What happens to a drag's export folder once the drag ended.
    void dropDragFolder(const QString& folder, bool nobodyTookIt);
    bool isShowDeleteAllowed() const;
    void playVideoInCell(const CardPtr& card);
    void placeVideoPlayer();
    void dropVideoPlayer();
    void toggleGifInCell(const CardPtr& card);
    void stopGifsOffScreen();
    bool showsGifButton(const CardPtr& card) const;
    bool textCardPreviewEnabled() const;
    double now() const;
    void startMotion();
    void motionTick();
    double layoutMotionProgress() const;
    void endLayoutMotion();
    QRectF shownContentRect(int index) const;

    QuorvaneViewModel& m_board;
    CardViewEnvironment& m_environment;
    SidebarCardActions& m_actions;
    CardContentSources& m_sources;
    Scheduler& m_scheduler;
    Clock& m_clock;
    NotificationCenter& m_notifications;
    Defaults& m_defaults;

    CardList m_displayCards;
    CardPtr m_placeholder;
    bool m_cardListPending = false;
    std::vector<MasonryCardShape> m_shapes;
    SidebarGridLayout m_layout;
    SidebarGridLayout m_spareLayout; // the last one, its memory for the next
    size_t m_mostCardsLaidOut = 0;
    SidebarGridIDIndex m_indexByID;
    QHash<QUuid, std::shared_ptr<Cell>> m_cells;
    SidebarGridSelection m_selection;
    std::optional<QUuid> m_knownSelectedCardID;
    bool m_mirroring = false;
    std::optional<QUuid> m_hovered;
    std::optional<Press> m_press;
    // The right button over a card: where it went down, and whether it has
    // moved far enough to be a drag. The card menu opens at the release.
    struct RightPress {
        QPointF position;
        bool dragged = false;
    };
    std::optional<RightPress> m_rightPress;
    // A left press beside the cards of a floating window carries the window.
    WindowDragGesture m_windowDrag;
    bool m_syncPending = false;
    QTimer m_syncTimer;
    bool m_relayoutPending = false;
    // Card fields were written while the grid was hidden: looked at once when it shows.
    bool m_fieldsChangedHidden = false;
    bool m_isDragging = false;
    // Whether the last drag's drop went to a widget of this process.
    bool m_lastDropInApp = false;

    // The list m_layout was made from when m_displayCards changed since.
    std::optional<CardList> m_laidOutCards;
    std::vector<QUuid> m_laidOutIDs; // the identifiers of m_shapes' cards (m_indexByID's keys)
    std::vector<quint64> m_shapeRevisions; // the card revisions m_shapes were read at
    quint64 m_shapesCheckedRevision = 0; // Record::latestRevision() when all were current
    // The board's facts of m_displayCards until the next relayout reads them.
    std::optional<std::vector<SidebarCardFacts>> m_displayFacts;
    quint64 m_displayFactsRevision = 0;
    // The memory of lists let go, for the next ones (a keystroke on a large
    // board publishes a new list).
    SpareVector<CardPtr> m_spareCards;
    SpareVector<SidebarCardFacts> m_spareFacts;
    SpareVector<QUuid> m_spareIDs;
    SidebarGridIDIndex m_indexBefore; // the places before a relayout, while it animates
    void retireCards(CardList& cards);
    void dropDisplayFacts();
    // Writes the memory of the next list, layout and index once, a part per
    // call, while the grid is idle: a keystroke then faults none of it in.
    // True while parts remain.
    bool prepareSpares();
    ScheduledTimer m_spareTimer{&m_scheduler};
    size_t m_sparesPreparedFor = 0;
    int m_sparePart = 0;
    QHash<QUuid, EasedValue> m_hoverButtonFades;
    QSize m_laidOutViewport;                 // the size m_layout was made for
    bool m_laidOutVisible = false;           // m_layout was made while the grid was shown
    bool m_firstFrameAfterReflow = false;    // the next frame follows a change of the tiles' sizes
    std::optional<EasedValue> m_layoutMotion; // 0 to 1 while cards move after a count or size change
    QHash<QUuid, QRectF> m_moveFrom;         // content coordinates each moving card started at
    QSet<QUuid> m_appearing;
    std::vector<Leaving> m_leaving;
    ScheduledTimer m_motionTimer{&m_scheduler};

    VideoCardPlayer* m_videoPlayer = nullptr;
    std::function<void(const CardPtr&)> m_onSelect;
    DragRunner m_dragRunner;
    QString m_dragExportRoot;
    std::vector<ObserverRegistration> m_observers;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace quorvane
