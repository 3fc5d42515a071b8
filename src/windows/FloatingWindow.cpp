/*
 * Shows one content widget, or a placeholder label in its stead, filling the window through a
 * layout without margins. An optional strip lies over one edge outside that layout, so its
 * geometry is set by hand and it is raised again whenever the content or the window's size
 * changes. The constructor makes the layout before it calls setContent, which adds to it.
 */
#include "windows/FloatingWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvane {

FloatingWindow::FloatingWindow(QWidget* parent) : ManagedWindow(Qt::Window, parent)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("Quorvane"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The content never sets a minimum: only the mode does.
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
    setContent(nullptr);
}

void FloatingWindow::closeEvent(QCloseEvent* event)
{
    // A close() called by the program is not spontaneous and goes through, so the handler can
    // itself close the window.
    if (!m_closeRequested || !event->spontaneous()) {
        ManagedWindow::closeEvent(event);
        return;
    }
    // The queued call carries its own copy of the handler, and Qt drops it if the window is
    // destroyed first.
    event->ignore();
    // Not from inside the window's own event: the handler may retire it.
    QMetaObject::invokeMethod(this, [handler = m_closeRequested] { handler(); }, Qt::QueuedConnection);
}

void FloatingWindow::setContent(QWidget* content)
{
    // Deleting the old widget also takes it out of the layout and, if it was the placeholder,
    // nulls m_placeholder.
    if (m_content && m_content != content)
        delete m_content;
    if (!content) {
        auto* label = new QLabel(tr("Quorvane"), this);
        label->setAlignment(Qt::AlignCenter);
        label->setObjectName(QStringLiteral("sidebarPlaceholder"));
        label->setStyleSheet(QStringLiteral("QLabel#sidebarPlaceholder { background: #1f2023; color: #8a8d93;"
                                            " font-size: 15px; letter-spacing: 1px; }"));
        m_placeholder = label;
        content = label;
    } else if (m_placeholder && m_placeholder != content) {
        m_placeholder = nullptr;
    }
    m_content = content;
    content->setParent(this);
    m_layout->addWidget(content);
    content->show();
    if (m_edgeStrip)
        m_edgeStrip->raise();
}

QWidget* FloatingWindow::takeContent()
{
    QWidget* content = m_content;
    if (!content || content == m_placeholder)
        return nullptr;
    content->hide();
    m_layout->removeWidget(content);
    content->setParent(nullptr);
    // Cleared first, or setContent would delete the widget being handed over.
    m_content = nullptr;
    setContent(nullptr);
    return content;
}

void FloatingWindow::setEdgeStrip(QWidget* strip, Qt::Edge edge)
{
    m_edgeStrip = strip;
    m_edgeStripEdge = edge;
    if (!strip)
        return;
    // setParent hides the strip, hence the show() below.
    strip->setParent(this);
    placeEdgeStrip();
    strip->show();
}

void FloatingWindow::resizeEvent(QResizeEvent* event)
{
    ManagedWindow::resizeEvent(event);
    placeEdgeStrip();
}

void FloatingWindow::placeEdgeStrip()
{
    QWidget* strip = m_edgeStrip;
    if (!strip)
        return;
    const QSize hint = strip->sizeHint();
    // Capped at the window: a hint 8 high on the bottom edge of a 200 high window gives y = 192,
    // and in a 5 high one the strip is 5 thick.
    const int across = m_edgeStripEdge == Qt::TopEdge || m_edgeStripEdge == Qt::BottomEdge
                           ? std::min(hint.height(), height())
                           : std::min(hint.width(), width());
    switch (m_edgeStripEdge) {
    case Qt::TopEdge:
        strip->setGeometry(0, 0, width(), across);
        break;
    case Qt::BottomEdge:
        strip->setGeometry(0, height() - across, width(), across);
        break;
    case Qt::LeftEdge:
        strip->setGeometry(0, 0, across, height());
        break;
    case Qt::RightEdge:
        strip->setGeometry(width() - across, 0, across, height());
        break;
    }
    // Above the content, which is added later at times.
    strip->raise();
}

} // namespace quorvane
