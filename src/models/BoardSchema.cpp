#include "models/BoardSchema.h"

#include "models/BoardPreferences.h"
#include "models/CanvasMetadata.h"
#include "models/ExplorerFolder.h"
#include "models/QorCard.h"
#include "platform/store/ModelContainer.h"

#include <utility>
#include <vector>

namespace quorvane {

namespace BoardSchema {

namespace {

// The tables of version 1 and the field count each had then.
std::vector<std::pair<const store::EntityInfo*, int>> versionOneTables()
{
    return {{&QorCard::entityInfo(), 55},
            {&CanvasMetadata::entityInfo(), 6},
            {&BoardPreferences::entityInfo(), 20},
            {&ExplorerFolder::entityInfo(), 9}};
}

} // namespace

std::shared_ptr<const store::Schema> schema()
{
    static const std::shared_ptr<const store::Schema> board = [] {
        auto s = std::make_shared<store::Schema>();
        s->applicationID = kApplicationID;
        s->entities = {&QorCard::entityInfo(), &CanvasMetadata::entityInfo(), &BoardPreferences::entityInfo(),
                       &ExplorerFolder::entityInfo()};
        // Version 1: the four record tables with the fields they had then. A
        // later field is added by a new numbered step (ALTER TABLE ... ADD
        // COLUMN), never by changing this one.
        s->migrations.push_back(store::Migration{1, [](store::Database& db) -> Result<void> {
            for (const auto& [entity, fieldCount] : versionOneTables())
                if (auto done = store::createTable(db, *entity, fieldCount, store::RowKeys::Reusable); !done.ok())
                    return done;
            return success();
        }});
        // Version 2: row keys are never handed out again, so a program still
        // holding a deleted row cannot write over a newer one.
        s->migrations.push_back(store::Migration{2, [](store::Database& db) -> Result<void> {
            for (const auto& [entity, fieldCount] : versionOneTables())
                if (auto done = store::stopReusingRowKeys(db, *entity, fieldCount); !done.ok())
                    return done;
            return success();
        }});
        return std::shared_ptr<const store::Schema>(std::move(s));
    }();
    return board;
}

} // namespace BoardSchema

// The board store: the app, the view model and the tests open it this way.
Result<std::shared_ptr<ModelContainer>> ModelContainer::open(const QString& storeFilePath)
{
    return open(storeFilePath, BoardSchema::schema());
}

} // namespace quorvane
