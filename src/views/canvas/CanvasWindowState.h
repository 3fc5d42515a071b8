#pragma once

#include <QObject>

namespace quorvane {

// What the canvas shows of its window's state: ghost mode and the short
// indicator after it is toggled. The window layer implements it; tests give
// a double.
class CanvasWindowState : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    virtual bool isGhostMode() const = 0;
    virtual bool showsGhostIndicator() const = 0;
    // Whether a compositor blends the window with what lies under it.
    // Without one translucent pixels show black, so the canvas is opaque.
    virtual bool isSeeThrough() const { return true; }

signals:
    void changed();
};

} // namespace quorvane
