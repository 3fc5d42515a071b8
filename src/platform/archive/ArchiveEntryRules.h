#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Which entry names of a board file are accepted, and where they go. Names
// come straight from the archive, so each one is checked on its own before
// anything is written.
namespace quorvane::ArchiveEntryRules {

inline constexpr char kStoreName[] = "Quorvane.store";
inline constexpr char kStoreWalName[] = "Quorvane.store-wal";
inline constexpr char kStoreShmName[] = "Quorvane.store-shm";
inline constexpr char kMediaPrefix[] = "DATA/";
inline constexpr char kLegacyPalettesName[] = "palettes.json";

// Deeper paths are refused: no board puts media that deep, and the cap keeps
// folder walks and path lengths bounded.
inline constexpr int kMaxMediaDepth = 16;
// A longer component cannot be created on common Linux file systems.
inline constexpr int kMaxComponentBytes = 255;

enum class EntryRole {
    store,           // "Quorvane.store"
    storeWal,        // "Quorvane.store-wal"
    storeShm,        // "Quorvane.store-shm": never restored
    mediaFolderMark, // "DATA/" alone
    media,           // "DATA/<relative path>"
    legacyPalettes,  // "palettes.json"
    ignored,         // anything else at a harmless name
};

struct EntryName {
    EntryRole role = EntryRole::ignored;
    QString relativePath; // for media: the part after "DATA/", without a trailing "/"
    bool isFolder = false;
};

// The role of an entry, or an error text when the name is unsafe: an empty,
// "." or ".." component, an absolute name, a backslash, a control
// character, a component over 255 bytes or a media path deeper than 16.
// Unknown names at the root are ignored, but only when they are safe too.
struct Classification {
    std::optional<EntryName> entry;
    QString error;
};
Classification classify(const QByteArray& rawName);

} // namespace quorvane::ArchiveEntryRules
