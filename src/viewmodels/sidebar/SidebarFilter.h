#pragma once

#include "viewmodels/explorer/ExplorerTarget.h"
#include "viewmodels/sidebar/SidebarFilterCriteria.h"
#include "viewmodels/sidebar/SidebarOrdering.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace quorvane {

class QorCard;
struct SidebarFilterFacetSnapshot;

// Which cards the sidebar (and with it the canvas) shows.
namespace SidebarFilter {

using CardList = std::vector<std::shared_ptr<QorCard>>;

// The cards of the explorer target, in their order. `folderExists` tells
// whether a folder number is known; an unknown folder shows all cards. The
// Recent view is sorted and cut by SidebarOrdering::recentCards with
// `sortContext`.
CardList cardsOfTarget(const CardList& cards, const SidebarSortContext& sortContext,
                       const std::function<bool(qint64)>& folderExists);

// The sidebar search: an empty (trimmed) query matches every card; otherwise
// the card's name, source file name, note, source address or captured-page
// address must contain it, ignoring case.
bool matchesSidebarSearch(const QorCard& card, const QString& query);

// The seven filters in their fixed order (the first one failed drops the
// card), with their bounds read once, for many cards; `values` is the
// card's facet snapshot (SidebarFacets::sidebarFilterFacetSnapshot), kept by
// callers that filter the same cards again.
class ResolvedFilters {
public:
    explicit ResolvedFilters(const SidebarFilterCriteria& criteria);
    ~ResolvedFilters();
    bool passes(const QorCard& card, const SidebarFilterFacetSnapshot& values) const;

private:
    struct Resolved;
    std::unique_ptr<Resolved> m_resolved;
};

// The sidebar search over texts folded once per card. Folding is the one
// case-insensitive comparison applies to each code unit, so for a query
// that `foldsForSearch` accepts (no surrogate code units, no NUL),
// `foldedSearchText(card)` containing `foldedForSearch(trimmed query)` is
// exactly `matchesSidebarSearch(card, query)`.
bool foldsForSearch(QStringView trimmedQuery);
QString foldedForSearch(QStringView text);
// The searched texts of the card, folded, NUL between them.
QString foldedSearchText(const QorCard& card);

// Target, then filters, then search; unsorted (the caller sorts).
CardList filteredCards(const CardList& cards, const SidebarSortContext& sortContext,
                       const std::function<bool(qint64)>& folderExists, const SidebarFilterCriteria& criteria,
                       const QString& searchQuery);

} // namespace SidebarFilter

} // namespace quorvane
