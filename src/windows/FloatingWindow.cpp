#include "windows/FloatingWindow.h"

#include <QLabel>
#include <QVBoxLayout>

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

void FloatingWindow::setContent(QWidget* content)
{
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
}

void FloatingWindow::setFloatingConstraints(bool floating)
{
    setMinimumSize(floating ? floatingMinimumSize : QSize(0, 0));
}

} // namespace quorvane
