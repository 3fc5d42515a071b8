/*
 * Chooses the screen the windows belong on from the saved display preference and the screens
 * attached now. The settings are read into a snapshot, the screens are reduced to candidates, and
 * the number of the chosen candidate leads back to its full screen record. Nothing is kept between
 * calls: callers pass in the settings, the snapshot and the screen list. A separate helper works
 * out the area the canvas covers on a screen.
 */
#include "windows/DisplayPlacement.h"

#include "platform/settings/Defaults.h"
#include "viewmodels/WindowManagerTypes.h"

namespace quorvane::DisplayPlacement {

DisplayPreferenceSnapshot readPreference(const Defaults& defaults)
{
    DisplayPreferenceSnapshot snapshot;
    snapshot.preferredUUID = defaults.stringValue(WindowStateKeys::preferredDisplayUUID);
    snapshot.preferredName = defaults.stringValue(WindowStateKeys::preferredDisplayName);
    snapshot.prefersBuiltIn = defaults.boolValue(WindowStateKeys::preferredDisplayIsBuiltIn);
    return snapshot;
}

void storePreference(Defaults& defaults, const ScreenInfo& screen)
{
    defaults.set(WindowStateKeys::preferredDisplayIsBuiltIn, screen.builtIn);
    defaults.set(WindowStateKeys::preferredDisplayName, screen.name);
    // A screen without a UUID clears the saved one; otherwise the previous screen's UUID would
    // stay and win over the new name.
    if (screen.uuid)
        defaults.set(WindowStateKeys::preferredDisplayUUID, *screen.uuid);
    else
        defaults.remove(WindowStateKeys::preferredDisplayUUID);
}

QList<DisplayCandidate> candidatesFor(const QList<ScreenInfo>& screens)
{
    QList<DisplayCandidate> list;
    for (const ScreenInfo& s : screens)
        list << DisplayCandidate{s.number, s.uuid, s.name, s.builtIn};
    return list;
}

std::optional<DisplayCandidate> resolvePreferredCandidate(const DisplayPreferenceSnapshot& p,
                                                          const QList<DisplayCandidate>& available)
{
    if (available.isEmpty())
        return std::nullopt;
    auto firstBuiltIn = [&]() -> std::optional<DisplayCandidate> {
        for (const DisplayCandidate& c : available) {
            if (c.isBuiltIn)
                return c;
        }
        return std::nullopt;
    };
    if (p.prefersBuiltIn) {
        if (auto builtIn = firstBuiltIn())
            return builtIn;
        return available.first();
    }
    // The check for a saved UUID matters: two empty optionals compare equal, so without it the
    // first screen that has no UUID would match.
    if (p.preferredUUID) {
        for (const DisplayCandidate& c : available) {
            if (c.uuid == p.preferredUUID)
                return c;
        }
    }
    // Also reached when a saved UUID matched nothing: with u1 and "Desk" saved, an external "Desk"
    // that now reports u3 is still found. Of two with the same name, the first in the list wins.
    if (p.preferredName) {
        for (const DisplayCandidate& c : available) {
            if (!c.isBuiltIn && c.name == *p.preferredName)
                return c;
        }
    }
    if (auto builtIn = firstBuiltIn())
        return builtIn;
    return available.first();
}

std::optional<ScreenInfo> resolvedPreferredScreen(const DisplayPreferenceSnapshot& preference,
                                                  const QList<ScreenInfo>& screens)
{
    const auto chosen = resolvePreferredCandidate(preference, candidatesFor(screens));
    if (!chosen)
        return std::nullopt;
    for (const ScreenInfo& s : screens) {
        if (s.number == chosen->id)
            return s;
    }
    return std::nullopt;
}

std::optional<ScreenInfo> builtInScreen(const QList<ScreenInfo>& screens)
{
    for (const ScreenInfo& s : screens) {
        if (s.builtIn)
            return s;
    }
    return std::nullopt;
}

// Uses the same UUID and name tests as resolvePreferredCandidate but none of its fallbacks, so
// true means a real match and not a substitute.
bool preferredExternalScreenIsAvailable(const DisplayPreferenceSnapshot& p, const QList<ScreenInfo>& screens)
{
    if (p.prefersBuiltIn)
        return false;
    if (p.preferredUUID) {
        for (const ScreenInfo& s : screens) {
            if (s.uuid == p.preferredUUID)
                return true;
        }
    }
    if (p.preferredName) {
        for (const ScreenInfo& s : screens) {
            if (!s.builtIn && s.name == *p.preferredName)
                return true;
        }
    }
    return false;
}

std::optional<ScreenInfo> targetForRestore(const DisplayPreferenceSnapshot& p, const QList<ScreenInfo>& screens)
{
    if (screens.isEmpty())
        return std::nullopt;
    // With the preferred screen detached, this is skipped and the built-in screen is used, or the
    // first one where there is no built-in.
    if (!p.prefersBuiltIn && preferredExternalScreenIsAvailable(p, screens))
        return resolvedPreferredScreen(p, screens);
    if (auto builtIn = builtInScreen(screens))
        return builtIn;
    return screens.first();
}

QRectF canvasFrame(const ScreenInfo& screen)
{
    // A visible area lying wholly outside the frame intersects to nothing and gives the whole
    // frame. A 1920x1080 frame with 32 reserved at the top gives 1920x1048, starting at 32.
    const QRectF visible = screen.visibleFrame & screen.frame;
    return visible.isEmpty() ? screen.frame : visible;
}

} // namespace quorvane::DisplayPlacement
