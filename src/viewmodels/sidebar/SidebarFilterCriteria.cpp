/*
 * Turns the filter panel's raw texts into numeric bounds and answers which filters are on. The
 * bounds are parsed from the text on each call, so code that tests many cards should read them
 * once and keep them.
 */
#include "viewmodels/sidebar/SidebarFilterCriteria.h"

#include "viewmodels/sidebar/NumericFilterInput.h"

namespace quorvane {

std::optional<double> SidebarFilterCriteria::widthMin() const { return NumericFilterInput::filterBound(widthMinText); }
std::optional<double> SidebarFilterCriteria::widthMax() const { return NumericFilterInput::filterBound(widthMaxText); }
std::optional<double> SidebarFilterCriteria::heightMin() const { return NumericFilterInput::filterBound(heightMinText); }
std::optional<double> SidebarFilterCriteria::heightMax() const { return NumericFilterInput::filterBound(heightMaxText); }
std::optional<double> SidebarFilterCriteria::sizeMin() const { return NumericFilterInput::filterBound(sizeMinText); }
std::optional<double> SidebarFilterCriteria::sizeMax() const { return NumericFilterInput::filterBound(sizeMaxText); }

bool SidebarFilterCriteria::hasResolutionFilter() const
{
    return widthMin() || widthMax() || heightMin() || heightMax();
}

bool SidebarFilterCriteria::hasFileSizeFilter() const
{
    return sizeMin() || sizeMax();
}

bool SidebarFilterCriteria::hasActiveFilters() const
{
    // A name query of blanks counts as off, as the filtering trims it too. `sizeUnit` is not
    // looked at: changing the unit without a size bound filters nothing.
    return !aspectRatios.isEmpty() || !fileTypes.isEmpty() || hasResolutionFilter() || hasFileSizeFilter()
        || !QStringView(nameQuery).trimmed().isEmpty() || notePresence != FilterPresenceSelection::any
        || urlPresence != FilterPresenceSelection::any;
}

} // namespace quorvane
