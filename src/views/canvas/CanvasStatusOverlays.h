#pragma once

#include <QWidget>

class QLabel;

namespace quorvane {

// The badges at the canvas's top left: a lock while the canvas is locked,
// then a red crossed-out eye in ghost mode. Takes no clicks.
class CanvasStatusBadges final : public QWidget {
    Q_OBJECT

public:
    static constexpr int badgeSide = 24;
    static constexpr int symbolSide = 15;
    static constexpr int spacing = 6;
    static constexpr QPoint origin{15, 35};

    explicit CanvasStatusBadges(QWidget* parent = nullptr);
    void setState(bool canvasLocked, bool ghostMode, double opacity);
    bool showsLock() const { return m_locked; }
    bool showsGhost() const { return m_ghost; }
    // Where the badges go, in the parent.
    QRect placement() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_locked = false;
    bool m_ghost = false;
    double m_opacity = 1.0;
};

// The eye shown for a moment in the canvas's centre after ghost mode is
// switched: crossed out and red while ghost mode is on, else white.
class CanvasGhostIndicator final : public QWidget {
    Q_OBJECT

public:
    static constexpr int symbolSide = 30;
    static constexpr int padding = 20;

    explicit CanvasGhostIndicator(QWidget* parent = nullptr);
    void setGhostMode(bool ghostMode);
    bool ghostMode() const { return m_ghost; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_ghost = false;
};

// "Copying images…" over the whole canvas while the board copies images:
// dims the canvas, takes its clicks and stays opaque whatever the canvas
// opacity.
class CanvasImportingOverlay final : public QWidget {
    Q_OBJECT

public:
    explicit CanvasImportingOverlay(QWidget* parent = nullptr);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QWidget* m_panel = nullptr;
    QLabel* m_label = nullptr;
};

} // namespace quorvane
