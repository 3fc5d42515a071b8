#pragma once

#include "import/PasteboardSnapshot.h"

#include <QObject>
#include <QPointF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <vector>

class QMimeData;

namespace quorvane {

class CanvasLayoutTools;
class CanvasState;
class QorCard;
class QuorvaneViewModel;

// The canvas as a drop target: files, images, web addresses and text become
// cards at the drop point. One card is centred on it; several are packed
// (tallest first, one undo entry of their own) and the block is centred.
// The import progress is open for every drop, also one that yields nothing.
//
// Everything the drop carries is copied inside the drop event: X11 drop data
// can be read only while the drop lasts. The action is always Copy: a file
// manager answers an accepted Move by deleting its file.
class CanvasDropTarget final : public QObject {
    Q_OBJECT

public:
    using Cards = std::vector<std::shared_ptr<QorCard>>;
    // Makes the cards of a drop (in item order) and calls back on the main thread.
    using CreateCards = std::function<void(const PasteboardSnapshot&, std::function<void(Cards)>)>;

    // Watches `canvas` for drag and drop events.
    CanvasDropTarget(QWidget& canvas, QuorvaneViewModel& board, CanvasState& state, CreateCards createCards,
                     CanvasLayoutTools* layoutTools);

    // Whether a drag offers anything the canvas takes.
    static bool accepts(const QMimeData& data);
    // The canvas point under a view point; a zero or negative zoom counts as 0.0001.
    static QPointF dropPoint(QPointF viewPoint, double scale, QSizeF offset);

    // Takes a drop's payload (copied now) at a view point.
    void perform(const QMimeData& data, QPointF viewPoint);
    // Places and inserts cards made for a drop at `canvasPoint`.
    void place(Cards cards, QPointF canvasPoint);
    int dropsInFlight() const { return m_inFlight; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One drop's items, made one after another.
    struct Drop {
        std::vector<PasteboardSnapshot> items;
        size_t done = 0;
        Cards made;
        QPointF point;
        quint64 generation = 0;
    };
    void next(std::shared_ptr<Drop> drop);
    void finishOne(quint64 generation, int total);

    QWidget& m_canvas;
    QuorvaneViewModel& m_board;
    CanvasState& m_state;
    CreateCards m_createCards;
    CanvasLayoutTools* m_layoutTools = nullptr;
    int m_inFlight = 0;
    quint64 m_generation = 0; // of the newest drop: only it reports progress
};

} // namespace quorvane
