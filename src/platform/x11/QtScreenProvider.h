#pragma once

#include "platform/x11/ScreenGeometry.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QScreen;

namespace quorvane {

// The screens Qt reports, converted to y-up space. Screens are held by
// guarded pointers: Qt deletes a removed screen, and a deferred step that
// still names it must find nothing rather than a dangling object.
class QtScreenProvider final : public QObject, public ScreenProvider {
    Q_OBJECT
public:
    explicit QtScreenProvider(QObject* parent = nullptr);

    QList<ScreenInfo> screens() const override;
    double flipHeight() const override;

    // The Qt screen of a screen number, none when it is gone.
    QScreen* qtScreen(quint32 number) const;
    static ScreenInfo infoFor(QScreen* screen, double flipHeight);

signals:
    // A screen came or went, moved, or its work area changed.
    void screensChanged();

private:
    void watch(QScreen* screen);

    QList<QPointer<QScreen>> m_watched;
};

} // namespace quorvane
