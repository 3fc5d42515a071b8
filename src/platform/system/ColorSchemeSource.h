#pragma once

#include <QObject>

namespace quorvane {

enum class ColorScheme { light, dark };

// Where the desktop's light or dark preference comes from.
class ColorSchemeSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Asks for the current scheme; the answer comes as schemeRead (at once or
    // later). A desktop that cannot tell reads as light.
    virtual void requestScheme() = 0;
    // Subscribes to (or drops) the desktop's change notice; a second
    // subscription is not made.
    virtual void setWatching(bool watching) = 0;
    virtual bool isWatching() const = 0;

signals:
    void schemeRead(quorvane::ColorScheme scheme);
    void schemeChanged(quorvane::ColorScheme scheme);
};

} // namespace quorvane
