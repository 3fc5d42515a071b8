/*
 * Finds the one preferences row a store works with, or makes one from the declared defaults when a
 * fetch succeeds but comes back empty.
 */
#include "models/BoardPreferences.h"

#include "platform/store/ModelContext.h"

namespace quorvane {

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
    // An error and a found row both leave here; only a successful fetch holding null goes on to
    // the insert.
    if (!current.ok() || current.value())
        return current;
    auto row = createWithDefaults();
    context.insert(row);
    return row;
}

} // namespace quorvane
