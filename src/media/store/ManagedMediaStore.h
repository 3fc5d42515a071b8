#pragma once

#include "platform/Result.h"
#include "platform/files/AtomicFileWrite.h"

#include <QByteArray>
#include <QIODevice>
#include <QSet>
#include <QStringList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// The managed media folder (".Quorvane_SUPPORT" beside the store): the copies
// of media files behind image and video cards, one file per card and
// extension, named "<UPPER-CASE-UUID>.<extension>".
namespace quorvane::ManagedMediaStore {

// The folder. Defaults to AppPaths::supportFolder(); tests set their own.
QString baseFolder();
void setBaseFolderForTesting(const QString& folder); // empty: back to the default

// "<UUID>.<ext>", or "<UUID>" for an empty extension.
QString fileName(const QUuid& cardId, const QString& extension);

// Refused: extensions with "/", "\\", "..", a NUL or a line break.
bool isSafeExtension(const QString& extension);

// Whether the path lies inside the folder, decided on canonical paths (the
// folder plus "/"), so that a sibling whose name merely begins with the
// folder's name, and links out of the folder, are outside.
bool isInsideFolder(const QString& path);

// Links in the folder are never followed: a write replaces a link at the
// file's name with the file, and removals leave links and their targets alone.

// Writes the bytes as "<UUID>.<preferredExtension trimmed>" and returns the
// path. When `replacing` names another managed file of the folder, that file
// is removed after the new one is safely in place.
Result<QString> storeMediaData(const QByteArray& data, const QString& preferredExtension,
                               const QUuid& cardId,
                               const std::optional<QString>& replacing = std::nullopt);
// The card's file written by `fill` as its bytes are made (an encode
// streamed to the disk) and synced, but put in place only by the returned
// file's commit(); dropped uncommitted, nothing is left behind.
Result<std::shared_ptr<AtomicFileWrite::Prepared>> prepareMediaData(
    const std::function<Result<void>(QIODevice& out)>& fill, const QString& preferredExtension, const QUuid& cardId);

// Removes the file when it is a regular file directly in the folder; anything
// else is left alone. Failures are ignored.
void deleteManagedFileIfNeeded(const std::optional<QString>& path);

// Whether `name` is one this store gives its files: an upper-case card
// identifier, alone or followed by "." and an extension.
bool isManagedFileName(const QString& name);

// Removes the regular files directly in `folder` whose names are managed
// ones and not in `namesInUse`; links, sub-folders and every other name stay.
// Returns the names removed.
QStringList removeFilesNotIn(const QString& folder, const QSet<QString>& namesInUse);

// Removes the temporary files a killed write of a media file left directly in
// `folder` ("<managed name>.tmp-<random>"): never a card's file, a link or any
// other name. Only safe while nothing writes into the folder (at launch).
// Returns the names removed.
QStringList removeLeftoverTemporaries(const QString& folder);

} // namespace quorvane::ManagedMediaStore
