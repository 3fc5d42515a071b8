/*
 * Plays an animated image inside a widget with a play button painted over it, and also implements
 * the control bar that drives such an engine from outside. The view owns one GifEngine per file
 * path; the engine's changed signal triggers a repaint, and paintEvent() draws the current frame.
 * Playback depends on the widget being shown, on the flag from setPlayerVisible() and on the
 * autoPlay option. Whenever the engine is replaced or the view is shown, engineChanged tells
 * listeners which engine to use.
 */
#include "views/players/GifPlayerView.h"

#include "media/animated/GifEngine.h"
#include "views/players/PlaybackControlBar.h"

#include <QMouseEvent>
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

// Gives a button 30 wide and 12 from the edges on the canvas, 18 wide and 6 from the edges in the
// other set.
GifButtonStyle gifButtonStyle(bool canvas)
{
    return canvas ? GifButtonStyle{14, 8, 12} : GifButtonStyle{10, 4, 6};
}

} // namespace

GifPlayerView::GifPlayerView(const QString& filePath, Options options, Scheduler* scheduler, QWidget* parent)
    : QWidget(parent), m_filePath(filePath), m_options(options), m_scheduler(scheduler)
{
    setAttribute(Qt::WA_Hover);
    makeEngine();
}

// The engine is a child of the view, so Qt deletes it with the view.
GifPlayerView::~GifPlayerView() = default;

// The old engine is stopped at once but deleted later, so a call made from one of its own signals
// does not destroy it while it is still running.
void GifPlayerView::makeEngine()
{
    if (m_engine) {
        m_engine->pause();
        m_engine->deleteLater();
    }
    m_engine = new GifEngine(m_filePath, m_scheduler, this);
    connect(m_engine, &GifEngine::changed, this, qOverload<>(&QWidget::update));
}

void GifPlayerView::setFilePath(const QString& filePath)
{
    if (filePath == m_filePath)
        return;
    // Read before makeEngine() replaces the engine; the new one would not know that playback was
    // running.
    const bool wasPlaying = m_engine && m_engine->isPlaying();
    m_filePath = filePath;
    makeEngine();
    // Sent before playback starts, so listeners can switch to the new engine and miss none of its
    // changes.
    emit engineChanged(m_engine);
    if (wasPlaying || (isVisible() && m_visible && m_options.autoPlay))
        start();
    update();
}

// Does nothing for a single frame or an engine already playing, so callers need not check first.
void GifPlayerView::start()
{
    if (!m_engine->isPlaying() && m_engine->frameCount() > 1)
        m_engine->play();
}

// A second switch besides the widget's own visibility, for an owner that wants playback stopped
// while the widget stays shown. Without autoPlay, turning it on again does not resume.
void GifPlayerView::setPlayerVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    if (!visible)
        m_engine->pause();
    else if (m_options.autoPlay)
        start();
}

void GifPlayerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The constructor sends no signal, so this is how listeners connected after it learn of the
    // first engine. It repeats at each showing, possibly with the same engine.
    emit engineChanged(m_engine);
    if (m_visible && m_options.autoPlay)
        start();
}

void GifPlayerView::hideEvent(QHideEvent* event)
{
    // Pauses whatever the options say; only autoPlay in showEvent() starts it again.
    m_engine->pause();
    QWidget::hideEvent(event);
}

void GifPlayerView::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QWidget::enterEvent(event);
}

void GifPlayerView::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}

// Used for both painting and clicking, so a hidden button cannot be pressed.
bool GifPlayerView::isButtonShown() const
{
    if (m_hovering)
        return true;
    // The canvas set stays visible while paused; the sidebar set only on hover.
    return usesCanvasControls() && !m_engine->isPlaying();
}

QRectF GifPlayerView::buttonRect() const
{
    return buttonRect(QSizeF(size()), usesCanvasControls());
}

QRectF GifPlayerView::buttonRect(QSizeF size, bool canvasControls)
{
    const GifButtonStyle style = gifButtonStyle(canvasControls);
    const double side = style.symbol + 2 * style.inset;
    return QRectF(style.outer, size.height() - style.outer - side, side, side);
}

double GifPlayerView::buttonSymbolSize(bool canvasControls)
{
    return gifButtonStyle(canvasControls).symbol;
}

void GifPlayerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QImage& frame = m_engine->currentFrame();
    if (!frame.isNull()) {
        const QSizeF area(size());
        // Keeps the proportions. A 400 x 200 frame in a 200 x 200 view becomes 200 x 100 with 50
        // free above and below when fitted; otherwise it stays 400 x 200, starts at x = -100 and
        // loses its sides to the widget's clipping.
        const QSizeF scaled = QSizeF(frame.size())
                                  .scaled(area, m_options.contentMode == ContentMode::fit ? Qt::KeepAspectRatio
                                                                                          : Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(QPointF((area.width() - scaled.width()) / 2, (area.height() - scaled.height()) / 2),
                                 scaled),
                          frame);
    }
    if (!isButtonShown())
        return;
    paintButton(painter, buttonRect(), m_engine->isPlaying(), gifButtonStyle(usesCanvasControls()).symbol);
}

void GifPlayerView::paintButton(QPainter& painter, const QRectF& button, bool playing, double symbolSize)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 153));
    painter.drawEllipse(button);
    painter.setBrush(Qt::white);
    const QPointF c = button.center();
    const double s = symbolSize;
    if (playing) {
        // Both bars lie evenly about the centre: with size 20 they cover -7 to -2 and 2 to 7 and
        // are 16 high.
        painter.drawRect(QRectF(c.x() - s * 0.35, c.y() - s * 0.4, s * 0.25, s * 0.8));
        painter.drawRect(QRectF(c.x() + s * 0.1, c.y() - s * 0.4, s * 0.25, s * 0.8));
    } else {
        QPainterPath triangle;
        // The triangle reaches further right than left, 8 against 6 at size 20, which balances its
        // heavy left side.
        triangle.moveTo(c + QPointF(-s * 0.3, -s * 0.4));
        triangle.lineTo(c + QPointF(s * 0.4, 0));
        triangle.lineTo(c + QPointF(-s * 0.3, s * 0.4));
        triangle.closeSubpath();
        painter.drawPath(triangle);
    }
}

void GifPlayerView::mousePressEvent(QMouseEvent* event)
{
    // The hit area is the square around the circle, so its corners count too. Other presses go to
    // the base class, which lets the parent receive them.
    if (event->button() == Qt::LeftButton && isButtonShown() && buttonRect().contains(event->position())) {
        m_engine->togglePlay();
        update();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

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
    // Shows the engine's current state at once instead of waiting for its next change.
    refresh();
}

void GifPlaybackControls::refresh()
{
    if (!m_engine)
        return;
    m_bar->setPlaying(m_engine->isPlaying());
    m_bar->setProgress(m_engine->progress());
}

void GifPlaybackControls::dragStarted()
{
    if (!m_engine)
        return;
    // Must come before the pause, because dragEnded() uses it to decide whether to resume.
    m_wasPlayingBeforeDrag = m_engine->isPlaying();
    if (m_engine->isPlaying())
        m_engine->pause();
}

// Positions are fractions of the whole animation; a pointer beyond the bar is held at its end, so
// 1.2 becomes 1.0.
void GifPlaybackControls::dragChanged(double position)
{
    if (m_engine)
        m_engine->seek(std::clamp(position, 0.0, 1.0));
}

void GifPlaybackControls::dragEnded(double position)
{
    if (!m_engine)
        return;
    // Seeks once more, so the release position counts even if no dragChanged() reported it.
    m_engine->seek(std::clamp(position, 0.0, 1.0));
    if (m_wasPlayingBeforeDrag && !m_engine->isPlaying() && m_engine->frameCount() > 1)
        m_engine->play();
}

} // namespace quorvane
