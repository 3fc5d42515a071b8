#pragma once

#include "platform/x11/ScreenGeometry.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorvane {

class Defaults;

// Which screen the user prefers, read fresh from the three
// "PreferredDisplay" settings whenever a decision needs it.
struct DisplayPreferenceSnapshot {
    std::optional<QString> preferredUUID;
    std::optional<QString> preferredName;
    bool prefersBuiltIn = false;

    bool operator==(const DisplayPreferenceSnapshot&) const = default;
    bool namesAScreen() const { return preferredUUID || preferredName; }
};

// One attached screen as a candidate, in the system's order.
struct DisplayCandidate {
    quint32 id = 0;
    std::optional<QString> uuid;
    QString name;
    bool isBuiltIn = false;

    bool operator==(const DisplayCandidate&) const = default;
};

namespace DisplayPlacement {

DisplayPreferenceSnapshot readPreference(const Defaults& defaults);
void storePreference(Defaults& defaults, const ScreenInfo& screen);

QList<DisplayCandidate> candidatesFor(const QList<ScreenInfo>& screens);
// The first rule that gives a result wins: built-in preferred; the UUID;
// the name (never a built-in screen); the first built-in; the first.
std::optional<DisplayCandidate> resolvePreferredCandidate(const DisplayPreferenceSnapshot& preference,
                                                          const QList<DisplayCandidate>& available);

std::optional<ScreenInfo> resolvedPreferredScreen(const DisplayPreferenceSnapshot& preference,
                                                  const QList<ScreenInfo>& screens);
std::optional<ScreenInfo> builtInScreen(const QList<ScreenInfo>& screens);
bool preferredExternalScreenIsAvailable(const DisplayPreferenceSnapshot& preference,
                                        const QList<ScreenInfo>& screens);
// Where the windows go after a screen change (the first screen is the main one).
std::optional<ScreenInfo> targetForRestore(const DisplayPreferenceSnapshot& preference,
                                           const QList<ScreenInfo>& screens);

// What the canvas covers on `screen`: its whole frame but for the edges
// panels reserve (its visible frame). A frameless screen-sized window is
// stacked as a full-screen one, over the panels, and a window kept above
// shares the panels' layer: only beside the canvas do the panels, and the
// tray icon on them, stay reachable. Nothing reserved: the whole frame.
QRectF canvasFrame(const ScreenInfo& screen);

} // namespace DisplayPlacement

} // namespace quorvane
