#pragma once

#include <QAbstractNativeEventFilter>

namespace quorvane {

// Tells how the keys last came to one of our windows. When another program's
// menu (or any keyboard grab) lets go, the X server hands the keys back to the
// window that had them: the application becomes active again without the
// person having turned to it.
class FocusGrabWatcher final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    bool keysCameBackFromAGrab() const { return m_fromGrab; }

private:
    bool m_fromGrab = false;
};

} // namespace quorvane
