#include "media/images/ImageDecoding.h"

#include <QApplication>
#include <QImageReader>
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
    // Offscreen has no GL: web views draw only with the software backend.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && !qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    // Soft checks abort in tests; the web engine's sandbox refuses to start as root.
    qputenv("QUORVANE_STRICT_ASSERT", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QUORVANE_TEST_DATA"))
        qputenv("QUORVANE_TEST_DATA", QUORVANE_TEST_DATA_DIR);
    QStandardPaths::setTestModeEnabled(true);
    // Web pages (capture, highlighting) need the shared GL context set before the app exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // As the application sets it at start-up.
    QImageReader::setAllocationLimit(quorvane::ImageDecoding::readerAllocationLimitMB);
    QApplication::setOrganizationName(QStringLiteral("QuorvaneTests"));
    QApplication::setApplicationName(QStringLiteral("QuorvaneTests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
