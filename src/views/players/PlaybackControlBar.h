#pragma once

#include <QString>
#include <QWidget>

namespace quorvane {

// Seconds as "m:ss" (minutes unbounded, no hour field). Non-finite values
// read as 0, negative ones are clamped to 0 and huge ones to 10^9 seconds,
// so no input prints a negative or overflowing time.
QString formatTime(double seconds);

// The transport strip under a previewed video or animation: play/pause,
// elapsed time, scrubber, total time. Holds no playback state: it shows what
// it is given and reports presses and scrubber drags. A press on the scrubber
// counts as a drag, so a click seeks; positions are clamped to 0..1.
class PlaybackControlBar : public QWidget {
    Q_OBJECT
public:
    explicit PlaybackControlBar(QWidget* parent = nullptr);

    void setPlaying(bool playing);
    void setTimes(const QString& current, const QString& total);
    void setProgress(double progress);

    bool isPlaying() const { return m_playing; }
    QString currentText() const { return m_current; }
    QString totalText() const { return m_total; }
    double progress() const { return m_progress; }
    // Geometry for tests and hit testing.
    QRectF buttonRect() const;
    QRectF scrubberRect() const;

    QSize sizeHint() const override;

signals:
    void togglePlayRequested();
    void dragStarted();
    void dragChanged(double position);
    void dragEnded(double position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF stripRect() const;
    double positionAt(double x) const;

    bool m_playing = false;
    QString m_current = QStringLiteral("0:00");
    QString m_total = QStringLiteral("0:00");
    double m_progress = 0.0;
    bool m_dragging = false;
};

} // namespace quorvane
