#pragma once

#include "platform/Result.h"
#include "platform/files/FolderPath.h"

#include <QString>

namespace quorvane {

// Where the application keeps its files, after the XDG base directories.
// Folders are created on demand by the accessors that name a folder.
namespace AppPaths {

// The base folders the locations below are built on. Empty members fall
// back to the system's location.
struct Roots {
    QString data;      // XDG data home (~/.local/share)
    QString cache;     // XDG cache home (~/.cache)
    QString config;    // XDG config home (~/.config)
    QString documents; // the user's documents folder
    QString temp;      // the temporary folder
};

// Points every location at the given roots (tests); empty Roots restores the system's.
void setRootsForTesting(const Roots& roots);
Roots roots();

QString dataFolder();          // <data>/Quorvane
QString storeFile();           // <data>/Quorvane/Quorvane.store (its folder is created)
QString supportFolder();       // <data>/Quorvane/.Quorvane_SUPPORT
QString textPreviewsFolder();   // <data>/Quorvane/TextPreviews
QString thumbnailsFolder();    // <cache>/Quorvane/Thumbnails
QString configFolder();        // <config>/Quorvane
QString settingsFile();        // <config>/Quorvane/settings.json (its folder is created)
QString usageLogFile();        // <data>/Quorvane/usage-signals.jsonl (its folder is created)
QString defaultDataFolder();   // <documents>/Quorvane (not created: the launch does that)

// A folder only this user can read: <temp>/quorvane-<uid>, mode 0700, owned
// by the user. An existing one that is a symbolic link, not a folder or
// owned by someone else is refused; a looser mode is tightened.
Result<QString> privateTempFolder();
// The same checks for any folder: made with mode 0700 when missing (its
// parents too); refused when it is a link, not a folder or someone else's.
Result<QString> privateFolder(const QString& folder);

// Creates `path` with its parents when missing; the failure otherwise.
Result<void> ensureFolder(const QString& path);

} // namespace AppPaths

} // namespace quorvane
