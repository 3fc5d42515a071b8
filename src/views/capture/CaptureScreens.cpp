/*
 * Copies each QScreen's geometry and pixel ratio into a plain CaptureScreen value, so the list is
 * a snapshot that later screen changes leave untouched.
 */
#include "views/capture/CaptureScreens.h"

#include <QGuiApplication>
#include <QScreen>

namespace quorvane {

CaptureScreen captureScreen(const QScreen& screen)
{
    return CaptureScreen{QRectF(screen.geometry()), screen.devicePixelRatio(), screen.geometry().topLeft()};
}

QList<CaptureScreen> captureScreensFromQt()
{
    QList<CaptureScreen> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << captureScreen(*screen);
    return screens;
}

} // namespace quorvane
