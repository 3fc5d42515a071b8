/*
 * Checks that a menu item runs its closure when triggered while enabled, and that a menu popped up
 * once is deleted after its chosen item has run.
 */
#include "views/bridges/ClosureMenuItem.h"

#include <QMenu>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

TEST(ClosureMenuItemTest, ChoosingRunsTheCapturedActionOnce)
{
    QStringList ran;
    const QString captured = QStringLiteral("folder 3");
    ClosureMenuItem item(QStringLiteral("Present"), [&ran, captured] { ran << captured; });
    item.trigger();
    EXPECT_EQ(ran, QStringList{captured});
}

TEST(ClosureMenuItemTest, ADisabledItemNeverRuns)
{
    int ran = 0;
    ClosureMenuItem item(QStringLiteral("Delete"), [&ran] { ++ran; });
    item.setEnabled(false);
    item.trigger();
    // QAction::trigger() already does nothing on a disabled action. Emitting the signal directly
    // checks that the item itself also refuses to run.
    emit item.triggered(false);
    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(item.isEnabled());
}

TEST(ClosureMenuItemTest, AMenuShownOnceGoesAfterItsChosenItemRan)
{
    int ran = 0;
    // The QPointer turns null when the menu is deleted, which the last check waits for. The item
    // is a child of the menu and goes with it, so the deletion must come after the trigger.
    QPointer<QMenu> menu = new QMenu;
    auto* item = new ClosureMenuItem(QStringLiteral("Rename"), [&ran] { ++ran; }, menu);
    menu->addAction(item);
    popUpOnce(menu, QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // Hidden first, then triggered, as a real choice does.
    menu->hide();
    item->trigger();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(QTest::qWaitFor([&menu] { return menu.isNull(); }));
}

} // namespace
} // namespace quorvane::test
