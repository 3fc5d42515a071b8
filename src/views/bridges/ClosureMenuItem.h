#pragma once

#include <QAction>

#include <functional>

class QMenu;

namespace quorvane {

// A menu item that runs a stored action: context menus are assembled from
// closures that capture the card, folder or view they act on. An item its
// builder disabled stays disabled; choosing it runs the action once.
class ClosureMenuItem final : public QAction {
    Q_OBJECT

public:
    ClosureMenuItem(const QString& title, std::function<void()> action, QObject* parent = nullptr);

private:
    std::function<void()> m_action;
};

// Shows a menu made for one popup and lets it go afterwards: deleted later,
// never at once, since an item's triggered signal comes after aboutToHide.
void popUpOnce(QMenu* menu, const QPoint& globalPosition);

} // namespace quorvane
