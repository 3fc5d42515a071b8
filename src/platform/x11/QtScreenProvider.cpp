/*
 * Turns Qt's screen list into ScreenInfo values and merges Qt's separate screen signals into one
 * screensChanged. The values are built afresh on each call, so a receiver of the signal asks
 * screens() again. One flip height, taken from the primary screen, is applied to every frame in a
 * list, which keeps the screens in a common space.
 */
#include "platform/x11/QtScreenProvider.h"

#include <QGuiApplication>
#include <QScreen>
#include <QUuid>

namespace quorvane {

QtScreenProvider::QtScreenProvider(QObject* parent) : QObject(parent)
{
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        emit screensChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this](QScreen*) { emit screensChanged(); });
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this](QScreen*) { emit screensChanged(); });
}

// Screens present at construction and those added later both pass through here. Dropping the
// cleared pointers first keeps the list from growing as monitors are plugged and unplugged.
void QtScreenProvider::watch(QScreen* screen)
{
    m_watched.removeAll(nullptr);
    m_watched << screen;
    connect(screen, &QScreen::geometryChanged, this, &QtScreenProvider::screensChanged);
    connect(screen, &QScreen::availableGeometryChanged, this, &QtScreenProvider::screensChanged);
}

// A primary screen at y 0 that is 1080 high gives 1080. Without a primary screen the result is 0.
double QtScreenProvider::flipHeight() const
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return 0;
    const QRect g = primary->geometry();
    return double(g.y()) + g.height();
}

ScreenInfo QtScreenProvider::infoFor(QScreen* screen, double flipHeight)
{
    ScreenInfo info;
    info.name = screen->name();
    info.number = ScreenGeometry::screenNumberForName(info.name);
    info.frame = ScreenGeometry::toYUp(QRectF(screen->geometry()), flipHeight);
    info.visibleFrame = ScreenGeometry::toYUp(QRectF(screen->availableGeometry()), flipHeight);
    info.builtIn = ScreenGeometry::isBuiltInOutputName(info.name);
    // Qt reads manufacturer, model and serial from the EDID; without a
    // serial two equal monitors could not be told apart, so no identity.
    if (!screen->serialNumber().isEmpty()) {
        static const QUuid kNamespace(QStringLiteral("{6f1c3a52-8f0e-4c59-a1f4-3b7e2d9c0a11}"));
        // The line breaks keep the fields apart, so "AB" + "C" and "A" + "BC" give different
        // names. The uuid depends on this text and the namespace alone: changing either gives
        // every monitor a new one.
        const QString edid = screen->manufacturer() + QLatin1Char('\n') + screen->model() + QLatin1Char('\n') +
                             screen->serialNumber();
        info.uuid = QUuid::createUuidV5(kNamespace, edid).toString(QUuid::WithoutBraces).toUpper();
    }
    return info;
}

// The primary screen goes first because ScreenProvider::primary() takes the head of this list.
QList<ScreenInfo> QtScreenProvider::screens() const
{
    QList<ScreenInfo> list;
    const double h = flipHeight();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        list << infoFor(primary, h);
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary)
            list << infoFor(screen, h);
    }
    return list;
}

QScreen* QtScreenProvider::qtScreen(quint32 number) const
{
    for (QScreen* screen : QGuiApplication::screens()) {
        if (ScreenGeometry::screenNumberForName(screen->name()) == number)
            return screen;
    }
    return nullptr;
}

} // namespace quorvane
