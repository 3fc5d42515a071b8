/*
 * Switches the desktop from outside with xdotool and checks that DesktopWatcher signals the change
 * and holds the new number.
 */
#include "platform/x11/DesktopWatcher.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane;

// Under openbox on a server of its own (see tests/CMakeLists.txt).
TEST(DesktopWatcherTest, ASwitchOfTheDesktopIsReported)
{
    DesktopWatcher watcher;
    ASSERT_TRUE(watcher.isAvailable());
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.currentDesktop().has_value(); }, 15000));
    QSignalSpy spy(&watcher, &DesktopWatcher::currentDesktopChanged);
    // Must differ from the current desktop, or there would be no change to report: 0 gives 1, any
    // other gives 0.
    const quint32 target = *watcher.currentDesktop() == 0 ? 1 : 0;
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("set_desktop"), QString::number(target)}),
              0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !spy.isEmpty(); }, 15000));
    EXPECT_EQ(watcher.currentDesktop(), target);
}
