#pragma once

#include "platform/Result.h"

#include <QString>

#include <functional>

// Replaces the live store and media folder with a staged board by renames
// on one file system, with the old board moved into a rollback folder and a
// marker file that is flushed to disk before each phase. A crash at any
// moment leaves the old board or the new one, never a mix: at launch,
// recoverAtLaunch() rolls back a swap that did not commit.
//
// Every connection to the live store must be closed before swapIn().
namespace quorvane::BoardSwap {

inline constexpr char kMarkerName[] = ".board-swap";

// Points a test can stop at, to play a crash right after it.
enum class Step { markerWritten, oldMovedAside, newMovedIn };
using StopHook = std::function<bool(Step, const QString& name)>; // true: stop here

// `stagingFolder` holds "Quorvane.store", maybe "Quorvane.store-wal", and
// "media" (the new managed media folder); it must lie in `dataFolder`.
// On failure the old board is put back before returning.
Result<void> swapIn(const QString& stagingFolder, const QString& dataFolder, const StopHook& stopAfter = {});

// The new store opened: the marker is removed and the old board is left in
// the returned folder (empty: none) for the caller to remove with
// DurableFiles::removeTree() once the user no longer waits; a launch
// removes it when that never happens.
QString commitLeavingOldBoard(const QString& dataFolder);

// Puts the old board back (the new store failed to open, or a crash).
Result<void> rollBack(const QString& dataFolder);

// At launch, before the store opens: finishes or rolls back an interrupted
// swap, and removes staging folders left by a crash.
void recoverAtLaunch(const QString& dataFolder);

} // namespace quorvane::BoardSwap
