#pragma once

#include "platform/Result.h"

#include <QString>

// What a board save or open cut short by a crash leaves behind, recognised
// by the exact names this application gives it (a fixed part and a UUID), so
// that a user's own file that merely looks alike is never touched.
namespace quorvane::BoardLeftovers {

// ".open-staging-<uuid>" and ".save-staging-<uuid>" folders in the data folder.
bool isStagingFolderName(const QString& name);
// ".<board file name>.partial-<uuid>" beside a board file being written, and
// the archive library's temporary file for it (six letters or digits more).
bool isPartialBoardFileName(const QString& name);
// ".<board file name>.backup-<uuid>" in the backup folder.
bool isBackupTemporaryName(const QString& name);

// Each removes only entries of its own pattern and kind (folders for the
// staging, regular files for the others); links are never followed.
void removeStagingFolders(const QString& dataFolder);
void removePartialBoardFiles(const QString& folder);
void removeBackupTemporaries(const QString& backupFolder);

// The save leftovers in the user's board folder and its "backup" folder.
void removeSaveLeftovers(const QString& boardFolder);

// A save writes beside its board file, which may lie anywhere: the folder is
// recorded in the data folder, flushed to disk, before anything is written
// there, and forgotten when the save has ended. The launch cleans a folder
// that is still recorded (a save was killed) and forgets it.
inline constexpr char kSaveRecordName[] = ".board-save";
Result<void> recordSaveFolder(const QString& dataFolder, const QString& boardFolder);
void forgetSaveFolder(const QString& dataFolder);
void removeLeftoversOfKilledSave(const QString& dataFolder);

} // namespace quorvane::BoardLeftovers
