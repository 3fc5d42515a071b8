/*
 * Reads the saved canvas position, scale and lock from a store, and adds a row at the origin,
 * scale 1, unlocked, when a successful fetch finds none.
 */
#include "models/CanvasMetadata.h"

#include "platform/store/ModelContext.h"

namespace quorvane {

std::shared_ptr<CanvasMetadata> CanvasMetadata::create(double offsetX, double offsetY, double scale, bool isCanvasLocked)
{
    // Only the four view fields are set below; id and updatedAt keep the values a new record
    // starts with.
    auto row = std::make_shared<CanvasMetadata>();
    row->setOffsetX(offsetX);
    row->setOffsetY(offsetY);
    row->setScale(scale);
    row->setIsCanvasLocked(isCanvasLocked);
    return row;
}

Result<std::shared_ptr<CanvasMetadata>> CanvasMetadata::fetchCurrent(ModelContext& context)
{
    // Store order is row order: with several rows the oldest always wins.
    FetchDescriptor<CanvasMetadata> first;
    first.limit = 1;
    auto rows = context.fetch(first);
    if (!rows.ok())
        return rows.error();
    return rows.value().empty() ? nullptr : rows.value().front();
}

Result<std::shared_ptr<CanvasMetadata>> CanvasMetadata::fetchOrInsert(ModelContext& context)
{
    auto current = fetchCurrent(context);
    // A null value inside an ok result is the sole case that reaches the insert.
    if (!current.ok() || current.value())
        return current;
    auto row = create(0, 0, 1, false);
    context.insert(row);
    return row;
}

} // namespace quorvane
