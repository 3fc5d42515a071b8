#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMimeData;

namespace quorvane {

class PasteboardSnapshot;
class QorCard;
class QuorvaneViewModel;
class SidebarGridView;
class SoundEffectsService;

// The sidebar grid as a drop target. A card of the grid dragged over it is
// reordered live while the sidebar is sorted by hand, and its order stored
// on drop. Files, images, web addresses and text from elsewhere are shown as
// a placeholder card under the pointer; on drop it becomes a loading card
// that counts the items as they turn into cards, which then take its place.
// A local board file (".qor") opens the board instead.
//
// Only the grid's viewport takes drops: cells are hit-tested, so moving from
// one cell to the next is no leave. The drop's payload is copied inside the
// drop event (X11 data lives only as long as the drop), and the action is
// always Copy: a file manager answers an accepted Move by deleting its file.
class SidebarGridDropTarget final : public QObject {
    Q_OBJECT

public:
    using Cards = std::vector<std::shared_ptr<QorCard>>;
    // Makes the cards of one item (in order) and calls back on the main thread.
    using CreateCards = std::function<void(const PasteboardSnapshot&, std::function<void(Cards)>)>;

    // What the drop target needs of the windows and the board's files.
    struct Host {
        std::function<bool()> isDockCollapsed;           // docked and collapsed
        std::function<void(bool)> setDockDragHover;      // keeps a collapsed dock revealed
        std::function<void(bool)> setQorDropTarget;      // the board-file overlay
        std::function<bool()> hasExternalDragPayload;    // a drag from another program is under way
        std::function<std::optional<QRect>()> mainWindowFrame;
        std::function<QPoint()> pointerPosition;         // none: QCursor::pos()
        std::function<void(const QString&)> openBoardFile;
        CreateCards createCards;
        SoundEffectsService* sounds = nullptr;
    };

    // A grid card dragged by hand moves with the pointer this far into the
    // target cell (from its leading edge): less when moving toward the start,
    // more toward the end. The placeholder of a drop from elsewhere needs none.
    static constexpr double reorderThreshold = 80.0;
    // The exit of a drag this close to the collapsed dock's window keeps it.
    static constexpr int keepAliveMargin = 8;

    SidebarGridDropTarget(SidebarGridView& grid, QuorvaneViewModel& board, Host host);
    ~SidebarGridDropTarget() override;

    // Whether a drag offers anything the grid imports.
    static bool accepts(const QMimeData& data);
    // The first local file of the drag named "*.qor" (any case), if any.
    static std::optional<QString> droppedBoardFile(const QMimeData& data);
    // Whether a card travelling from index `from` to `to` moves with the
    // pointer at `coordinate` into the target cell.
    static bool reorderPasses(int from, int to, double coordinate);

    // The drag steps, at viewport points; `internal` marks a drag of one of
    // the grid's own cards. Return whether the drag or drop is taken.
    bool dragEntered(const QMimeData& data, QPoint point, bool internal);
    bool dragMoved(QPoint point, bool internal);
    void dragLeft(bool internal);
    bool dropped(const QMimeData& data, bool internal);

    int importsInFlight() const { return *m_importsInFlight; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void removeHoverPlaceholder();
    bool isDockCollapsed() const;
    std::optional<int> indexAt(QPoint point) const;

    SidebarGridView& m_grid;
    QuorvaneViewModel& m_board;
    Host m_host;
    std::shared_ptr<int> m_importsInFlight = std::make_shared<int>(0);
    bool m_dragIsInternal = false;
    // Every queued reorder checks it: a later drag turns stale moves away.
    quint64 m_dragGeneration = 0;
};

} // namespace quorvane
