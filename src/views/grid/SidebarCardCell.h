#pragma once

#include "models/SidebarVocabulary.h"
#include "views/cards/CardContentPainter.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPalette>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace quorvane {

class QorCard;
struct CardSnapshot;

// One sidebar card cell: its picture (or the flat placeholder while a window
// is being resized), border, pin and link badges, the hover delete button
// and the name and information overlay. Painting and hit geometry only; the
// grid keeps the state.
namespace SidebarCardCell {

inline constexpr double cornerRadius = 10.0;

struct Input {
    const QorCard* card = nullptr;
    const CardSnapshot* snapshot = nullptr;
    QImage picture;
    QImage textPreview;
    bool isSelected = false;
    bool isCompact = false;
    bool showDeleteButton = false;
    bool fillsAvailableFrame = false;
    bool showsSkeleton = false;
    bool isHovered = false;
    bool textCardPreview = true;
    bool showName = false;
    bool showInfo = false;
    SidebarCardInfoField infoField = SidebarCardInfoField::modifiedDate;
    QColor accent;
    QColor windowBackground;
    QColor foreground;
};

// The parts of a cell that do not follow hover or selection, drawn once and
// blitted while they stay the same, so that scrolling repaints cheaply.
struct CachedTile {
    QString key;
    QPointF origin;
    QPixmap pixmap;
};

// How many tiles one frame draws anew. A resize or a reflow can bring a
// hundred tiles into view at once, each a scaled picture, text and rounded
// borders: past the first few and the frame's share of time, a tile is shown
// as it was last drawn (stretched to its new size) or as a flat skeleton,
// and the frame asks for another that draws the next ones.
struct TileBudget {
    static constexpr int alwaysDrawn = 8;
    static constexpr qint64 frameShareNs = 6'000'000;
    // The first frame after the lanes changed answers the resize: every tile
    // is stale then, and the old ones stretched stand in for a frame or two.
    static constexpr qint64 firstFrameShareNs = 3'000'000;

    QElapsedTimer clock;
    int drawn = 0;
    bool deferred = false;
    int minimum = alwaysDrawn;
    qint64 shareNs = frameShareNs;

    TileBudget() { clock.start(); }
    static TileBudget firstAfterRelayout()
    {
        TileBudget budget;
        budget.minimum = 0;
        budget.shareNs = firstFrameShareNs;
        return budget;
    }
    bool exhausted() const { return drawn >= minimum && clock.nsecsElapsed() > shareNs; }
};

// Paints the cell; with a cache, the static layers come from it (and with
// a budget, a tile past it is drawn anew in a later frame).
void paint(QPainter& painter, const QRectF& tile, const Input& input, PreparedPicture* prepared,
           CachedTile* cache = nullptr, TileBudget* budget = nullptr);

// Hit areas inside a tile; none when the cell does not show them.
std::optional<QRectF> deleteButtonRect(const QRectF& tile, const Input& input);
std::optional<QRectF> linkButtonRect(const QRectF& tile, const Input& input);

// The information line, or none ("-" for missing dates, no line for an
// empty extension).
std::optional<QString> infoText(const QorCard& card, bool showInfo, SidebarCardInfoField field);
// The extension shown: stored extension, else the name's, else the path's; lower case.
QString resolvedExtension(const QorCard& card);
QString formatDate(const QDateTime& date); // "yyyy.MM.dd HH:mm", local time

// The drop placeholder of a hovering or importing drop.
void paintDropPlaceholder(QPainter& painter, const QRectF& tile, const QorCard& card, bool isCompact,
                          const QColor& accent, const QColor& secondary);

} // namespace SidebarCardCell

// What the grid shows without cards: the mark, then the name above 75
// points, then the hint above 90. When the search or the filters are what
// leaves no card, it says so and how to clear them, and an empty Trash says
// it is empty, not how to add cards.
namespace SidebarEmptyState {
inline const QString title = QStringLiteral("Quorvane");
inline const QString hint = QStringLiteral("Press Ctrl+V to paste\nor drag & drop files here");
inline const QString filteredTitle = QStringLiteral("No Matching Cards");
inline const QString filteredHint = QStringLiteral("The filters hide every card\nClear All in Filter shows them");
inline const QString searchedTitle = filteredTitle;
inline const QString searchedHint = QStringLiteral("No card matches the search\nClear it in Search (Ctrl+F)");
inline const QString trashTitle = QStringLiteral("Trash Is Empty");
inline const QString trashHint = QStringLiteral("Deleted cards wait here\nuntil the Trash is emptied");
enum class Reason { noCards, filtered, searched, emptyTrash };
struct Parts {
    bool title = false;
    bool hint = false;
};
Parts partsFor(QSizeF size);
void paint(QPainter& painter, const QRectF& area, const QColor& secondary, const QColor& foreground,
           Reason reason = Reason::noCards);
} // namespace SidebarEmptyState

} // namespace quorvane
