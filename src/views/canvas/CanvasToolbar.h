#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QSlider;
class QToolButton;

namespace quorvane {

class CanvasState;
class QuorvaneViewModel;

// The floating toolbar across the top of the canvas: the board's name (with
// "*" while unsaved), what the sidebar shows (a button that opens the
// folder explorer below itself), image smoothing, the canvas opacity, zoom
// out and in while held, fit, and the way back to the sidebar; and the
// opacity indicator shown while the opacity changes.
class CanvasToolbar final : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> fit;
        std::function<void()> leaveCanvas; // none: the button is not shown
        // Makes the folder explorer on the given parent; none: no explorer button.
        std::function<QWidget*(QWidget* parent)> makeExplorerPanel;
    };

    CanvasToolbar(QuorvaneViewModel& board, CanvasState& state, Actions actions, QWidget* parent = nullptr);
    ~CanvasToolbar() override;

    // Reads the board and canvas state again (name, smoothing, opacity).
    void refresh();
    // The status badges' width: the name pill moves right by it.
    void setBadgeInset(int pixels);

    QLabel* nameLabel() const { return m_name; }
    QCheckBox* smoothingSwitch() const { return m_smoothing; }
    QSlider* opacitySlider() const { return m_opacity; }
    QToolButton* zoomOutButton() const { return m_zoomOut; }
    QToolButton* zoomInButton() const { return m_zoomIn; }
    QToolButton* fitButton() const { return m_fit; }
    QLabel* opacityIndicator() const { return m_indicator; }
    QToolButton* explorerButton() const { return m_explorer; }
    // The open folder explorer; none while closed.
    QWidget* explorerPanel() const { return m_explorerPanel; }
    void toggleExplorer();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void endHeldZoom();
    void placeExplorerPanel();
    // Only the pills take clicks: the canvas shows (and is used) between them.
    void updateMask();

    QuorvaneViewModel& m_board;
    CanvasState& m_state;
    Actions m_actions;
    QLabel* m_name = nullptr;
    QCheckBox* m_smoothing = nullptr;
    QSlider* m_opacity = nullptr;
    QToolButton* m_zoomOut = nullptr;
    QToolButton* m_zoomIn = nullptr;
    QToolButton* m_fit = nullptr;
    QToolButton* m_leave = nullptr;
    QToolButton* m_explorer = nullptr;
    QPointer<QWidget> m_explorerPanel;
    QLabel* m_indicator = nullptr;
    bool m_zoomHeld = false;
};

} // namespace quorvane
