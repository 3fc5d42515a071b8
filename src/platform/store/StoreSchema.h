#pragma once

#include "platform/Result.h"
#include "platform/store/EntityInfo.h"

#include <QString>

#include <functional>
#include <vector>

namespace quorvane::store {

class Database;

// One numbered step of the schema. Steps run in order, each store file at
// version N gets the steps N+1..latest, all in one transaction.
struct Migration {
    int version = 0;
    std::function<Result<void>(Database&)> apply;
};

// What a store file holds: the application mark, the record types in schema
// order and the steps that build and upgrade the tables.
struct Schema {
    quint32 applicationID = 0;
    std::vector<const EntityInfo*> entities;
    std::vector<Migration> migrations;

    int latestVersion() const { return migrations.empty() ? 0 : migrations.back().version; }
    // The record type that keeps a field outside its rows, or null.
    const EntityInfo* externalEntity() const;
};

// The name of the internal primary key column of every record table.
inline const QString kPrimaryKeyColumn = QStringLiteral("pk");

// How a table hands out row keys. With reusable keys SQLite gives a new row
// the key of the last row deleted, so a second program still holding that
// row would write over the newer one.
enum class RowKeys { Reusable, NeverReused };

// Creates the table of a record type with the first `fieldCount` fields of
// its field table (and the table of its external field). A migration names
// the count and the kind of keys it was written for, so a later change does
// not change what an earlier step creates.
Result<void> createTable(Database& db, const EntityInfo& entity, int fieldCount, RowKeys keys);

// Rebuilds the existing table of a record type (with its first `fieldCount`
// fields) so that its keys are never reused. Every row keeps its key, so the
// external table needs no change. Runs inside the migration's transaction.
Result<void> stopReusingRowKeys(Database& db, const EntityInfo& entity, int fieldCount);

} // namespace quorvane::store
