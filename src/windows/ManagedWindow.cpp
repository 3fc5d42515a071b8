#include "windows/ManagedWindow.h"

#include "platform/x11/WindowSystem.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QResizeEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace quorvane {

ManagedWindow::ManagedWindow(Qt::WindowFlags flags, QWidget* parent)
    : QWidget(parent, flags | Qt::FramelessWindowHint)
{
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this] {
        if (m_aboveWhileAppActive)
            applyKeepAbove();
    });
}

void ManagedWindow::setWindowSystem(WindowSystem* system)
{
    m_system = system;
    applyAll();
}

quint32 ManagedWindow::liveId(const QWidget* widget)
{
    const QWindow* handle = widget ? widget->windowHandle() : nullptr;
    return handle && handle->handle() ? quint32(handle->winId()) : 0;
}

quint32 ManagedWindow::nativeId() const
{
    // Only a window that exists natively; showEvent applies the rest.
    return liveId(this);
}

void ManagedWindow::setAlpha(double alpha)
{
    if (!std::isfinite(alpha))
        return;
    alpha = std::clamp(alpha, 0.0, 1.0);
    const bool wasInvisible = m_alpha <= invisibleAlpha;
    m_alpha = alpha;
    setWindowOpacity(alpha);
    const bool invisible = alpha <= invisibleAlpha;
    if (m_system && invisible != wasInvisible) {
        if (const quint32 id = nativeId()) {
            m_system->setInvisible(id, invisible);
            if (!invisible)
                reapplyMask();
        }
    }
}

void ManagedWindow::reapplyMask()
{
    // Making the window visible again resets its bounding shape, which is
    // also where a widget mask lives: set the mask again.
    const QRegion region = mask();
    if (region.isEmpty())
        return;
    clearMask();
    setMask(region);
}

void ManagedWindow::setIgnoresMouseEvents(bool ignores)
{
    if (ignores == m_ignoresMouse)
        return;
    const bool was = isClickThrough();
    m_ignoresMouse = ignores;
    applyClickThrough(was);
}

void ManagedWindow::setBlocked(bool blocked)
{
    if (blocked == m_blocked)
        return;
    const bool was = isClickThrough();
    m_blocked = blocked;
    applyClickThrough(was);
}

void ManagedWindow::applyClickThrough(bool wasClickThrough)
{
    if (isClickThrough() != wasClickThrough)
        applyInput();
}

void ManagedWindow::setInputRegion(const QRegion& region)
{
    if (region == m_inputRegion)
        return;
    m_inputRegion = region;
    applyInput();
}

void ManagedWindow::applyInput()
{
    const quint32 id = nativeId();
    if (!m_system || !id)
        return;
    if (isClickThrough() || m_inputRegion.isEmpty()) {
        m_system->setClickThrough(id, isClickThrough());
        return;
    }
    // The server counts native pixels.
    const qreal ratio = devicePixelRatioF();
    QRegion native;
    for (const QRect& r : m_inputRegion) {
        const QRectF scaled(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio);
        native += scaled.toAlignedRect();
    }
    m_system->setInputRegion(id, native);
}

void ManagedWindow::setStaysOnTop(bool onTop)
{
    if (onTop == m_staysOnTop)
        return;
    m_staysOnTop = onTop;
    applyKeepAbove();
}

void ManagedWindow::setShowsWithoutActivating(bool on)
{
    setAttribute(Qt::WA_ShowWithoutActivating, on);
    // Qt hands the attribute to a native window only when it makes one: a
    // window hidden and shown again would be mapped asking for the keys.
    if (QWindow* handle = windowHandle())
        handle->setProperty("_q_showWithoutActivating", on);
}

void ManagedWindow::setAboveWhileAppActive(bool on)
{
    if (on == m_aboveWhileAppActive)
        return;
    m_aboveWhileAppActive = on;
    applyKeepAbove();
}

bool ManagedWindow::isKeptAbove() const
{
    return m_staysOnTop ||
           (m_aboveWhileAppActive && QGuiApplication::applicationState() == Qt::ApplicationActive);
}

void ManagedWindow::applyKeepAbove()
{
    const bool above = isKeptAbove();
    if (above == m_keptAbove)
        return;
    m_keptAbove = above;
    // The widget's flags are what Qt gives a native window it makes anew.
    overrideWindowFlags(above ? windowFlags() | Qt::WindowStaysOnTopHint : windowFlags() & ~Qt::WindowStaysOnTopHint);
    if (QWindow* handle = windowHandle(); handle && !handle->isVisible()) {
        // QWidget::setWindowFlag would hide a shown window, and a shown
        // window given new flags is activated again: the state message below
        // is all a mapped window needs.
        handle->setFlag(Qt::WindowStaysOnTopHint, above);
    }
    if (!m_system)
        return;
    const quint32 id = nativeId();
    if (!id)
        return;
    m_system->setKeepAbove(id, above);
    // Qt writes its own Motif hints with the new flags.
    if (!m_moveResizeAllowed)
        m_system->setMoveResizeAllowed(id, false);
    // Joining the upper layer puts a window at its top: the window the
    // person works in, raised again, stays in front of it.
    if (above && isVisible()) {
        QWindow* focus = QGuiApplication::focusWindow();
        if (focus && focus != windowHandle() && focus->isVisible())
            focus->raise();
    }
}

void ManagedWindow::setOnAllDesktops(bool all)
{
    if (all == m_allDesktops)
        return;
    m_allDesktops = all;
    if (m_system) {
        if (const quint32 id = nativeId())
            m_system->setOnAllDesktops(id, all);
    }
}

void ManagedWindow::bringToCurrentDesktop()
{
    if (m_allDesktops || !m_system)
        return;
    if (const quint32 id = nativeId())
        m_system->bringToCurrentDesktop(id);
}

void ManagedWindow::setSkipTaskbar(bool skip)
{
    changeSkipTaskbar(m_skipTaskbar, skip);
}

void ManagedWindow::setTaskbarRule(bool hide)
{
    changeSkipTaskbar(m_ruleSkipsTaskbar, hide);
}

void ManagedWindow::changeSkipTaskbar(bool& wish, bool value)
{
    const bool was = skipsTaskbar();
    wish = value;
    if (skipsTaskbar() == was || !m_system)
        return;
    if (const quint32 id = nativeId())
        m_system->setSkipTaskbarAndPager(id, skipsTaskbar());
}

void ManagedWindow::setTransientFor(ManagedWindow* parent)
{
    if (parent == this)
        parent = nullptr;
    if (parent == m_transientFor)
        return;
    disconnect(m_transientLink);
    m_transientFor = parent;
    if (parent)
        m_transientLink = connect(parent, &ManagedWindow::nativeWindowMade, this, [this] { applyTransient(); });
    applyTransient();
}

void ManagedWindow::applyTransient()
{
    QWindow* handle = windowHandle();
    if (!handle)
        return;
    ManagedWindow* parent = m_transientFor;
    if (parent)
        parent->winId();
    QWindow* parentHandle = parent ? parent->windowHandle() : nullptr;
    if (handle->transientParent() != parentHandle)
        handle->setTransientParent(parentHandle);
    // Qt writes the link only when it maps the window: a shown one gets it here.
    if (m_system) {
        if (const quint32 id = nativeId())
            m_system->setTransientFor(id, parent ? liveId(parent) : 0);
    }
}

void ManagedWindow::setMoveResizeAllowed(bool allowed)
{
    if (allowed == m_moveResizeAllowed)
        return;
    m_moveResizeAllowed = allowed;
    if (m_system) {
        if (const quint32 id = nativeId())
            m_system->setMoveResizeAllowed(id, allowed);
    }
}

bool ManagedWindow::event(QEvent* event)
{
    // Qt makes the native window anew at times (a flag or surface change):
    // the new one starts without our rules.
    if (event->type() == QEvent::WinIdChange)
        nativeWindowChanged();
    return QWidget::event(event);
}

void ManagedWindow::nativeWindowChanged()
{
    m_rulesAfterMap = true;
    watchHandle();
    if (!liveId(this))
        return;
    applyAll();
    applyTransient();
    emit nativeWindowMade();
}

void ManagedWindow::watchHandle()
{
    if (QWindow* handle = windowHandle()) {
        handle->removeEventFilter(this);
        handle->installEventFilter(this);
    }
}

void ManagedWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_rulesAfterMap = true;
    applyAll();
    watchHandle();
}

void ManagedWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A withdrawn window loses its desktop and states to the window manager.
    m_rulesAfterMap = true;
}

bool ManagedWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A QWindow destroyed and created again keeps the widget's id cache at
    // times: its own surface event says so.
    if (event->type() == QEvent::PlatformSurface && watched == windowHandle() &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated)
        QMetaObject::invokeMethod(this, [this] { nativeWindowChanged(); }, Qt::QueuedConnection);
    if (watched == windowHandle() &&
        (event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::Resize))
        syncSizeWithHandleSoon();
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed()) {
        // Mapped means managed: the window manager reads rules set before
        // the map only at times (a withdrawn window's properties are wiped
        // a while after the unmap), so they go again as messages now.
        if (m_rulesAfterMap) {
            m_rulesAfterMap = false;
            applyAll();
            // A window manager forgets the links to a window it stopped managing.
            emit nativeWindowMade();
        } else if (!m_inputRegion.isEmpty()) {
            // A window manager that frames the window learns of its input
            // region only from a change made while it manages it.
            applyInput();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Moved onto a screen of another pixel ratio, the window hears of its new
// frame and of its new screen in two notices; when they cross, the widget
// keeps the size in points reckoned with the old ratio while its QWindow has
// the right one, and no later notice mends it.
void ManagedWindow::syncSizeWithHandleSoon()
{
    if (m_sizeSyncPending)
        return;
    m_sizeSyncPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_sizeSyncPending = false;
            QWindow* handle = windowHandle();
            if (!handle || !isVisible())
                return;
            const QSize actual = handle->geometry().size();
            if (actual.isEmpty() || actual == size())
                return;
            QResizeEvent resize(actual, size());
            QCoreApplication::sendEvent(handle, &resize);
        },
        Qt::QueuedConnection);
}

void ManagedWindow::applyAll()
{
    const quint32 id = nativeId();
    if (!m_system || !id)
        return;
    m_system->setInvisible(id, m_alpha <= invisibleAlpha);
    if (m_alpha > invisibleAlpha)
        reapplyMask();
    applyInput();
    // Qt's flag is for a native window it is about to map; a mapped one given
    // new flags is activated again, and gets the state as a message instead.
    const bool above = isKeptAbove();
    m_keptAbove = above;
    if (QWindow* handle = windowHandle(); handle && !handle->isVisible() &&
                                          handle->flags().testFlag(Qt::WindowStaysOnTopHint) != above)
        handle->setFlag(Qt::WindowStaysOnTopHint, above);
    m_system->setKeepAbove(id, above);
    if (m_allDesktops)
        m_system->setOnAllDesktops(id, true);
    if (skipsTaskbar())
        m_system->setSkipTaskbarAndPager(id, true);
    if (!m_moveResizeAllowed)
        m_system->setMoveResizeAllowed(id, false);
    if (m_transientFor)
        applyTransient();
}

} // namespace quorvane
