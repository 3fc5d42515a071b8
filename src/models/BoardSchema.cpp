#include "models/BoardSchema.h"

#include "models/BoardPreferences.h"
#include "models/CanvasMetadata.h"
#include "models/ExplorerFolder.h"
#include "models/QorCard.h"
#include "platform/store/ModelContainer.h"

namespace quorvane {

namespace BoardSchema {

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
            const std::pair<const store::EntityInfo*, int> tables[] = {{&QorCard::entityInfo(), 55},
                                                                       {&CanvasMetadata::entityInfo(), 6},
                                                                       {&BoardPreferences::entityInfo(), 20},
                                                                       {&ExplorerFolder::entityInfo(), 9}};
            for (const auto& [entity, fieldCount] : tables)
                if (auto done = store::createTable(db, *entity, fieldCount); !done.ok())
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
