#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

// The application starts without the web engine's GL context (a software GL
// driver costs about a second and 50 MB at launch) and makes it for the first
// web page, which then still loads and runs. Only X11 has GL here: the probe
// runs on the display of the test run.
TEST(ProcessSetupTest, WebPagesGetTheirGLContextOnlyWhenTheFirstOneIsMade)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display";
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("QT_QUICK_BACKEND"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral(WEB_GRAPHICS_PROBE), QStringList());
    ASSERT_TRUE(probe.waitForFinished(90000));
    ASSERT_EQ(probe.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("start 0 0"), QStringLiteral("page 1 Hello"), QStringLiteral("after 1")}));
}

} // namespace
} // namespace quorvane::test
