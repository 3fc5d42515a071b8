/*
 * Turns the sidebar mode and window anchor into texts and back. Parsing compares against what
 * toString returns for each listed value, so both directions share one spelling.
 */
#include "viewmodels/WindowManagerTypes.h"

namespace quorvane {

QString toString(SidebarMode mode)
{
    return mode == SidebarMode::Dock ? QStringLiteral("dock") : QStringLiteral("floating");
}

QString toString(WindowAnchor anchor)
{
    switch (anchor) {
    case WindowAnchor::Top:
        return QStringLiteral("top");
    case WindowAnchor::Bottom:
        return QStringLiteral("bottom");
    case WindowAnchor::Left:
        return QStringLiteral("left");
    case WindowAnchor::Right:
        return QStringLiteral("right");
    }
    // Reached only by a value outside the enumeration, which then reads as "top".
    return QStringLiteral("top");
}

namespace {

// A value left out of the caller's array never parses, though toString may write it; "Dock" gives
// none, since the text is "dock".
template <typename E, int N>
std::optional<E> parseExactly(const QString& text, const E (&values)[N])
{
    for (E value : values) {
        if (toString(value) == text)
            return value;
    }
    return std::nullopt;
}

} // namespace

std::optional<SidebarMode> sidebarModeFromString(const QString& text)
{
    static const SidebarMode all[] = {SidebarMode::Floating, SidebarMode::Dock};
    return parseExactly(text, all);
}

std::optional<WindowAnchor> windowAnchorFromString(const QString& text)
{
    static const WindowAnchor all[] = {WindowAnchor::Top, WindowAnchor::Bottom, WindowAnchor::Left,
                                       WindowAnchor::Right};
    return parseExactly(text, all);
}

QString displayName(WindowAnchor anchor)
{
    QString text = toString(anchor);
    // Needs a non-empty text, which toString always gives: "left" becomes "Left".
    text[0] = text[0].toUpper();
    return text;
}

} // namespace quorvane
