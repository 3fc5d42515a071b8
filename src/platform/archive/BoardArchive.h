#pragma once

#include "platform/Result.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// The board file (".qor"): a ZIP archive of stored entries holding the
// store ("Quorvane.store") and the managed media under "DATA/". Both
// directions run on a worker thread and block it; progress is reported on
// that thread, and the caller hands it to the main thread.
namespace quorvane::BoardArchive {

// fraction 0..1, short label
using ProgressHandler = std::function<void(double fraction, const QString& label)>;

struct WriteSources {
    QString storeFile;     // the live store; copied through SQLite's backup API
    QString mediaFolder;   // the managed media folder; may be missing
    QString stagingParent; // a folder on the same file system as the media (the data folder)
    // The media file names that the cards of a store copy name; none: every
    // file of the media folder goes into the board file. With it, files no
    // card names (left by a crash, say) stay out of the board file.
    std::function<Result<QSet<QString>>(const QString& storeCopy)> namedMedia;
};

// Writes the board file. The old file at `destination` survives any failure:
// the archive is written to a hidden temporary name in the destination's
// folder, flushed to disk and renamed over it. A destination that is a link
// is replaced at its target; an old file's permissions are kept.
Result<void> writeBoardFile(const WriteSources& sources, const QString& destination,
                            const ProgressHandler& progress = {});

// A board file unpacked and checked entry by entry into a staging folder,
// ready to be verified further and swapped in.
struct StagedBoard {
    QString folder;      // ".open-staging-<uuid>" in the staging parent; remove() deletes it
    QString storeFile;   // empty when the archive holds no store
    QString walFile;     // empty when it holds no "-wal"
    QString mediaFolder; // always exists (maybe empty)
    QStringList mediaFiles; // relative paths of the staged media files
    bool hasExternalData = false;
    bool containsLegacyPalettes = false;

    void remove() const;
};

// Limits of a board file; the defaults are the application's.
struct ReadLimits {
    qint64 maxEntries = 1000000;
    // Declared sizes must fit in the free space minus this reserve...
    qint64 freeSpaceReserve = qint64(512) << 20;
    // ...and stay below this many times the archive's size plus the slack
    // (which also stops archives whose entries overlap).
    qint64 maxExpansion = 100;
    qint64 expansionSlack = qint64(64) << 20;
};

// Refuses the whole file, leaving nothing behind, for: not a ZIP, a damaged
// or inconsistent directory (duplicate names, local and central names that
// differ), unsafe names, links and device entries, encryption, compression
// other than store and deflate, declared sizes over the limits, more bytes
// than declared, CRC errors, a "-wal" without a store. Nothing outside the
// staging folder is written.
Result<StagedBoard> extractBoardFile(const QString& boardFile, const QString& stagingParent,
                                     const ProgressHandler& progress = {}, const ReadLimits& limits = {},
                                     const std::atomic_bool* cancelled = nullptr);

// The prefix of staging folders in the staging parent, for clean-up at launch.
inline constexpr char kOpenStagingPrefix[] = ".open-staging-";
inline constexpr char kSaveStagingPrefix[] = ".save-staging-";

} // namespace quorvane::BoardArchive
