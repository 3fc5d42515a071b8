/*
 * Rounds a popup's corners by translucency or by a mask, a choice made once in apply() from the
 * host window's translucency attribute. Only the masked case creates a filter object, which recuts
 * the mask when the popup is resized or shown.
 */
#include "views/chrome/RoundedPopupShape.h"

#include "views/chrome/PanelFrame.h"

#include <QEvent>
#include <QWidget>

namespace quorvane {

RoundedPopupShape::RoundedPopupShape(QWidget* popup, qreal radius) : QObject(popup), m_popup(popup), m_radius(radius)
{
    popup->installEventFilter(this);
}

void RoundedPopupShape::apply(QWidget* popup, const QWidget* host, qreal radius, const QColor& backdrop)
{
    // No host counts as an opaque one, so the popup is masked.
    const QWidget* hostWindow = host ? host->window() : nullptr;
    const bool seeThrough = hostWindow && hostWindow->testAttribute(Qt::WA_TranslucentBackground);
    popup->setAttribute(Qt::WA_TranslucentBackground, seeThrough);
    if (seeThrough)
        return;
    popup->setAttribute(Qt::WA_NoSystemBackground, false);
    QPalette palette = popup->palette();
    QColor opaque = backdrop;
    opaque.setAlpha(255);
    palette.setColor(QPalette::Window, opaque);
    popup->setPalette(palette);
    popup->setAutoFillBackground(true);
    // The popup is the parent and deletes this object with itself.
    auto* shape = new RoundedPopupShape(popup, radius);
    shape->cut();
}

bool RoundedPopupShape::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_popup && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        cut();
    return QObject::eventFilter(watched, event);
}

void RoundedPopupShape::cut()
{
    const QRegion region = PanelFrame::region(m_popup->rect(), m_radius);
    // An empty region leaves the present mask alone, and an equal one is not set again.
    if (!region.isEmpty() && m_popup->mask() != region)
        m_popup->setMask(region);
}

} // namespace quorvane
