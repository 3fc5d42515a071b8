#pragma once

#include "models/SidebarVocabulary.h"
#include "viewmodels/explorer/ExplorerTarget.h"

#include <QCollatorSortKey>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <array>

#include <memory>
#include <optional>
#include <vector>

namespace quorvane {

class QorCard;
class ExplorerFolder;

// What the sidebar's ordering reads of the view model at each comparison.
struct SidebarSortContext {
    ExplorerTarget explorerTarget;
    std::optional<SidebarSortField> field = SidebarSortField::importedDate;
    SidebarSortDirection direction = SidebarSortDirection::descending;

    // Pinned cards go first: the given choice, else true except in the
    // Recent and Trash views.
    bool pinnedFirst(std::optional<bool> prioritizePinned) const;
};

// The orderings of the sidebar, the canvas and the folder lists. Every
// comparison is a strict weak ordering: values that cannot be compared
// (absent, blank, invalid dates) sort last, and the sidebar order ends with
// the card identifier, so equal cards come out the same way every time.
namespace SidebarOrdering {

using CardList = std::vector<std::shared_ptr<QorCard>>;
using FolderList = std::vector<std::shared_ptr<ExplorerFolder>>;

// A text's place in the user's collation: keys of one collation compare
// like the texts.
struct TextSortKey {
    std::optional<QCollatorSortKey> collated;
    QString folded;

    int compare(const TextSortKey& other) const
    {
        if (collated && other.collated)
            return collated->compare(*other.collated);
        return folded.compare(other.folded);
    }
};

// Everything the sidebar order reads of one card for one sort field,
// computed once; kept by callers that sort the same cards again.
struct CardSortKey {
    bool pinned = false;
    std::optional<TextSortKey> text;
    std::array<std::optional<qint64>, 3> numbers; // compared in turn
    qint64 orderIndex = 0;
    qint64 createdAt = 0;
    QUuid id;
};

CardSortKey cardSortKey(const QorCard& card, std::optional<SidebarSortField> field);
// The sidebar order over keys made for `field`.
bool lessSortKeys(const CardSortKey& lhs, const CardSortKey& rhs, bool pinnedFirst,
                  std::optional<SidebarSortField> field, SidebarSortDirection direction);
// `createdAt` as the canvas order reads it (an invalid date the oldest).
qint64 canvasCreationKey(const QorCard& card);

// Sorts in sidebar order: pinned first where that applies, the sort key in
// its direction, then `orderIndex` ascending, then newest `createdAt` first;
// computed from one key per card (fast on large boards).
void sortSidebarCards(CardList& cards, const SidebarSortContext& context,
                      std::optional<bool> prioritizePinned = std::nullopt);

// Newest created first.
bool canvasSort(const QorCard& lhs, const QorCard& rhs);
// Stable: cards created at the same instant keep their order.
void sortCanvasCards(CardList& cards);

// The Recent view: untrashed cards that were opened, in sidebar order (no
// pinned-first rule), at most recentLimit.
inline constexpr int recentLimit = 30;
CardList recentCards(const CardList& cards, const SidebarSortContext& context);

// Siblings: `orderIndex`, then earlier `createdAt`, then smaller `numericID`.
bool folderSort(const ExplorerFolder& lhs, const ExplorerFolder& rhs);
// Flat list: top-level folders first, then grouped by parent number
// ascending; each group in folder order.
bool folderFlatSort(const ExplorerFolder& lhs, const ExplorerFolder& rhs);

} // namespace SidebarOrdering

} // namespace quorvane
