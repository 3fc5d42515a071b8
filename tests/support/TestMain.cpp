#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

// Every suite runs inside one QApplication, with the XDG folders pointed at a
// throw-away place so that no test touches the user's own board or settings.
int main(int argc, char** argv)
{
    // Offscreen unless a suite asks for a real display (the X11 ones run under Xvfb
    // with QT_QPA_PLATFORM=xcb); test discovery runs without the test environment.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    // Web pages (capture, highlighting) need the shared GL context set before the app exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("QuorvaneTests"));
    QApplication::setApplicationName(QStringLiteral("QuorvaneTests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
