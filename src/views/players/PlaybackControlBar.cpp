/*
 * Draws the transport strip and turns mouse input on it into signals. The layout is a chain: the
 * strip comes from the widget's rectangle, the button from the strip, and the scrubber from both.
 * Painting and hit testing read the same rectangles, so a change to one constant moves both
 * together. The setters only store a value and schedule a repaint. During a drag the bar reports
 * positions but doesn't move its own fill; that happens when the receiver answers through
 * setProgress().
 */
#include "views/players/PlaybackControlBar.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

constexpr double outerPadding = 20.0;
constexpr double innerPaddingX = 16.0;
constexpr double innerPaddingY = 10.0;
constexpr double spacing = 12.0;
constexpr double buttonSide = 24.0;
constexpr double timeWidth = 45.0;
constexpr double scrubberHeight = 20.0;
constexpr double maxSeconds = 1e9;

// The symbol shows what a press will do, so playing draws the two pause bars. Sizes are fractions
// of the box's shorter side: a 24 px box gives bars 5.28 wide and 14.88 high, centred 4.8 px
// either side of the middle.
void paintPlayGlyph(QPainter& painter, const QRectF& box, bool playing, const QColor& color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const double s = std::min(box.width(), box.height());
    const QPointF c = box.center();
    if (playing) {
        const double barWidth = s * 0.22;
        const double height = s * 0.62;
        painter.drawRoundedRect(QRectF(c.x() - s * 0.2 - barWidth / 2, c.y() - height / 2, barWidth, height), 1.5, 1.5);
        painter.drawRoundedRect(QRectF(c.x() + s * 0.2 - barWidth / 2, c.y() - height / 2, barWidth, height), 1.5, 1.5);
    } else {
        QPainterPath triangle;
        triangle.moveTo(c + QPointF(-s * 0.24, -s * 0.32));
        triangle.lineTo(c + QPointF(s * 0.34, 0));
        triangle.lineTo(c + QPointF(-s * 0.24, s * 0.32));
        triangle.closeSubpath();
        painter.drawPath(triangle);
    }
}

} // namespace

QString formatTime(double seconds)
{
    if (!std::isfinite(seconds))
        return QStringLiteral("0:00");
    // The clamp must come before the cast, since converting a double that doesn't fit in qint64 is
    // undefined. Fractions are cut, not rounded: 59.9 gives "0:59" and 3725 gives "62:05".
    const qint64 whole = qint64(std::clamp(seconds, 0.0, maxSeconds));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

PlaybackControlBar::PlaybackControlBar(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(false);
}

QSize PlaybackControlBar::sizeHint() const
{
    return QSize(420, int(scrubberHeight + 2 * innerPaddingY + 8));
}

void PlaybackControlBar::setPlaying(bool playing)
{
    m_playing = playing;
    update();
}

void PlaybackControlBar::setTimes(const QString& current, const QString& total)
{
    m_current = current;
    m_total = total;
    update();
}

void PlaybackControlBar::setProgress(double progress)
{
    // Only non-finite values are replaced here, because a NaN would pass through the clamp in
    // paintEvent(). Values outside 0..1 are stored as given, and progress() returns them
    // unchanged.
    m_progress = std::isfinite(progress) ? progress : 0.0;
    update();
}

QRectF PlaybackControlBar::stripRect() const
{
    return QRectF(rect()).adjusted(outerPadding, 0, -outerPadding, 0);
}

QRectF PlaybackControlBar::buttonRect() const
{
    const QRectF strip = stripRect();
    return QRectF(strip.left() + innerPaddingX, strip.center().y() - buttonSide / 2, buttonSide, buttonSide);
}

// The scrubber takes what the button and the two time columns leave. At a width of 420 the strip
// runs from 20 to 400, the button ends at 60, and the scrubber spans 129 to 327, 198 px. In a
// widget too narrow for that, its width is 0 rather than negative.
QRectF PlaybackControlBar::scrubberRect() const
{
    const QRectF strip = stripRect();
    const double left = buttonRect().right() + spacing + timeWidth + spacing;
    const double right = strip.right() - innerPaddingX - timeWidth - spacing;
    return QRectF(left, strip.center().y() - scrubberHeight / 2, std::max(0.0, right - left), scrubberHeight);
}

double PlaybackControlBar::positionAt(double x) const
{
    const QRectF scrubber = scrubberRect();
    if (scrubber.width() <= 0)
        return 0.0;
    // Points beyond either end give 0 or 1, so a drag may leave the scrubber. With the track at
    // 129 to 327, x = 228 gives 0.5.
    return std::clamp((x - scrubber.left()) / scrubber.width(), 0.0, 1.0);
}

void PlaybackControlBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF strip = stripRect();
    QPainterPath shape;
    shape.addRoundedRect(strip, 12, 12);
    painter.fillPath(shape, QColor(28, 28, 30, 200));
    painter.setPen(QPen(QColor(255, 255, 255, 30), 1));
    painter.drawPath(shape);

    paintPlayGlyph(painter, buttonRect(), m_playing, Qt::white);

    QFont caption = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    caption.setPixelSize(11);
    painter.setFont(caption);
    const QRectF scrubber = scrubberRect();
    painter.setPen(Qt::white);
    painter.drawText(QRectF(buttonRect().right() + spacing, strip.top(), timeWidth, strip.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, m_current);
    painter.setPen(QColor(255, 255, 255, 178));
    painter.drawText(QRectF(scrubber.right() + spacing, strip.top(), timeWidth, strip.height()),
                     Qt::AlignVCenter | Qt::AlignRight, m_total);

    const QRectF track(scrubber.left(), scrubber.center().y() - 2, scrubber.width(), 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 77));
    painter.drawRoundedRect(track, 2, 2);
    // The fill never leaves the track, whatever progress it is given.
    const double fill = std::clamp(m_progress, 0.0, 1.0) * track.width();
    if (fill > 0) {
        painter.setBrush(palette().color(QPalette::Highlight));
        painter.drawRoundedRect(QRectF(track.left(), track.top(), fill, track.height()), 2, 2);
    }
}

void PlaybackControlBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The button reacts 6 px beyond its drawn box on each side, a 36 px target.
    if (buttonRect().adjusted(-6, -6, 6, 6).contains(event->position())) {
        emit togglePlayRequested();
        return;
    }
    // The whole 20 px height of the scrubber takes the press, though the visible track is only 4
    // px thick.
    if (!scrubberRect().contains(event->position()))
        return;
    m_dragging = true;
    // The start goes out before the first position, so a receiver can note its state and pause
    // before it is asked to seek.
    emit dragStarted();
    emit dragChanged(positionAt(event->position().x()));
}

void PlaybackControlBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        emit dragChanged(positionAt(event->position().x()));
}

void PlaybackControlBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    m_dragging = false;
    emit dragEnded(positionAt(event->position().x()));
}

} // namespace quorvane
