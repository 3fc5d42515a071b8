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

// Which cards the sidebar (and with it the canvas) shows.
namespace SidebarFilter {

using CardList = std::vector<std::shared_ptr<QorCard>>;

// The cards of the explorer target, in their order. `folderExists` tells
// whether a folder number is known; an unknown folder shows all cards. The
// Recent view is sorted and cut by SidebarOrdering::recentCards with
// `sortContext`.
CardList cardsOfTarget(const CardList& cards, const SidebarSortContext& sortContext,
                       const std::function<bool(qint64)>& folderExists);

// The seven filters in their fixed order; the first one failed drops the card.
bool passesFilters(const QorCard& card, const SidebarFilterCriteria& criteria);

// The sidebar search: an empty (trimmed) query matches every card; otherwise
// the card's name, source file name, note, source address or captured-page
// address must contain it, ignoring case.
bool matchesSidebarSearch(const QorCard& card, const QString& query);

// Target, then filters, then search; unsorted (the caller sorts).
CardList filteredCards(const CardList& cards, const SidebarSortContext& sortContext,
                       const std::function<bool(qint64)>& folderExists, const SidebarFilterCriteria& criteria,
                       const QString& searchQuery);

} // namespace SidebarFilter

} // namespace quorvane
