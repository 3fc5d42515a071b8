#pragma once

#include "platform/Result.h"
#include "platform/store/Record.h"
#include "platform/store/StoreSchema.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3_stmt;

namespace quorvane {

namespace store {
class Database;
}

// A read-only view of the store for one worker thread: its own connection
// (opened on first use, on the thread that uses it), plain value copies out.
// It sees what the main context has saved, never its pending changes. Make it
// on any thread, then use it from one thread at a time.
class BackgroundContext {
public:
    BackgroundContext(QString storePath, std::shared_ptr<const store::Schema> schema);
    ~BackgroundContext();
    BackgroundContext(const BackgroundContext&) = delete;
    BackgroundContext& operator=(const BackgroundContext&) = delete;

    // Value copies of every row of T in store order (external fields are not
    // read: their ...Loaded member is false and ...ByteCount holds the size).
    template <typename T>
    Result<std::vector<typename T::Values>> fetchValues(
        std::function<bool(const typename T::Values&)> predicate = {})
    {
        std::vector<typename T::Values> out;
        auto done = forEachRow(T::entityInfo(), {}, [&](sqlite3_stmt* statement, int firstColumn) {
            typename T::Values values{store::ForRow{}};
            T::readValuesFromRow(statement, firstColumn, values);
            if (!predicate || predicate(values))
                out.push_back(std::move(values));
        });
        if (!done.ok())
            return done.error();
        return out;
    }

    // The values of the row of T with this `id` (the first such row), or none.
    template <typename T>
    Result<std::optional<typename T::Values>> fetchValuesByID(const QUuid& id)
    {
        std::optional<typename T::Values> out;
        auto done = forEachRow(T::entityInfo(), id, [&](sqlite3_stmt* statement, int firstColumn) {
            if (out)
                return;
            typename T::Values values{store::ForRow{}};
            T::readValuesFromRow(statement, firstColumn, values);
            out = std::move(values);
        });
        if (!done.ok())
            return done.error();
        return out;
    }

    // The externally kept bytes (a card's `content`) of the record with this
    // `id`; empty bytes when it has none, an error when no such record exists.
    Result<QByteArray> content(const QUuid& recordID);

private:
    Result<void> ensureOpen();
    Result<void> forEachRow(const store::EntityInfo& entity, std::optional<QUuid> id,
                            const std::function<void(sqlite3_stmt*, int)>& visit);

    QString m_path;
    std::shared_ptr<const store::Schema> m_schema;
    std::unique_ptr<store::Database> m_db;
};

} // namespace quorvane
