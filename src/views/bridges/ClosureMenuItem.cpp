#include "views/bridges/ClosureMenuItem.h"

#include <QMenu>

namespace quorvane {

ClosureMenuItem::ClosureMenuItem(const QString& title, std::function<void()> action, QObject* parent)
    : QAction(title, parent), m_action(std::move(action))
{
    connect(this, &QAction::triggered, this, [this] {
        // QAction never triggers while disabled; the check keeps a direct
        // trigger() from running a disabled item too.
        if (isEnabled() && m_action)
            m_action();
    });
}

void popUpOnce(QMenu* menu, const QPoint& globalPosition)
{
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] {
        // After the triggered signal of the chosen item.
        QMetaObject::invokeMethod(menu, &QObject::deleteLater, Qt::QueuedConnection);
    });
    menu->popup(globalPosition);
}

} // namespace quorvane
