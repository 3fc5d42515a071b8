#pragma once

#include <QObject>

namespace quorvane {

class WindowManager;
struct WindowManagerDependencies;

// What every controller of the window manager shares: the manager it works
// for (the one owner of the windows and their published state) and its
// services. A controller's published fields fire the manager's changed().
class WindowManagerPart : public QObject {
public:
    explicit WindowManagerPart(WindowManager& manager);

protected:
    template <typename T>
    void publish(T& field, const T& value)
    {
        field = value;
        notifyChanged();
    }
    void notifyChanged();

    WindowManager& m_wm;
    const WindowManagerDependencies& m_deps;
};

} // namespace quorvane
