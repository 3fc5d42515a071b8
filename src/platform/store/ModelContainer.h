#pragma once

#include "platform/Result.h"
#include "platform/store/StoreSchema.h"

#include <QString>

#include <memory>

namespace quorvane {

class BackgroundContext;
class ModelContext;

namespace store {
class Database;
}

// An open store file: SQLite in WAL mode, one table per record type. Owns
// the main-thread context; hands out read-only background contexts.
//
// A file that is not a store of ours (another application's database, any
// other file) or that was written by a newer version is refused with a clear
// error and left untouched. Several processes may open the same file at once:
// writers wait for each other (busy timeout) instead of failing.
class ModelContainer : public std::enable_shared_from_this<ModelContainer> {
public:
    // Opens (or creates) the board store with the board's four record types.
    // Defined with the records (src/models/BoardSchema.cpp).
    static Result<std::shared_ptr<ModelContainer>> open(const QString& storeFilePath);
    // Opens (or creates) a store of the given schema.
    static Result<std::shared_ptr<ModelContainer>> open(const QString& storeFilePath,
                                                       std::shared_ptr<const store::Schema> schema);

    ~ModelContainer();
    ModelContainer(const ModelContainer&) = delete;
    ModelContainer& operator=(const ModelContainer&) = delete;

    ModelContext* mainContext() const { return m_mainContext.get(); }
    std::unique_ptr<BackgroundContext> newBackgroundContext() const;

    QString storePath() const { return m_path; }
    // ".Quorvane_SUPPORT" beside the store file.
    QString supportFolder() const;
    const store::Schema& schema() const { return *m_schema; }

    // How long a connection waits for another writer before giving up.
    static constexpr int kBusyTimeoutMs = 10000;

private:
    ModelContainer() = default;

    QString m_path;
    std::shared_ptr<const store::Schema> m_schema;
    std::unique_ptr<store::Database> m_db;
    std::unique_ptr<ModelContext> m_mainContext;
};

} // namespace quorvane
