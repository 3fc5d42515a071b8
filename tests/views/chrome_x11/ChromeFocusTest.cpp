#include "views/chrome/ChromeTooltip.h"
#include "views/chrome/SaveProgressPanel.h"
#include "views/chrome/SaveProgressPresenter.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <QScreen>

#include <gtest/gtest.h>

using namespace quorvane;

// Runs on an X server of its own with openbox (see tests/CMakeLists.txt):
// focus and clicks go through the real window manager.
namespace {

bool runXdotool(const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    const bool ok = process.waitForFinished(5000) && process.exitCode() == 0;
    if (output)
        *output = process.readAllStandardOutput();
    return ok;
}

// The X window the pointer is over, as the server sees it.
quint64 windowUnderPointer()
{
    QByteArray output;
    if (!runXdotool({QStringLiteral("getmouselocation"), QStringLiteral("--shell")}, &output))
        return 0;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("WINDOW="))
            return line.mid(7).toULongLong();
    }
    return 0;
}

class ChromeFocusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        mainWindow.setWindowTitle(QStringLiteral("main"));
        mainWindow.setGeometry(100, 100, 400, 200);
        mainWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
        mainWindow.activateWindow();
        mainWindow.setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&mainWindow));
    }

    QLineEdit mainWindow;
};

} // namespace

TEST_F(ChromeFocusTest, TheProgressPanelShowsWithoutTakingFocusAndKeysStillReachTheMainWindow)
{
    SaveProgressPresenter presenter(nullptr);
    presenter.setMainWindowProvider([this] { return static_cast<QWidget*>(&mainWindow); });
    presenter.show();
    SaveProgressPanel* panel = presenter.panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    EXPECT_EQ(QApplication::activeWindow(), &mainWindow);
    EXPECT_EQ(panel->windowHandle()->transientParent(), mainWindow.windowHandle());
    ASSERT_TRUE(runXdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("abc")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainWindow.text() == QLatin1String("abc"); }, 3000))
        << mainWindow.text().toStdString();
    presenter.hide();
    EXPECT_EQ(presenter.panel(), nullptr);
}

TEST_F(ChromeFocusTest, ATooltipOverItsHostLetsTheClickThrough)
{
    QPushButton host(QStringLiteral("Crop"));
    host.setWindowFlag(Qt::FramelessWindowHint); // placed where asked, no frame to shift it
    host.setGeometry(600, 400, 160, 60);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    int clicks = 0;
    QObject::connect(&host, &QPushButton::clicked, [&] { ++clicks; });
    // An offset of 30 centres the label on its host.
    ChromeTooltip tooltip(&host, QStringLiteral("Crop Image"), 30);
    // The window manager may still move the host after it is exposed: point
    // at its centre as it is now until the pointer is seen entering it.
    QPoint centre;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        centre = host.mapToGlobal(host.rect().center());
        runXdotool({QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("5")});
        runXdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y())});
        return QTest::qWaitFor([&] { return tooltip.isShown(); }, 200);
    }, 5000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tooltip.label()));
    EXPECT_TRUE(tooltip.label()->geometry().contains(centre));
    // The label lies under the pointer but takes no input: the server sees the host there.
    EXPECT_NE(windowUnderPointer(), quint64(tooltip.label()->windowHandle()->winId()));
    // It is drawn over the host, dark on the light button.
    const QPoint inLabel = tooltip.label()->geometry().topLeft() + QPoint(3, tooltip.label()->height() / 2);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage().pixelColor(inLabel).lightness() < 60;
    }, 3000));
    EXPECT_TRUE(tooltip.isShown());
    ASSERT_TRUE(runXdotool({QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicks == 1; }, 3000));
}
