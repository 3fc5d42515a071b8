#pragma once

#include "models/SidebarFilterFacets.h"

#include <QString>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace quorvane {

class QorCard;

// One card's contribution to the filter panel's counts.
struct SidebarFilterFacetSnapshot {
    std::optional<QString> aspectRatioKey;
    std::optional<QString> fileType; // lower case, no dots
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<qint64> fileSizeBytes;
    bool hasNote = false;
    bool hasURL = false;

    friend bool operator==(const SidebarFilterFacetSnapshot&, const SidebarFilterFacetSnapshot&) = default;
};

// The per-card values the sidebar filters, sorts and counts by, and the facet
// arithmetic. Stateless; main thread (cards are main-thread objects).
namespace SidebarFacets {

struct AspectRatioBucket {
    const char16_t* key;
    double ratio;
};

// The 13 standard proportions, narrowest first.
const std::array<AspectRatioBucket, 13>& standardAspectRatioBuckets();

// Largest relative distance from a bucket's ratio that still counts as it.
inline constexpr double aspectRatioTolerance = 0.05;

// The nearest bucket's key within the tolerance, else "Other"; none when a
// side is below 1. Ties go to the earlier bucket.
std::optional<QString> aspectRatioKey(qint64 pixelWidth, qint64 pixelHeight);
std::optional<QString> aspectRatioKey(const QorCard& card);

// True when the text exists and is not blank.
bool hasStoredValue(const std::optional<QString>& text);

// Width times height when both are 1 or more (saturating, never overflowing);
// else none.
std::optional<qint64> dimensionsArea(const QorCard& card);

// The stored extension trimmed, stripped of dots at both ends and
// lower-cased; none when the trimmed extension is empty.
std::optional<QString> fileType(const QString& sourceFileExtension);

// A web address is stored in `sourceURLString` or `capturedPageURLString`.
bool hasWebAddress(const QorCard& card);
// The trimmed note is not empty.
bool hasNote(const QorCard& card);

SidebarFilterFacetSnapshot sidebarFilterFacetSnapshot(const QorCard& card);

// Moves one count by `delta`; a count that would fall to 0 or below removes
// its key. No key or a zero delta does nothing.
template <typename Map, typename Key>
void adjustFacetCount(Map& counts, const std::optional<Key>& key, int delta)
{
    if (!key || delta == 0)
        return;
    constexpr qint64 largest = std::numeric_limits<int>::max();
    if (delta > 0) {
        // One look-up whether the key is new or not: counting a board adds
        // a new key for nearly every card's file size.
        int& count = counts[*key];
        count = static_cast<int>(std::min<qint64>(qint64(count) + delta, largest));
        return;
    }
    const auto found = counts.find(*key);
    if (found == counts.end())
        return;
    const qint64 updated = qint64(found.value()) + delta;
    if (updated <= 0)
        counts.erase(found);
    else
        found.value() = static_cast<int>(std::min<qint64>(updated, largest));
}

// Adds the snapshot `delta` times (+1 or -1). The four presence counters
// never go below 0.
void applyFacetContribution(const SidebarFilterFacetSnapshot& snapshot, SidebarFilterFacets& facets, int delta);

// The counts over the given cards, trashed cards left out whatever the
// caller passes.
SidebarFilterFacets rebuiltSidebarFilterFacets(const std::vector<std::shared_ptr<QorCard>>& cards);

// The counts with one new card added (+1); a trashed card adds nothing.
SidebarFilterFacets addingCard(SidebarFilterFacets facets, const QorCard& card);

// The counts after one card changed: `before` (taken before the change) out,
// the card's present contribution in. A card in the trash is in no count, so
// changing it changes nothing.
SidebarFilterFacets replacingCard(SidebarFilterFacets facets, const QorCard& card,
                                  const SidebarFilterFacetSnapshot& before);

} // namespace SidebarFacets

} // namespace quorvane
