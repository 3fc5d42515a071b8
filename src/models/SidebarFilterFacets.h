/*
 * Holds the tallies of the filter panel, keyed by text or number, as one comparable value.
 */
#pragma once

#include <QHash>
#include <QString>

namespace quorvane {

// The counts the filter panel shows beside its choices.
struct SidebarFilterFacets {
    QHash<QString, int> aspectRatioCounts;
    QHash<QString, int> fileTypeCounts;
    QHash<qint64, int> widthCounts;
    QHash<qint64, int> heightCounts;
    QHash<qint64, int> fileSizeCounts;
    int notePresentCount = 0;
    int noteEmptyCount = 0;
    int urlPresentCount = 0;
    int urlEmptyCount = 0;

    // Compares with a default value, so even a key stored with count 0 makes this non-empty.
    bool isEmpty() const { return *this == SidebarFilterFacets{}; }
    friend bool operator==(const SidebarFilterFacets&, const SidebarFilterFacets&) = default;
};

} // namespace quorvane
