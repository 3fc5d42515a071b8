#pragma once

#include <QPoint>
#include <QtGlobal>

#include <functional>

namespace quorvane {

// The pointer as the X server reports it: position on the virtual screen in
// Qt's global points (as window geometry is given), buttons held and
// modifier keys held, wherever the pointer is.
struct PointerState {
    QPoint position;
    Qt::MouseButtons buttons = Qt::NoButton;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    // False when the server could not be asked; buttons then read as none,
    // so that nothing waits for a release that will never be seen.
    bool valid = false;
};

// Global pointer state and its changes anywhere on the desktop, also over
// other applications' windows. Handlers run on the main thread, at most once
// per event-loop turn however many events arrived.
class PointerWatcher {
public:
    using Handler = std::function<void(const PointerState&)>;
    using Subscription = quint64;

    virtual ~PointerWatcher() = default;

    // Asks the server now.
    virtual PointerState current() const = 0;
    // 0 is never a valid subscription.
    virtual Subscription subscribe(Handler handler) = 0;
    // Unknown subscriptions are ignored.
    virtual void unsubscribe(Subscription subscription) = 0;
};

} // namespace quorvane
