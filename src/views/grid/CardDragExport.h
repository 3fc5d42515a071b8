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

// The files and payload a drag out of the sidebar carries. The files are
// written only when a target asks for them (another application taking the
// drop); a drop inside the application reads the card payload and writes
// nothing. A drag that exports writes into a fresh sub-folder of the private
// temporary folder, so two cards named alike stay two files and a target
// still copying an earlier drag keeps its source. Files another application
// took stay while it may still be copying them; what no other application
// took goes when the drag ends (or, read by a drop of our own, at quit), and
// whatever an earlier session left is removed at start-up.
namespace CardDragExport {

inline constexpr const char* folderPrefix = "drag-";
inline constexpr const char* cmdDragType = "app.quorvane.cmd-drag-id";
// The folder of the temporary exports copies of cards put on the clipboard.
inline constexpr const char* copyExportFolder = "export";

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

// Whether a card would become a file when exported (no file access).
bool carriesFile(const QorCard& card);

// The data of a drag out of the sidebar: text/uri-list, made on first request
// by exporting the cards into a new drag folder of `exportRoot`, and the
// explorer card selection payload of the identifiers.
class CardDragMimeData final : public QMimeData {
    Q_OBJECT
public:
    CardDragMimeData(std::vector<std::shared_ptr<QorCard>> cards, const QSet<QUuid>& cardIDs,
                     std::optional<QString> exportRoot);

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;
    // The drag folder once the files were asked for; none before.
    std::optional<QString> exportFolder() const { return m_folder; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    const QList<QUrl>& exportedUrls() const;

    std::vector<std::shared_ptr<QorCard>> m_cards;
    std::optional<QString> m_exportRoot;
    bool m_offersFiles = false;
    mutable bool m_exported = false;
    mutable std::optional<QString> m_folder;
    mutable QList<QUrl> m_urls;
};

// The mime data of a drag: the cards' files as text/uri-list (written lazily
// into `exportRoot`), then the explorer card selection payload of `cardIDs`.
// None when neither exists.
std::unique_ptr<QMimeData> makeMimeData(const std::vector<std::shared_ptr<QorCard>>& cards,
                                        const QSet<QUuid>& cardIDs, const std::optional<QString>& exportRoot);

// The Ctrl-drag tear-off's data: the card identifier in upper case.
std::unique_ptr<QMimeData> makeCmdDragMimeData(const QUuid& cardID);

// The dragged frame of a Ctrl-drag: longer side 120.
QSizeF cmdDragFrame(QSizeF imageSize);

// Removes what an earlier session left in `tempRoot`: every drag folder and
// the clipboard copies' export folder, nothing else; returns how many went.
int removeLeftoverFolders(const QString& tempRoot);

} // namespace CardDragExport

} // namespace quorvane
