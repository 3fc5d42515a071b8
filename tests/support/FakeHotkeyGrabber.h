#pragma once

#include "platform/x11/HotkeyGrabber.h"

#include <QMap>
#include <QList>
#include <QSet>

namespace quorvane {

// Test grabber: holds combinations in a table, refuses the ones marked taken
// and lets a test press keys and change the keyboard mapping.
class FakeHotkeyGrabber final : public HotkeyGrabber {
public:
    HotkeyGrabStatus grab(quint32 id, const GlobalShortcutValue& value) override
    {
        ++grabCalls;
        if (taken.contains(value))
            return HotkeyGrabStatus::refused;
        if (unmapped.contains(value.keyCode))
            return HotkeyGrabStatus::unmappedKey;
        grabs.insert(id, value);
        return HotkeyGrabStatus::grabbed;
    }
    void ungrab(quint32 id) override { grabs.remove(id); }

    void press(quint32 id)
    {
        if (grabs.contains(id) && onPressed)
            onPressed(id);
    }
    void changeMapping()
    {
        grabs.clear();
        if (onMappingChanged)
            onMappingChanged();
    }

    QMap<quint32, GlobalShortcutValue> grabs;
    QList<GlobalShortcutValue> taken;
    QSet<quint16> unmapped;
    int grabCalls = 0;
};

} // namespace quorvane
