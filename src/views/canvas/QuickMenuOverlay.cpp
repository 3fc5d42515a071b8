/*
 * Draws the open canvas menu as a centred panel over the whole widget and turns pointer and key
 * input into a moved highlight, a run action or a closed menu. The active menu, its options and
 * the selected index are all read from CanvasState; the overlay itself keeps only the row under
 * the pointer. Input handlers write to that state, and its changed signal leads back to refresh(),
 * which shows, hides or repaints. Painting and hit testing share panelRect() and rowRect(), so a
 * row is clicked exactly where it is drawn.
 */
#include "views/canvas/QuickMenuOverlay.h"

#include "viewmodels/canvas/CanvasMenu.h"
#include "viewmodels/canvas/CanvasState.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quorvane {

namespace {

const QColor quickMenuAccent(10, 132, 255);      // the system blue
const QColor quickMenuPanel(36, 36, 38, 242);     // window background at 0.95
constexpr double quickMenuIconWidth = 20.0;
constexpr double quickMenuSpacing = 12.0;

void quickMenuBars(QPainter& p, const QRectF& b, bool vertical, int edge)
{
    // An axis line at the aligned edge (or centre) and two bars against it.
    const double w = b.width(), h = b.height();
    if (!vertical) {
        const double x = edge < 0 ? b.left() + w * 0.15 : edge > 0 ? b.right() - w * 0.15 : b.center().x();
        p.drawLine(QPointF(x, b.top() + h * 0.05), QPointF(x, b.bottom() - h * 0.05));
        const double lengths[] = {0.6, 0.4};
        for (int i = 0; i < 2; ++i) {
            const double len = w * lengths[i];
            const double left = edge < 0 ? x + w * 0.1 : edge > 0 ? x - w * 0.1 - len : x - len / 2;
            p.drawRoundedRect(QRectF(left, b.top() + h * (0.2 + 0.35 * i), len, h * 0.22), 1.5, 1.5);
        }
    } else {
        const double y = edge < 0 ? b.top() + h * 0.15 : edge > 0 ? b.bottom() - h * 0.15 : b.center().y();
        p.drawLine(QPointF(b.left() + w * 0.05, y), QPointF(b.right() - w * 0.05, y));
        const double lengths[] = {0.6, 0.4};
        for (int i = 0; i < 2; ++i) {
            const double len = h * lengths[i];
            const double top = edge < 0 ? y + h * 0.1 : edge > 0 ? y - h * 0.1 - len : y - len / 2;
            p.drawRoundedRect(QRectF(b.left() + w * (0.2 + 0.35 * i), top, w * 0.22, len), 1.5, 1.5);
        }
    }
}

// Draws a line with an open head at both ends. From (1, 8) to (15, 8) the unit vector is (1, 0)
// and its normal (0, 1), so the barbs at the right tip end at (11.5, 10.8) and (11.5, 5.2).
void quickMenuArrow(QPainter& p, QPointF from, QPointF to)
{
    p.drawLine(from, to);
    const QPointF d = to - from;
    const double len = std::hypot(d.x(), d.y());
    // A line without length has no direction, and the division below would be by zero.
    if (len <= 0)
        return;
    const QPointF u = d / len, n(-u.y(), u.x());
    const double head = 3.5;
    for (const QPointF& tip : {to, from}) {
        // The barbs must point back along the shaft, so the direction flips between the two ends.
        const QPointF back = tip == to ? -u : u;
        p.drawLine(tip, tip + back * head + n * head * 0.8);
        p.drawLine(tip, tip + back * head - n * head * 0.8);
    }
}

} // namespace

QuickMenuOverlay::QuickMenuOverlay(CanvasState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    // Without tracking, moves arrive only while a button is held, and hovering would not
    // highlight.
    setMouseTracking(true);
    // The menu takes no keyboard focus; keys come in through handleKey() instead.
    setFocusPolicy(Qt::NoFocus);
    // Hidden until a menu opens: a child never hidden would show with the
    // canvas and take its first click.
    hide();
    connect(&m_state, &CanvasState::changed, this, [this] { refresh(); });
    // Catches a menu that was already open before the connection was made.
    refresh();
}

// Asks the state, not the widget's visibility. A menu type with an empty option list counts as no
// menu, so handleKey() then lets the keys through.
bool QuickMenuOverlay::isMenuShown() const
{
    return m_state.activeMenuType().has_value() && !m_state.menuOptions().empty();
}

void QuickMenuOverlay::refresh()
{
    const bool shown = isMenuShown();
    // Hidden explicitly, not merely not shown yet: a child never hidden
    // shows with its parent and, invisible, took every click on the canvas.
    if (shown == isHidden()) {
        // With the hovered row forgotten, the first move over the newly opened menu counts as
        // entering a row.
        m_hoveredRow = -1;
        setVisible(shown);
        if (shown)
            raise();
    }
    // Also reached when the menu was already showing, so a new selection or option list gets
    // painted.
    if (shown)
        update();
}

// The height follows the number of options: five give 2 * 6 + 5 * 40 = 212. In an 800 by 600
// overlay the panel then starts at (280, 194). Rounding keeps its corner on whole points when the
// space left over is odd.
QRectF QuickMenuOverlay::panelRect() const
{
    const double h = panelPadding * 2 + rowHeight * double(m_state.menuOptions().size());
    return QRectF(std::round((width() - panelWidth) / 2), std::round((height() - h) / 2), panelWidth, h);
}

QRectF QuickMenuOverlay::rowRect(int index) const
{
    const QRectF panel = panelRect();
    return QRectF(panel.left() + panelPadding, panel.top() + panelPadding + rowHeight * index,
                  panelWidth - 2 * panelPadding, rowHeight);
}

// Returns -1 for the padding and for everything outside the panel. Neighbouring rows share an edge
// and QRectF::contains() includes edges, so a point exactly on the border belongs to the upper
// row.
int QuickMenuOverlay::rowAt(QPointF point) const
{
    const int count = int(m_state.menuOptions().size());
    for (int i = 0; i < count; ++i) {
        if (rowRect(i).contains(point))
            return i;
    }
    return -1;
}

// Only clears the state; the widget is hidden by refresh() when the state reports the change.
void QuickMenuOverlay::close()
{
    m_state.setActiveMenuType(std::nullopt);
}

void QuickMenuOverlay::run(int index)
{
    const auto& options = m_state.menuOptions();
    // The index can come from the state's selection, so it is checked against the current list
    // before use.
    if (index < 0 || index >= int(options.size()))
        return;
    // A copy: the action may prepare another menu and replace the list.
    const auto action = options[size_t(index)].action;
    if (action)
        action();
    // An entry without an action closes the menu too.
    close();
}

bool QuickMenuOverlay::handleKey(QKeyEvent* event)
{
    if (!isMenuShown())
        return false;
    const int count = int(m_state.menuOptions().size());
    const int index = m_state.menuSelectionIndex();
    switch (event->key()) {
    case Qt::Key_Up:
        // Wraps at the top and treats an index outside the list as no selection: with three rows,
        // 0, -1 and 5 all go to 2, while 2 goes to 1.
        m_state.setMenuSelectionIndex(index <= 0 || index >= count ? count - 1 : index - 1);
        break;
    case Qt::Key_Down:
        // The mirror case: with three rows, 2 and -1 go to 0, while 0 goes to 1.
        m_state.setMenuSelectionIndex(index < 0 || index >= count - 1 ? 0 : index + 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Without a valid selection Return does nothing and the menu stays open.
        if (index >= 0 && index < count)
            run(index);
        break;
    case Qt::Key_Escape:
        close();
        break;
    default:
        break; // swallowed while the menu is open
    }
    event->accept();
    return true;
}

void QuickMenuOverlay::mouseMoveEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position());
    // Only entering a row moves the highlight; leaving keeps it.
    if (row != m_hoveredRow) {
        // Remembered even when it is -1, so coming back from the padding counts as entering again.
        // Moves within one row change nothing, which leaves a highlight set by the keys in place.
        m_hoveredRow = row;
        if (row >= 0)
            m_state.setMenuSelectionIndex(row);
    }
}

void QuickMenuOverlay::leaveEvent(QEvent*)
{
    // Otherwise a pointer returning to the row it left would not highlight it.
    m_hoveredRow = -1;
}

void QuickMenuOverlay::mousePressEvent(QMouseEvent* event)
{
    // Accepted wherever it lands, so the press does not travel on to the parent widget. A press on
    // the padding, or with another button on a row, leaves the menu open.
    event->accept();
    const int row = rowAt(event->position());
    if (row >= 0 && event->button() == Qt::LeftButton)
        run(row);
    else if (!panelRect().contains(event->position()))
        close();
}

void QuickMenuOverlay::paintEvent(QPaintEvent*)
{
    if (!isMenuShown())
        return;
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 3)); // the catcher
    const QRectF panel = panelRect();
    // A soft shadow 10 points down, in widening rings.
    p.setPen(Qt::NoPen);
    // Widest ring first, so the overlapping fills add up towards the panel. The alpha of a single
    // ring climbs from 0 at i = 10 to 5 at i = 1.
    for (int i = 10; i >= 1; --i) {
        const double grow = i * 2.0;
        p.setBrush(QColor(0, 0, 0, int(102 / 10.0 * (1.0 - i / 11.0) * 0.6)));
        p.drawRoundedRect(panel.translated(0, 10).adjusted(-grow, -grow, grow, grow), 12 + grow, 12 + grow);
    }
    QPainterPath shape;
    shape.addRoundedRect(panel, 12, 12);
    p.fillPath(shape, quickMenuPanel);
    p.setPen(QPen(QColor(255, 255, 255, 38), 1));
    p.setBrush(Qt::NoBrush);
    // The half-point inset keeps the one-point outline inside the panel's edge instead of
    // straddling it.
    p.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    QFont font = p.font();
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    p.setFont(font);
    const auto& options = m_state.menuOptions();
    for (int i = 0; i < int(options.size()); ++i) {
        const QRectF row = rowRect(i);
        // A selection outside the list matches no row, so nothing is highlighted.
        if (i == m_state.menuSelectionIndex()) {
            p.setPen(Qt::NoPen);
            p.setBrush(quickMenuAccent);
            p.drawRoundedRect(row, 6, 6);
        }
        double x = row.left() + 16;
        const CanvasMenuOption& option = options[size_t(i)];
        if (!option.icon.isEmpty()) {
            drawGlyph(p, option.icon, QRectF(x + 2, row.center().y() - 8, 16, 16), Qt::white);
            // The title moves 32 points right only in rows with an icon name: it starts 48 from
            // the row's left edge instead of 16. A name drawGlyph() does not know still leaves
            // that space empty.
            x += quickMenuIconWidth + quickMenuSpacing;
        }
        p.setPen(Qt::white);
        p.drawText(QRectF(x, row.top(), row.right() - 16 - x, row.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   option.title);
    }
}

bool QuickMenuOverlay::drawGlyph(QPainter& p, const QString& icon, const QRectF& b, const QColor& color)
{
    // Paired with restore() at the end, so the pen, brush and font set for a glyph do not leak
    // into the caller's title text.
    p.save();
    QPen pen(color, 1.4);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double w = b.width(), h = b.height();
    bool known = true;
    if (icon == QLatin1String("align.horizontal.left")) {
        quickMenuBars(p, b, false, -1);
    } else if (icon == QLatin1String("align.horizontal.right")) {
        quickMenuBars(p, b, false, 1);
    } else if (icon == QLatin1String("align.horizontal.center")) {
        quickMenuBars(p, b, false, 0);
    } else if (icon == QLatin1String("align.vertical.top")) {
        quickMenuBars(p, b, true, -1);
    } else if (icon == QLatin1String("align.vertical.bottom")) {
        quickMenuBars(p, b, true, 1);
    } else if (icon == QLatin1String("align.vertical.center")) {
        quickMenuBars(p, b, true, 0);
    } else if (icon == QLatin1String("square.grid.3x2")) {
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                p.drawRoundedRect(QRectF(b.left() + c * w / 3 + 1, b.top() + h * 0.18 + r * h * 0.34, w / 3 - 2,
                                         h * 0.3),
                                  1.2, 1.2);
    } else if (icon == QLatin1String("square.dashed")) {
        QPen dashed = pen;
        // Dash lengths count in pen widths, so 2 means 2.8 points here; the round caps lengthen
        // each dash and narrow the gaps.
        dashed.setDashPattern({2, 2});
        p.setPen(dashed);
        p.drawRoundedRect(b.adjusted(1.5, 1.5, -1.5, -1.5), 2.5, 2.5);
    } else if (icon == QLatin1String("textformat")) {
        QFont f = p.font();
        f.setPixelSize(int(h * 0.8));
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.drawText(b, Qt::AlignCenter, QStringLiteral("Aa"));
    } else if (icon == QLatin1String("folder")) {
        QPainterPath path;
        path.moveTo(b.left() + 1, b.top() + h * 0.25);
        path.lineTo(b.left() + w * 0.4, b.top() + h * 0.25);
        path.lineTo(b.left() + w * 0.5, b.top() + h * 0.35);
        path.lineTo(b.right() - 1, b.top() + h * 0.35);
        path.lineTo(b.right() - 1, b.bottom() - h * 0.15);
        path.lineTo(b.left() + 1, b.bottom() - h * 0.15);
        path.closeSubpath();
        p.drawPath(path);
    } else if (icon == QLatin1String("list.number")) {
        for (int i = 0; i < 3; ++i) {
            const double y = b.top() + h * (0.22 + 0.28 * i);
            // The round cap turns this point into a dot as wide as the pen.
            p.drawPoint(QPointF(b.left() + w * 0.15, y));
            p.drawLine(QPointF(b.left() + w * 0.35, y), QPointF(b.right() - 1, y));
        }
    } else if (icon == QLatin1String("calendar")) {
        const QRectF page = b.adjusted(1.5, 2.5, -1.5, -1.5);
        p.drawRoundedRect(page, 2, 2);
        p.drawLine(QPointF(page.left(), page.top() + h * 0.25), QPointF(page.right(), page.top() + h * 0.25));
    } else if (icon == QLatin1String("arrow.left.and.right")) {
        quickMenuArrow(p, QPointF(b.left() + 1, b.center().y()), QPointF(b.right() - 1, b.center().y()));
    } else if (icon == QLatin1String("arrow.up.and.down")) {
        quickMenuArrow(p, QPointF(b.center().x(), b.top() + 1), QPointF(b.center().x(), b.bottom() - 1));
    } else if (icon.startsWith(QLatin1String("arrow.up.left.and.down.right"))) {
        // Matched by prefix, so longer names that begin the same way get this pair of crossed
        // arrows too.
        quickMenuArrow(p, b.topLeft() + QPointF(2, 2), b.bottomRight() - QPointF(2, 2));
        quickMenuArrow(p, b.topRight() + QPointF(-2, 2), b.bottomLeft() + QPointF(2, -2));
    } else if (icon == QLatin1String("scalemass")) {
        QPainterPath path;
        path.moveTo(b.left() + w * 0.3, b.top() + h * 0.3);
        path.lineTo(b.right() - w * 0.3, b.top() + h * 0.3);
        path.lineTo(b.right() - 1, b.bottom() - 1);
        path.lineTo(b.left() + 1, b.bottom() - 1);
        path.closeSubpath();
        p.drawPath(path);
        p.drawEllipse(QPointF(b.center().x(), b.top() + h * 0.17), w * 0.12, h * 0.12);
    } else if (icon == QLatin1String("square.stack.3d.up")) {
        // Each outline sits a fifth of the height above the last and 1.5 to its right: in a
        // 16-point box the tops are at 8, 4.8 and 1.6.
        for (int i = 0; i < 3; ++i)
            p.drawRoundedRect(QRectF(b.left() + 2 + i * 1.5, b.top() + h * (0.5 - 0.2 * i), w - 7, h * 0.35), 1.5, 1.5);
    } else {
        known = false;
    }
    p.restore();
    return known;
}

} // namespace quorvane
