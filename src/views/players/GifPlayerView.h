#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QPainter;

namespace quorvane {

class GifEngine;
class PlaybackControlBar;
class Scheduler;

// Plays an animated image frame by frame from its own engine: starts when
// shown while visible with autoPlay, stops when hidden or made invisible,
// and lays the canvas or the sidebar play/pause button over the frames.
// A changed file gets a fresh engine.
class GifPlayerView : public QWidget {
    Q_OBJECT
public:
    enum class ContentMode { fit, fill };
    struct Options {
        bool isPreview = false;
        bool showControls = false;
        bool allowCanvasControls = false;
        bool autoPlay = false;
        ContentMode contentMode = ContentMode::fill;
    };

    GifPlayerView(const QString& filePath, Options options, Scheduler* scheduler = nullptr, QWidget* parent = nullptr);
    ~GifPlayerView() override;

    GifEngine* engine() const { return m_engine; }
    const QString& filePath() const { return m_filePath; }
    bool usesCanvasControls() const { return m_options.showControls && m_options.allowCanvasControls; }
    // Whether the play/pause button is drawn now.
    bool isButtonShown() const;
    QRectF buttonRect() const;
    // Where the button sits in an area of `size`: bottom left, the canvas set
    // larger than the sidebar set.
    static QRectF buttonRect(QSizeF size, bool canvasControls);
    static double buttonSymbolSize(bool canvasControls);

    void setPlayerVisible(bool visible);
    void setFilePath(const QString& filePath);

    // The round play/pause button (the sidebar grid paints it on its cells too).
    static void paintButton(QPainter& painter, const QRectF& button, bool playing, double symbolSize);

signals:
    // The engine for the container's transport bar (a new one after a file change).
    void engineChanged(GifEngine* engine);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void makeEngine();
    void start();

    QString m_filePath;
    Options m_options;
    Scheduler* m_scheduler = nullptr;
    GifEngine* m_engine = nullptr;
    bool m_visible = true;
    bool m_hovering = false;
};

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
