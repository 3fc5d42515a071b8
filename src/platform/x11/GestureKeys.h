#pragma once

#include <Qt>

namespace quorvane {

// The modifiers of the pointer gestures that the other platform gives to
// Option. Window managers here keep Alt (and Super) with a button or the
// wheel for themselves: openbox moves the window on Alt+drag and switches
// desktops on Alt+wheel (also with Ctrl or Shift added), xfwm4 moves on
// Alt+drag, KWin on Alt+ or Super+drag, Mutter on Super+drag, i3 on its
// floating modifier (Alt or Super). None of them binds Shift or Ctrl+Shift
// to the pointer, so those are used instead.
namespace GestureKeys {

// Held over a card of the sidebar: the hover peek; the wheel while it
// shows changes its magnification. Both keys, so that a Shift-click or a
// Ctrl-click in the grid never peeks.
inline constexpr Qt::KeyboardModifiers hoverPeek = Qt::ControlModifier | Qt::ShiftModifier;
inline constexpr const char* hoverPeekText = "Ctrl+Shift";

inline bool holdsHoverPeek(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & hoverPeek) == hoverPeek;
}

// With the left button in a preview window: resizes it, top-left fixed.
// Alt still does where the window manager leaves it to the application.
inline constexpr Qt::KeyboardModifiers previewResize = Qt::ShiftModifier;
inline constexpr const char* previewResizeText = "Shift";

inline bool startsPreviewResize(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (previewResize | Qt::AltModifier);
}

// Held during a drag of a canvas card's handle: resizes about the centre
// (with Shift, keeping the aspect ratio too). Ctrl is free on a handle: it
// turns a card only from the card itself. Alt still does where the window
// manager leaves it to the application.
inline constexpr Qt::KeyboardModifiers canvasCentredResize = Qt::ControlModifier;
inline constexpr const char* canvasCentredResizeText = "Ctrl";

inline bool resizesAboutCentre(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (canvasCentredResize | Qt::AltModifier);
}

} // namespace GestureKeys

} // namespace quorvane
