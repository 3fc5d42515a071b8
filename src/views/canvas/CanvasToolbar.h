#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <QUuid>

#include <functional>
#include <vector>

class QLabel;
class QSlider;
class QToolButton;

namespace quorvane {

class CanvasState;
class FolderExplorerPanel;
class QuorvaneViewModel;
class Scheduler;

// The opacity indicator at the canvas's leading edge: a track with a white
// level as tall as the opacity is of the whole.
class CanvasOpacityIndicator final : public QWidget {
public:
    static constexpr int trackHeight = 150;
    explicit CanvasOpacityIndicator(QWidget* parent);
    void setLevel(double opacity);
    double level() const { return m_level; }
    // The canvas's opacity: the indicator fades with it.
    void setFade(double opacity);
    double fade() const { return m_fade; }
    // The white level, in the indicator's coordinates.
    QRectF levelRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_level = 1.0;
    double m_fade = 1.0;
};

// A small on/off switch: a capsule track, filled with the accent colour
// while on, and a white knob at the end it stands for.
class CanvasToolbarSwitch final : public QAbstractButton {
public:
    explicit CanvasToolbarSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {30, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The floating toolbar across the top of the canvas: the board's name (with
// "*" while unsaved), the folder explorer (what the board shows, the canvas
// included), image smoothing, the canvas opacity, zoom out and in while
// held, fit, and the way back to the sidebar; and the opacity indicator
// shown while the opacity changes.
class CanvasToolbar final : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> fit;
        std::function<void()> leaveCanvas; // none: the button is not shown
        // A folder's images in the presentation panel (the explorer's entry).
        std::function<void(const std::vector<QUuid>&)> present;
    };

    CanvasToolbar(QuorvaneViewModel& board, CanvasState& state, Scheduler& scheduler, Actions actions,
                  QWidget* parent = nullptr);
    ~CanvasToolbar() override;

    // Reads the board and canvas state again (name, smoothing, opacity).
    void refresh();
    // The status badges' width: the name pill moves right by it.
    void setBadgeInset(int pixels);
    // How far down from the top the pills reach: what a fit keeps cards below.
    int coveredHeight() const;

    QLabel* nameLabel() const { return m_name; }
    QAbstractButton* smoothingSwitch() const { return m_smoothing; }
    QSlider* opacitySlider() const { return m_opacity; }
    QToolButton* zoomOutButton() const { return m_zoomOut; }
    QToolButton* zoomInButton() const { return m_zoomIn; }
    QToolButton* fitButton() const { return m_fit; }
    CanvasOpacityIndicator* opacityIndicator() const { return m_indicator; }
    QToolButton* explorerButton() const { return m_explorerButton; }
    // The explorer panel hanging below its button; none while closed.
    FolderExplorerPanel* explorerPanel() const { return m_explorerPanel; }
    void setExplorerShown(bool shown);
    // The pills and the opacity indicator fade with the canvas.
    void setFade(double opacity);
    double fade() const { return m_fade; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void endHeldZoom();
    void placeExplorerPanel();
    // Only the pills take clicks: the canvas shows (and is used) between them.
    void updateMask();

    QuorvaneViewModel& m_board;
    CanvasState& m_state;
    Actions m_actions;
    QLabel* m_name = nullptr;
    CanvasToolbarSwitch* m_smoothing = nullptr;
    QSlider* m_opacity = nullptr;
    QToolButton* m_zoomOut = nullptr;
    QToolButton* m_zoomIn = nullptr;
    QToolButton* m_fit = nullptr;
    QToolButton* m_leave = nullptr;
    QToolButton* m_explorerButton = nullptr;
    FolderExplorerPanel* m_explorerPanel = nullptr; // on the canvas, below the button
    Scheduler& m_scheduler;
    CanvasOpacityIndicator* m_indicator = nullptr;
    bool m_zoomHeld = false;
    double m_fade = 1.0;
};

} // namespace quorvane
