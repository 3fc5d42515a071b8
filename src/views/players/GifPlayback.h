#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace quorvane {

class GifEngine;
class PlaybackControlBar;

// The round play/pause button the canvas and the sidebar grid lay over an
// animated image, bottom left; the canvas set is larger than the sidebar set.
namespace GifPlayButton {

QRectF rect(QSizeF area, bool canvasControls);
double symbolSize(bool canvasControls);
void paint(QPainter& painter, const QRectF& button, bool playing, double symbolSize);

} // namespace GifPlayButton

// The transport bar of an engine owned elsewhere (the preview's): no times,
// the scrubber spans the whole animation; a drag pauses, shows the frame
// under the pointer and resumes on release only when it played before.
class GifPlaybackControls : public QWidget {
    Q_OBJECT
public:
    explicit GifPlaybackControls(GifEngine* engine, QWidget* parent = nullptr);

    PlaybackControlBar* bar() const { return m_bar; }
    void dragStarted();
    void dragChanged(double position);
    void dragEnded(double position);

private:
    void refresh();

    QPointer<GifEngine> m_engine;
    PlaybackControlBar* m_bar = nullptr;
    bool m_wasPlayingBeforeDrag = false;
};

} // namespace quorvane
