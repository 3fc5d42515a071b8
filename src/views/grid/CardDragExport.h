#pragma once

#include <QMimeData>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace quorvane {

class QorCard;

// The files and payload a drag out of the sidebar carries. Every drag writes
// into a fresh sub-folder of the private temporary folder, so two cards named
// alike stay two files and a target still copying an earlier drag keeps its
// source; nothing is deleted when the drag returns (targets copy
// asynchronously), and old drag folders are pruned at start-up.
namespace CardDragExport {

inline constexpr const char* folderPrefix = "drag-";
inline constexpr const char* cmdDragType = "app.quorvane.cmd-drag-id";
// Drag folders older than this are removed by pruneOldFolders() at start-up:
// by then every target has long finished copying.
inline constexpr qint64 maxFolderAgeSeconds = 10 * 60;

// A new, empty drag folder inside `tempRoot`; none when it cannot be made.
std::optional<QString> makeDragFolder(const QString& tempRoot);

// A file name reduced to one safe path component: no separators, no control
// characters, no "." or ".." names; `fallback` when nothing is left.
QString sanitizedFileName(const QString& name, const QString& fallback);
// `name` itself, or "stem 2.ext", "stem 3.ext", … when already taken.
QString uniqueName(const QString& name, QSet<QString>& taken);

// Writes one card's content into `folder` as a file; none for kinds that
// carry no file (groups, palettes, empty text) or when writing fails (logged).
std::optional<QString> exportCard(const QorCard& card, const QString& folder, QSet<QString>& taken);

// The mime data of a drag: the exported files as text/uri-list, then the
// explorer card selection payload of `cardIDs`. None when neither exists.
std::unique_ptr<QMimeData> makeMimeData(const std::vector<std::shared_ptr<QorCard>>& cards,
                                        const QSet<QUuid>& cardIDs, const std::optional<QString>& folder);

// The Ctrl-drag tear-off's data: the card identifier in upper case.
std::unique_ptr<QMimeData> makeCmdDragMimeData(const QUuid& cardID);

// The dragged frame of a Ctrl-drag: longer side 120.
QSizeF cmdDragFrame(QSizeF imageSize);

// Removes drag folders in `tempRoot` older than the limit; returns how many.
int pruneOldFolders(const QString& tempRoot, const QDateTime& now);

} // namespace CardDragExport

} // namespace quorvane
