#pragma once

#include "platform/x11/GlobalShortcuts.h"

#include <functional>

namespace quorvane {

// What became of one combination's grab.
enum class HotkeyGrabStatus {
    grabbed,
    refused,       // another client holds the combination
    noModifier,    // a plain key would be taken from every application
    unmappedKey,   // no key of this keyboard has the key code
    noDisplay,     // no X server to grab on
    sharedAction,  // another of our actions holds the same combination
};

QString hotkeyGrabStatusText(HotkeyGrabStatus status);

// Takes key combinations from the whole display. A combination fires once
// per physical press, whatever lock keys are on.
class HotkeyGrabber {
public:
    virtual ~HotkeyGrabber() = default;

    // Grabs `value` under `id`, replacing an earlier grab of that id. All or
    // nothing: a variant another client holds releases the ones taken.
    virtual HotkeyGrabStatus grab(quint32 id, const GlobalShortcutValue& value) = 0;
    virtual void ungrab(quint32 id) = 0;

    // Set by the owner: a grabbed combination was pressed; the keyboard
    // mapping changed, so every grab must be made again.
    std::function<void(quint32 id)> onPressed;
    std::function<void()> onMappingChanged;
};

} // namespace quorvane
