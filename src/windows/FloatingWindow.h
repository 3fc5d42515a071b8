#pragma once

#include "windows/ManagedWindow.h"

#include <QPointer>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace quorvane {

// The main sidebar window (and the canvas window): frameless, on top while
// the window manager says so. It shows one content widget; until the real
// one is given, a quiet placeholder.
class FloatingWindow : public ManagedWindow {
    Q_OBJECT
public:
    explicit FloatingWindow(QWidget* parent = nullptr);

    // Takes ownership; the previous content is deleted. nullptr puts the
    // placeholder back.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    // Gives the content up, unparented and hidden, for another window to
    // take; the placeholder takes its place.
    QWidget* takeContent();

    // A strip laid over the content along one inner edge, full length at its
    // own thickness (the dock's resize handle); nullptr takes it away. Not owned.
    void setEdgeStrip(QWidget* strip, Qt::Edge edge);
    QWidget* edgeStrip() const { return m_edgeStrip; }

    // What the window manager's close (Alt+F4, a close button) does instead
    // of closing: unset, the window closes as any does.
    void setCloseRequestHandler(std::function<void()> handler) { m_closeRequested = std::move(handler); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void placeEdgeStrip();

    QPointer<QWidget> m_edgeStrip;
    Qt::Edge m_edgeStripEdge = Qt::BottomEdge;
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_content;
    QPointer<QLabel> m_placeholder;
    std::function<void()> m_closeRequested;
};

} // namespace quorvane
