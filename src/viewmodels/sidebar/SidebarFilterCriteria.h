#pragma once

#include "models/SidebarVocabulary.h"

#include <QSet>
#include <QString>

#include <optional>

namespace quorvane {

// The seven filters of the filter panel, as the view model holds them.
struct SidebarFilterCriteria {
    QSet<QString> aspectRatios; // keys to keep; empty = no aspect-ratio filter
    QSet<QString> fileTypes;    // lower-case extensions without dots; empty = no file-type filter
    QString widthMinText;
    QString widthMaxText;
    QString heightMinText;
    QString heightMaxText;
    QString sizeMinText;
    QString sizeMaxText;
    FilterSizeUnit sizeUnit = FilterSizeUnit::mb;
    QString nameQuery;
    FilterPresenceSelection notePresence = FilterPresenceSelection::any;
    FilterPresenceSelection urlPresence = FilterPresenceSelection::any;

    // The resolution filter is on when at least one of its four bound texts
    // gives a readable bound; a text that reads as no number switches
    // nothing on, so the panel never shows a filter it does not apply.
    bool hasResolutionFilter() const;
    // The same for the two file-size bounds.
    bool hasFileSizeFilter() const;
    // Any of the seven filters is on.
    bool hasActiveFilters() const;

    // The bounds as numbers (none for a blank or unreadable text).
    std::optional<double> widthMin() const;
    std::optional<double> widthMax() const;
    std::optional<double> heightMin() const;
    std::optional<double> heightMax() const;
    // In the size unit (KB = 1024 bytes, MB = 1048576 bytes).
    std::optional<double> sizeMin() const;
    std::optional<double> sizeMax() const;

    friend bool operator==(const SidebarFilterCriteria&, const SidebarFilterCriteria&) = default;
};

} // namespace quorvane
