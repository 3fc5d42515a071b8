#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace quorvane {

class WindowSystem;

// Whether the application keeps its windows out of the taskbar and the
// pager: one rule for every top-level window it shows, its own managed
// windows and those Qt makes for it (alerts, file choosers, the capture
// toolbar). A window takes the rule when it is shown and whenever its native
// window is made anew, so no path that shows a window can leave it out.
// Windows that never belong in the taskbar (tool panels) keep their own wish;
// Qt's tool panels (the capture toolbar, the progress panel) stay out always.
class TaskbarRule : public QObject {
    Q_OBJECT
public:
    // Watches every window of the application while it lives.
    explicit TaskbarRule(WindowSystem& system, QObject* parent = nullptr);
    ~TaskbarRule() override;

    bool hidesWindows() const { return m_hides; }
    // Applied at once to every window shown now.
    void setHidesWindows(bool hide);

    // Windows of Qt's making follow the app onto every desktop the same
    // way; managed windows are given it by their owner.
    bool keepsAllDesktops() const { return m_allDesktops; }
    void setKeepsAllDesktops(bool all);

    // Windows the window manager lists at all: not menus, tooltips or
    // windows it never manages.
    static bool isListed(const QWidget* widget);
    // A tool panel of Qt's making: never a task of its own.
    static bool isPanel(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(QWidget* window);
    void applyDesktop(QWidget* window);
    void applyOnMap(QWidget* window);

    WindowSystem& m_system;
    bool m_hides = false;
    bool m_allDesktops = false;
    // Shown windows waiting to be mapped: the window manager drops states
    // set on a withdrawn window at times, so they go again once it has them.
    QList<QPointer<QWindow>> m_awaitingMap;
};

} // namespace quorvane
