#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

#include <sqlite3.h>

namespace quorvane::store {

// How a field's value lies in its column. Chosen once for the whole store:
//  - UUID: TEXT, the upper-case hyphenated form (readable with the sqlite3 tool)
//  - text: TEXT (UTF-8); bytes: BLOB
//  - date: REAL, seconds since 1970-01-01 00:00 UTC (millisecond precision)
//  - double: REAL; int: INTEGER (64-bit); bool: INTEGER 0 or 1
//  - an optional field that holds no value: NULL
enum class SqlType { Integer, Real, Text, Blob };

template <typename T>
struct ColumnTraits;

#define QV_STORE_COLUMN_TRAITS(Type, sql)                                                          \
    template <>                                                                                    \
    struct ColumnTraits<Type> {                                                                    \
        static constexpr SqlType sqlType = SqlType::sql;                                           \
        static constexpr bool optional = false;                                                    \
    };                                                                                             \
    template <>                                                                                    \
    struct ColumnTraits<std::optional<Type>> {                                                     \
        static constexpr SqlType sqlType = SqlType::sql;                                           \
        static constexpr bool optional = true;                                                     \
    };

QV_STORE_COLUMN_TRAITS(QUuid, Text)
QV_STORE_COLUMN_TRAITS(QString, Text)
QV_STORE_COLUMN_TRAITS(QByteArray, Blob)
QV_STORE_COLUMN_TRAITS(QDateTime, Real)
QV_STORE_COLUMN_TRAITS(double, Real)
QV_STORE_COLUMN_TRAITS(qint64, Integer)
QV_STORE_COLUMN_TRAITS(bool, Integer)
#undef QV_STORE_COLUMN_TRAITS

const char* sqlTypeName(SqlType type);

// Date <-> column value, the one encoding of the store.
double encodeDate(const QDateTime& date);
QDateTime decodeDate(double secondsSinceEpoch);
QString encodeUuid(const QUuid& id);
// The identifier a UUID column's text names, as QUuid::fromString reads it
// (the null UUID for text that names none); the stored 36-character form
// is read without Qt's general parser.
QUuid decodeUuid(const char* text, qsizetype length);

// Binding a value to a statement parameter (1-based) and reading a column
// (0-based). A NULL read into a non-optional field gives its empty value.
void bindValue(sqlite3_stmt* statement, int parameter, const QUuid& value);
void bindValue(sqlite3_stmt* statement, int parameter, const QString& value);
void bindValue(sqlite3_stmt* statement, int parameter, const QByteArray& value);
void bindValue(sqlite3_stmt* statement, int parameter, const QDateTime& value);
void bindValue(sqlite3_stmt* statement, int parameter, double value);
void bindValue(sqlite3_stmt* statement, int parameter, qint64 value);
void bindValue(sqlite3_stmt* statement, int parameter, bool value);
void bindNull(sqlite3_stmt* statement, int parameter);

template <typename T>
void bindValue(sqlite3_stmt* statement, int parameter, const std::optional<T>& value)
{
    if (value)
        bindValue(statement, parameter, *value);
    else
        bindNull(statement, parameter);
}

bool columnIsNull(sqlite3_stmt* statement, int column);

// The value of a column of the current row. Reading a row's fields from
// these costs one column lookup per column; every sqlite3_column_* call
// would look the column up (and take the connection's mutex) again.
inline sqlite3_value* columnValue(sqlite3_stmt* statement, int column)
{
    return sqlite3_column_value(statement, column);
}

// Reading a column's value. The store's connections are opened without
// per-connection mutex, where SQLite allows the value_* calls on a column's
// value. A NULL read into a non-optional field gives its empty value. The
// plain numbers are read here, where a row's reading inlines them.
void readValue(sqlite3_value* value, QUuid& out);
void readValue(sqlite3_value* value, QString& out);
void readValue(sqlite3_value* value, QByteArray& out);
void readValue(sqlite3_value* value, QDateTime& out);

inline bool valueIsNull(sqlite3_value* value)
{
    return sqlite3_value_type(value) == SQLITE_NULL;
}

inline void readValue(sqlite3_value* value, double& out)
{
    out = sqlite3_value_double(value);
}

inline void readValue(sqlite3_value* value, qint64& out)
{
    out = sqlite3_value_int64(value);
}

inline void readValue(sqlite3_value* value, bool& out)
{
    out = sqlite3_value_int64(value) != 0;
}

// NULL reads as none, from a column's value or from a copied cell alike
// (the latter's overloads below are found through their namespace).
template <typename Value, typename T>
void readValue(Value value, std::optional<T>& out)
{
    if (valueIsNull(value)) {
        out.reset();
        return;
    }
    if (!out)
        out.emplace();
    readValue(value, *out);
}

template <typename T>
void readValue(sqlite3_stmt* statement, int column, T& out)
{
    readValue(columnValue(statement, column), out);
}

// One column of a row copied off its statement (by the thread that steps a
// large fetch), already in the form its field reads: a number, or bytes.
struct FetchedCell {
    union {
        qint64 integer;
        double real;
    };
    quint32 offset; // of the bytes in their batch
    qint32 bytes;   // -1 for NULL
};

struct FetchedValue {
    const FetchedCell* cell;
    const char* data; // null for NULL
};

// A row of such cells; its bytes live in the batch it came in.
class FetchedRow {
public:
    FetchedRow(const FetchedCell* cells, const char* bytes) : m_cells(cells), m_bytes(bytes) {}

    FetchedValue value(int column) const
    {
        const FetchedCell& cell = m_cells[column];
        return {&cell, cell.bytes < 0 ? nullptr : m_bytes + cell.offset};
    }

private:
    const FetchedCell* m_cells;
    const char* m_bytes;
};

// The same decoding as from a column's value above.
void readValue(FetchedValue value, QUuid& out);
void readValue(FetchedValue value, QString& out);
void readValue(FetchedValue value, QByteArray& out);
void readValue(FetchedValue value, QDateTime& out);

inline bool valueIsNull(FetchedValue value)
{
    return value.cell->bytes < 0;
}

inline void readValue(FetchedValue value, double& out)
{
    out = value.cell->real;
}

inline void readValue(FetchedValue value, qint64& out)
{
    out = value.cell->integer;
}

inline void readValue(FetchedValue value, bool& out)
{
    out = value.cell->integer != 0;
}

template <typename T>
void readValue(const FetchedRow& row, int column, T& out)
{
    readValue(row.value(column), out);
}

} // namespace quorvane::store
