#pragma once

#include "platform/x11/HotkeyGrabber.h"
#include "platform/x11/KeyRepeatFilter.h"
#include "platform/x11/XConnection.h"

#include <QMap>
#include <QObject>

class QSocketNotifier;

namespace quorvane {

// Grabs on the root window through a private X connection: Command is Super,
// Option is Alt; each combination is grabbed plain and with Caps Lock, Num
// Lock and both, Num Lock's modifier read from the server's modifier map.
class X11HotkeyGrabber final : public QObject, public HotkeyGrabber {
    Q_OBJECT
public:
    explicit X11HotkeyGrabber(const QByteArray& display = {}, QObject* parent = nullptr);
    ~X11HotkeyGrabber() override;

    bool isAvailable() const { return m_x.isValid(); }

    HotkeyGrabStatus grab(quint32 id, const GlobalShortcutValue& value) override;
    void ungrab(quint32 id) override;

    // The X modifier mask of stored modifier bits (lock keys not included).
    static quint16 xModifiersForFlags(quint32 flags);
    quint16 numLockMask() const { return m_numLockMask; }
    // Presses seen on grabbed keys, autorepeat included.
    int rawPressCount() const { return m_rawPresses; }

    // Reads what the server has sent (also called by the socket notifier).
    void processEvents();

private:
    struct Grab {
        quint8 keycode = 0;
        quint16 modifiers = 0;
    };
    QList<quint16> lockVariants() const;
    void ungrabVariants(const Grab& grab);
    void readNumLockMask();
    void drainLater();

    XConnection m_x;
    QSocketNotifier* m_notifier = nullptr;
    quint16 m_numLockMask = 0;
    QMap<quint32, Grab> m_grabs;
    KeyRepeatFilter m_repeats;
    int m_rawPresses = 0;
    bool m_drainQueued = false;
};

} // namespace quorvane
