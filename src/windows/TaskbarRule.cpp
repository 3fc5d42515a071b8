#include "windows/TaskbarRule.h"

#include "platform/x11/WindowSystem.h"
#include "windows/ListedWindowType.h"
#include "windows/ManagedWindow.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace quorvane {

namespace {

// Set on a window of Qt's making that the rule took out of the taskbar, so
// that lifting the rule gives back only what it took.
constexpr char hiddenByRule[] = "quorvaneHiddenFromTaskbar";
// The same for the window put on every desktop.
constexpr char allDesktopsByRule[] = "quorvaneOnAllDesktops";

using WindowSetter = void (WindowSystem::*)(quint32, bool);

// One rule on a window of Qt's making: set while the rule is on, given back
// only where the rule had set it (`mark` remembers).
void applyMarked(WindowSystem& system, QWidget* window, const char* mark, bool on, WindowSetter set)
{
    if (!on && !window->property(mark).toBool())
        return;
    const quint32 id = ManagedWindow::liveId(window);
    if (!id)
        return;
    (system.*set)(id, on);
    window->setProperty(mark, on);
}

} // namespace

TaskbarRule::TaskbarRule(WindowSystem& system, QObject* parent) : QObject(parent), m_system(system)
{
    if (qApp)
        qApp->installEventFilter(this);
}

TaskbarRule::~TaskbarRule()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool TaskbarRule::isListed(const QWidget* widget)
{
    if (!widget || !widget->isWindow() || !isListedWindowType(widget->windowType()))
        return false;
    return !widget->windowFlags().testFlag(Qt::X11BypassWindowManagerHint);
}

void TaskbarRule::setHidesWindows(bool hide)
{
    if (hide == m_hides)
        return;
    m_hides = hide;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (isListed(window))
            apply(window);
}

void TaskbarRule::setKeepsAllDesktops(bool all)
{
    if (all == m_allDesktops)
        return;
    m_allDesktops = all;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (isListed(window) && window->isVisible())
            applyDesktop(window);
}

void TaskbarRule::applyDesktop(QWidget* window)
{
    if (qobject_cast<ManagedWindow*>(window))
        return;
    applyMarked(m_system, window, allDesktopsByRule, m_allDesktops, &WindowSystem::setOnAllDesktops);
}

void TaskbarRule::apply(QWidget* window)
{
    applyDesktop(window);
    if (auto* managed = qobject_cast<ManagedWindow*>(window)) {
        // It keeps the rule with its own wish and applies both itself.
        managed->setTaskbarRule(m_hides);
        return;
    }
    applyMarked(m_system, window, hiddenByRule, m_hides || isPanel(window), &WindowSystem::setSkipTaskbarAndPager);
}

bool TaskbarRule::isPanel(const QWidget* window)
{
    return window->windowType() == Qt::Tool;
}

void TaskbarRule::applyOnMap(QWidget* window)
{
    if (qobject_cast<ManagedWindow*>(window) || (!m_hides && !m_allDesktops && !isPanel(window)))
        return;
    QWindow* handle = window->windowHandle();
    if (handle && !m_awaitingMap.contains(handle))
        m_awaitingMap << handle;
}

bool TaskbarRule::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::WinIdChange:
        if (watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (isListed(widget)) {
                apply(widget);
                if (event->type() == QEvent::Show)
                    applyOnMap(widget);
            }
        }
        break;
    case QEvent::Expose:
        if (!m_awaitingMap.isEmpty() && watched->isWindowType()) {
            auto* handle = static_cast<QWindow*>(watched);
            m_awaitingMap.removeAll(nullptr);
            if (handle->isExposed() && m_awaitingMap.removeAll(handle) > 0) {
                // Mapped means managed: the states go again as messages.
                for (QWidget* window : QApplication::topLevelWidgets())
                    if (window->windowHandle() == handle && isListed(window))
                        apply(window);
            }
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quorvane
