#include "windows/ManagedWindow.h"

#include "platform/x11/WindowSystem.h"

#include <QEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace quorvane {

ManagedWindow::ManagedWindow(Qt::WindowFlags flags, QWidget* parent)
    : QWidget(parent, flags | Qt::FramelessWindowHint)
{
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
    if (QWindow* handle = windowHandle()) {
        // QWidget::setWindowFlag would hide a shown window.
        handle->setFlag(Qt::WindowStaysOnTopHint, onTop);
    } else {
        setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    }
    if (m_system) {
        if (const quint32 id = nativeId()) {
            m_system->setKeepAbove(id, onTop);
            // Qt writes its own Motif hints with the new flags.
            if (!m_moveResizeAllowed)
                m_system->setMoveResizeAllowed(id, false);
        }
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

void ManagedWindow::setSkipTaskbar(bool skip)
{
    if (skip == m_skipTaskbar)
        return;
    m_skipTaskbar = skip;
    if (m_system) {
        if (const quint32 id = nativeId())
            m_system->setSkipTaskbarAndPager(id, skip);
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

void ManagedWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyAll();
    if (QWindow* handle = windowHandle()) {
        handle->removeEventFilter(this);
        handle->installEventFilter(this);
    }
}

bool ManagedWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A window manager that frames the window learns of its input region
    // only from a change made while it manages it; the frame would take
    // the clicks outside the region otherwise. Exposed means managed.
    if (event->type() == QEvent::Expose && watched == windowHandle() && !m_inputRegion.isEmpty()
        && windowHandle()->isExposed())
        applyInput();
    return QWidget::eventFilter(watched, event);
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
    m_system->setKeepAbove(id, m_staysOnTop);
    if (m_allDesktops)
        m_system->setOnAllDesktops(id, true);
    if (m_skipTaskbar)
        m_system->setSkipTaskbarAndPager(id, true);
    if (!m_moveResizeAllowed)
        m_system->setMoveResizeAllowed(id, false);
}

} // namespace quorvane
