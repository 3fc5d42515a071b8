/*
 * Lays out and paints the round play button for animated images, and connects a control bar to a
 * GifEngine. Bar signals drive the engine, and the engine's changed signal updates the bar through
 * refresh(). The engine may be null or be destroyed first, so each use checks the pointer.
 */
#include "views/players/GifPlayback.h"

#include "media/animated/GifEngine.h"
#include "views/players/PlaybackControlBar.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvane {

namespace {

struct GifButtonStyle {
    double symbol;
    double inset;
    double outer;
};

// Symbol size, padding around it and distance from the image's edges: the circle is 14 + 2 x 8 =
// 30 wide on the canvas and 10 + 2 x 4 = 18 otherwise.
GifButtonStyle gifButtonStyle(bool canvas)
{
    return canvas ? GifButtonStyle{14, 8, 12} : GifButtonStyle{10, 4, 6};
}

} // namespace

namespace GifPlayButton {

QRectF rect(QSizeF area, bool canvasControls)
{
    const GifButtonStyle style = gifButtonStyle(canvasControls);
    const double side = style.symbol + 2 * style.inset;
    // Measured from the bottom left: at height 200 the canvas button's top is 200 - 12 - 30 = 158.
    return QRectF(style.outer, area.height() - style.outer - side, side, side);
}

double symbolSize(bool canvasControls)
{
    return gifButtonStyle(canvasControls).symbol;
}

// Leaves its pen, brush and render hint set on the painter; a caller that needs the old ones must
// save them.
void paint(QPainter& painter, const QRectF& button, bool playing, double symbolSize)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 153));
    painter.drawEllipse(button);
    painter.setBrush(Qt::white);
    const QPointF c = button.center();
    const double s = symbolSize;
    if (playing) {
        painter.drawRect(QRectF(c.x() - s * 0.35, c.y() - s * 0.4, s * 0.25, s * 0.8));
        painter.drawRect(QRectF(c.x() + s * 0.1, c.y() - s * 0.4, s * 0.25, s * 0.8));
    } else {
        QPainterPath triangle;
        triangle.moveTo(c + QPointF(-s * 0.3, -s * 0.4));
        triangle.lineTo(c + QPointF(s * 0.4, 0));
        triangle.lineTo(c + QPointF(-s * 0.3, s * 0.4));
        triangle.closeSubpath();
        painter.drawPath(triangle);
    }
}

} // namespace GifPlayButton

GifPlaybackControls::GifPlaybackControls(GifEngine* engine, QWidget* parent)
    : QWidget(parent), m_engine(engine), m_bar(new PlaybackControlBar(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_bar);
    m_bar->setTimes(QString(), QString());
    connect(m_bar, &PlaybackControlBar::togglePlayRequested, this, [this] {
        if (m_engine)
            m_engine->togglePlay();
    });
    connect(m_bar, &PlaybackControlBar::dragStarted, this, &GifPlaybackControls::dragStarted);
    connect(m_bar, &PlaybackControlBar::dragChanged, this, &GifPlaybackControls::dragChanged);
    connect(m_bar, &PlaybackControlBar::dragEnded, this, &GifPlaybackControls::dragEnded);
    if (m_engine)
        connect(m_engine, &GifEngine::changed, this, &GifPlaybackControls::refresh);
    refresh();
}

void GifPlaybackControls::refresh()
{
    // Without an engine the bar keeps what it last showed.
    if (!m_engine)
        return;
    m_bar->setPlaying(m_engine->isPlaying());
    m_bar->setProgress(m_engine->progress());
}

void GifPlaybackControls::dragStarted()
{
    if (!m_engine)
        return;
    // Recorded before pausing; afterwards it would always read as not playing.
    m_wasPlayingBeforeDrag = m_engine->isPlaying();
    if (m_engine->isPlaying())
        m_engine->pause();
}

void GifPlaybackControls::dragChanged(double position)
{
    if (m_engine)
        m_engine->seek(std::clamp(position, 0.0, 1.0));
}

void GifPlaybackControls::dragEnded(double position)
{
    if (!m_engine)
        return;
    m_engine->seek(std::clamp(position, 0.0, 1.0));
    // Resumes only what the drag interrupted, and not a single frame image.
    if (m_wasPlayingBeforeDrag && !m_engine->isPlaying() && m_engine->frameCount() > 1)
        m_engine->play();
}

} // namespace quorvane
