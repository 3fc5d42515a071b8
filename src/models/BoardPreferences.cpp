#include "models/BoardPreferences.h"

#include "platform/store/ModelContext.h"

namespace quorvane {

std::shared_ptr<BoardPreferences> BoardPreferences::create(
    QString sidebarSortFieldRawValue, QString sidebarSortDirectionRawValue, bool showSidebarCardName,
    bool showSidebarCardInfo, QString sidebarCardInfoFieldRawValue, QString sidebarFilterAspectRatiosRawValue,
    QString sidebarFilterNameQuery, QString sidebarFilterFileTypesRawValue, QString sidebarFilterWidthMinText,
    QString sidebarFilterWidthMaxText, QString sidebarFilterHeightMinText, QString sidebarFilterHeightMaxText,
    QString sidebarFilterSizeMinText, QString sidebarFilterSizeMaxText, QString sidebarFilterSizeUnitRawValue,
    QString sidebarFilterNotePresenceRawValue, QString sidebarFilterURLPresenceRawValue, double textZoomScale)
{
    auto row = std::make_shared<BoardPreferences>();
    row->setSidebarSortFieldRawValue(std::move(sidebarSortFieldRawValue));
    row->setSidebarSortDirectionRawValue(std::move(sidebarSortDirectionRawValue));
    row->setShowSidebarCardName(showSidebarCardName);
    row->setShowSidebarCardInfo(showSidebarCardInfo);
    row->setSidebarCardInfoFieldRawValue(std::move(sidebarCardInfoFieldRawValue));
    row->setSidebarFilterAspectRatiosRawValue(std::move(sidebarFilterAspectRatiosRawValue));
    row->setSidebarFilterNameQuery(std::move(sidebarFilterNameQuery));
    row->setSidebarFilterFileTypesRawValue(std::move(sidebarFilterFileTypesRawValue));
    row->setSidebarFilterWidthMinText(std::move(sidebarFilterWidthMinText));
    row->setSidebarFilterWidthMaxText(std::move(sidebarFilterWidthMaxText));
    row->setSidebarFilterHeightMinText(std::move(sidebarFilterHeightMinText));
    row->setSidebarFilterHeightMaxText(std::move(sidebarFilterHeightMaxText));
    row->setSidebarFilterSizeMinText(std::move(sidebarFilterSizeMinText));
    row->setSidebarFilterSizeMaxText(std::move(sidebarFilterSizeMaxText));
    row->setSidebarFilterSizeUnitRawValue(std::move(sidebarFilterSizeUnitRawValue));
    row->setSidebarFilterNotePresenceRawValue(std::move(sidebarFilterNotePresenceRawValue));
    row->setSidebarFilterURLPresenceRawValue(std::move(sidebarFilterURLPresenceRawValue));
    row->setTextZoomScale(textZoomScale);
    return row;
}

std::shared_ptr<BoardPreferences> BoardPreferences::createWithDefaults()
{
    return std::make_shared<BoardPreferences>();
}

Result<std::shared_ptr<BoardPreferences>> BoardPreferences::fetchCurrent(ModelContext& context)
{
    // Store order is row order: with several rows the oldest always wins.
    FetchDescriptor<BoardPreferences> first;
    first.limit = 1;
    auto rows = context.fetch(first);
    if (!rows.ok())
        return rows.error();
    return rows.value().empty() ? nullptr : rows.value().front();
}

Result<std::shared_ptr<BoardPreferences>> BoardPreferences::fetchOrInsert(ModelContext& context)
{
    auto current = fetchCurrent(context);
    if (!current.ok() || current.value())
        return current;
    auto row = createWithDefaults();
    context.insert(row);
    return row;
}

} // namespace quorvane
