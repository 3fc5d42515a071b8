#pragma once

#include <QCursor>
#include <QWidget>

#include <functional>

namespace quorvane {

// The borderless top-level that carries the capture toolbar or one screen's
// selection overlay. Escape, Return (and keypad Enter) and the digits 1 to 3
// (both keyboards) reach its callbacks and are used up even when a callback
// is empty; other keys go on as usual. The hosted view fills the panel.
class CaptureOverlayPanel : public QWidget {
    Q_OBJECT
public:
    enum class Kind {
        // A managed, frameless window kept on top: it takes the focus from
        // the window manager like any window.
        toolbar,
        // An override-redirect window over one whole screen, above
        // everything; the window manager never moves or focuses it.
        overlay,
    };
    enum class KeyAction { none, escape, enter, number1, number2, number3 };

    explicit CaptureOverlayPanel(Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    // Makes `view` the content, filling the panel; the panel owns it.
    void setContent(QWidget* view);
    QWidget* content() const { return m_content; }

    std::function<void()> onEscape;
    std::function<void()> onEnter;
    std::function<void(int)> onNumberKey;

    // What a key does on a panel (keypad keys count as their main keys).
    static KeyAction actionForKey(int key);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // True when the event went on to the content.
    bool forwardToContent(QMouseEvent* event);

    Kind m_kind;
    QWidget* m_content = nullptr;
    bool m_forwarding = false;
};

// The pointer shape of the window and full-screen overlays: a small camera.
QCursor captureCameraCursor();

} // namespace quorvane
