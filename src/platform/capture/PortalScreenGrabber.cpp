/*
 * Serves screen grabs from one stored picture of the whole desktop. setPicture must come before
 * grab, which clips the wanted rectangle to the desktop, scales it onto the picture and copies
 * that part out. One mutex guards the picture and its desktop rectangle, so grabs on workers can
 * overlap with setPicture or clear.
 */
#include "platform/capture/PortalScreenGrabber.h"

#include <cmath>

namespace quorvane {

void PortalScreenGrabber::setPicture(const QImage& picture, const QRect& desktop)
{
    // Both members change under one lock, so a grab never scales a new picture by an old desktop.
    std::lock_guard lock(m_lock);
    m_picture = picture;
    m_desktop = desktop;
}

void PortalScreenGrabber::clear()
{
    std::lock_guard lock(m_lock);
    m_picture = QImage();
    m_desktop = QRect();
}

bool PortalScreenGrabber::hasPicture() const
{
    std::lock_guard lock(m_lock);
    return !m_picture.isNull();
}

QRect PortalScreenGrabber::rootRect() const
{
    std::lock_guard lock(m_lock);
    return m_desktop;
}

// With a desktop 1920 wide and a picture 3840 wide, x = 100 and width 50 map to pixels 200 to 299.
// Each axis has its own scale.
QRect PortalScreenGrabber::pictureRect(const QRect& rect, const QRect& desktop, const QSize& picture)
{
    // Also keeps the divisions below from dividing by zero.
    if (desktop.isEmpty() || picture.isEmpty())
        return {};
    const double sx = double(picture.width()) / desktop.width();
    const double sy = double(picture.height()) / desktop.height();
    // Outer edges rounded outward, so that no pixel of the rectangle is lost.
    const int left = int(std::floor((rect.left() - desktop.left()) * sx + 1e-9));
    const int top = int(std::floor((rect.top() - desktop.top()) * sy + 1e-9));
    const int right = int(std::ceil((rect.left() + rect.width() - desktop.left()) * sx - 1e-9));
    const int bottom = int(std::ceil((rect.top() + rect.height() - desktop.top()) * sy - 1e-9));
    // QRect's corner constructor includes the second corner, hence the minus one.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).intersected(QRect(QPoint(0, 0), picture));
}

Result<QImage> PortalScreenGrabber::grab(const QRect& rect) const
{
    std::lock_guard lock(m_lock);
    if (m_picture.isNull())
        return failure(QStringLiteral("the portal has given no picture of the screen"));
    const QRect part = pictureRect(rect.intersected(m_desktop), m_desktop, m_picture.size());
    if (part.isEmpty())
        return failure(QStringLiteral("the rectangle lies outside the screen"));
    // The copy owns its pixels, so it stays valid after clear() or a new picture.
    return m_picture.copy(part).convertToFormat(QImage::Format_RGB32);
}

Result<QImage> PortalScreenGrabber::grabWindow(quint32) const
{
    return failure(QStringLiteral("other programs' windows cannot be read in this session"));
}

QList<CapturableWindow> PortalScreenGrabber::windows(qint64) const
{
    return {};
}

} // namespace quorvane
