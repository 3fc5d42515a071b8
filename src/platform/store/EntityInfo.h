#pragma once

#include "platform/store/StoreValue.h"

#include <QString>

#include <memory>
#include <vector>

namespace quorvane {
class Record;
}

namespace quorvane::store {

// One stored field of a record type, in schema order.
struct FieldInfo {
    QString name;          // the field's name, also its column name
    SqlType sqlType;       // column type (the byte count for external storage)
    QString sqlDefault;    // the declared default as SQL text; empty when none is declared
    bool optional = false; // may hold no value (NULL)
    bool external = false; // kept outside the row, read only when asked for
};

// The description of one record type: its table, its fields and how the
// store makes an instance for a fetched row.
struct EntityInfo {
    QString name; // the record's name, also its table name
    std::vector<FieldInfo> fields;
    std::shared_ptr<Record> (*makeForRow)() = nullptr;

    int fieldIndex(const QString& fieldName) const;
    // Index of the field kept outside the row, or -1.
    int externalFieldIndex() const;
    // Name of the table that holds the bytes of the external field.
    QString externalTableName() const;
};

} // namespace quorvane::store
