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

// The new store opened: the marker says so, with the board file the new
// board came from, flushed to disk. From here a crash keeps the new board,
// and the launch hands that file to the caller to remember. The marker stays
// until finishCommit().
Result<void> markCommitted(const QString& dataFolder, const QString& boardFile);

// The board file is remembered: the marker is removed and the old board is
// left in the returned folder (empty: none) for the caller to remove with
// DurableFiles::removeTree() once the user no longer waits; a launch
// removes it when that never happens.
QString finishCommit(const QString& dataFolder);

// markCommitted() without a board file, then finishCommit().
QString commitLeavingOldBoard(const QString& dataFolder);

// Puts the old board back (the new store failed to open, or a crash).
Result<void> rollBack(const QString& dataFolder);

// Makes the board file of a committed swap the remembered one; false when
// that could not be kept, and the marker stays for the next launch.
using RememberBoardFile = std::function<bool(const QString& boardFile)>;

// At launch, before the store opens: finishes or rolls back an interrupted
// swap, and removes staging folders left by a crash.
void recoverAtLaunch(const QString& dataFolder, const RememberBoardFile& remember = {});

} // namespace quorvane::BoardSwap
