/*
 * Expands one field table many times, with a different macro per entry, so that field index,
 * schema, binding and reading all follow the table's order. Where the two kinds differ, the
 * entry's last word is pasted onto a macro name to pick the variant. Setters wrap the assignment
 * in fieldWillWrite and fieldWritten, which tell the record's context and move its revision. An
 * external field's column holds only a byte count; its bytes come through loadExternalBytes when
 * asked for, and a Loaded flag says whether they are held. The table needs a field named id, which
 * recordID() returns.
 */
#pragma once

// Generates a record class body from its field table. A field table is an
// X-macro listing, in schema order, one entry per stored field:
//
//   X(name, setterName, CppType, declaredDefault, "sql default", Plain|External)
//
// `declaredDefault` is the C++ value a new record starts with; the SQL text
// is what the schema records as the column default ("" when none is
// declared). `External` marks the one field kept outside the row and read
// only when asked for.
//
// From the table come: the `Values` struct of all stored fields, the getters
// and setters, the `Field` enumeration, the schema description, and the
// binding (of a whole row or of one field) and reading of a row. Nothing
// else lists the fields again.

#include "platform/store/EntityInfo.h"
#include "platform/store/Record.h"
#include "platform/store/RecordMemory.h"
#include "platform/store/StoreValue.h"

#include <any>

namespace quorvane::store {
// Gives the row constructor's initializer list a first entry, so each field can bring its own
// leading comma: with fields a and b the list reads ValuesBase() , a() , b().
struct ValuesBase {};
} // namespace quorvane::store

#define QV_IS_EXTERNAL_Plain false
#define QV_IS_EXTERNAL_External true

// The default becomes a member initializer, evaluated anew for each default-built Values, so an
// expression making a fresh UUID differs between records. A type with a comma outside parentheses
// would split into two macro arguments; use an alias.
#define QV_VALUES_MEMBER_Plain(name, Type, def) Type name = def;
// Loaded starts true because a new record's value exists only in memory. The byte count accessor
// looks at the ByteCount member only while Loaded is false, so 0 is harmless here even with a
// default that is not empty.
#define QV_VALUES_MEMBER_External(name, Type, def)                                                 \
    Type name = def;                                                                               \
    /* false while the bytes are still in the store only */                                       \
    bool name##Loaded = true;                                                                      \
    qint64 name##ByteCount = 0;
// The kind is pasted without being expanded first, so a table must spell out Plain or External
// literally; a macro standing for either would not work.
#define QV_VALUES_MEMBER(name, setter, Type, def, sqlDef, kind) QV_VALUES_MEMBER_##kind(name, Type, def)

#define QV_VALUES_EMPTY_INIT_Plain(name) , name()
// All three members are named here because one left out would fall back to its initializer. Loaded
// is false, so the bytes stay in the store until a getter asks for them.
#define QV_VALUES_EMPTY_INIT_External(name) , name(), name##Loaded(false), name##ByteCount(0)
#define QV_VALUES_EMPTY_INIT(name, setter, Type, def, sqlDef, kind) QV_VALUES_EMPTY_INIT_##kind(name)

// Enumerators count from 0 in table order, and this number is the field index throughout: the
// third entry is 2, its pending bit is 4 and its description is info.fields[2]. Moving an entry
// renumbers its neighbours.
#define QV_FIELD_ENUM(name, setter, Type, def, sqlDef, kind) name,
// Three entries expand to 0 +1 +1 +1, which is 3. The sum is a compile-time constant, so the limit
// of 64 can be asserted; 63 is the highest index.
#define QV_COUNT_FIELD(name, setter, Type, def, sqlDef, kind) +1

#define QV_GETTER_Plain(name, Type)                                                                \
    const Type& name() const { return m_v.name; }
// Returns by value, so a caller's bytes survive a later release. The first call fetches them and
// sets Loaded, and later calls use the held ones; filling this cache is not a write, so the
// pending mask and revision stay put. When only the size matters, use the byte count accessor: for
// a row that says 2048 it returns 2048 without a fetch. The WithoutHolding form fetches on each
// call until the bytes are held.
#define QV_GETTER_External(name, Type)                                                             \
    Type name() const                                                                              \
    {                                                                                              \
        if (!m_v.name##Loaded) {                                                                   \
            auto& mutableValues = const_cast<Values&>(m_v);                                        \
            mutableValues.name = loadExternalBytes();                                              \
            mutableValues.name##Loaded = true;                                                     \
        }                                                                                          \
        return m_v.name;                                                                           \
    }                                                                                              \
    /* the byte count, known without reading the bytes */                                         \
    qint64 name##ByteCount() const { return m_v.name##Loaded ? m_v.name.size() : m_v.name##ByteCount; } \
    /* the bytes, read from the store when not held, and not kept by the record */                  \
    Type name##WithoutHolding() const { return m_v.name##Loaded ? m_v.name : loadExternalBytes(); }

#define QV_AFTER_SET_Plain(name)
// Runs before fieldWritten. With Loaded still false, the next getter call would fetch the store's
// bytes over the value just assigned. The size comes from the member because the parameter has
// been moved from.
#define QV_AFTER_SET_External(name)                                                                \
    m_v.name##Loaded = true;                                                                       \
    m_v.name##ByteCount = m_v.name.size();

// The order matters: fieldWillWrite runs while m_v still has the old value, which undo keeps, and
// fieldWritten runs once the new one is in place, marking the field pending and taking a new
// revision. Old and new are not compared, so setting an equal value still counts as a write.
#define QV_ACCESSORS(name, setter, Type, def, sqlDef, kind)                                        \
    QV_GETTER_##kind(name, Type) void setter(Type value)                                           \
    {                                                                                              \
        fieldWillWrite(static_cast<int>(Field::name));                                             \
        m_v.name = std::move(value);                                                               \
        QV_AFTER_SET_##kind(name) fieldWritten(static_cast<int>(Field::name));                     \
    }

// Appends in table order, so a position in info.fields equals the Field number. The name is
// recorded as spelled in the table, so renaming an entry changes the schema description. An
// external field is an Integer because its column holds the byte count, yet ColumnTraits must
// cover its C++ type too, as both arms of the conditional are compiled.
#define QV_FIELD_INFO(name, setter, Type, def, sqlDef, kind)                                       \
    info.fields.push_back(::quorvane::store::FieldInfo{                                            \
        QStringLiteral(#name),                                                                     \
        QV_IS_EXTERNAL_##kind ? ::quorvane::store::SqlType::Integer                                \
                              : ::quorvane::store::ColumnTraits<Type>::sqlType,                    \
        QStringLiteral(sqlDef), ::quorvane::store::ColumnTraits<Type>::optional,                   \
        QV_IS_EXTERNAL_##kind});

// Uses the statement and parameter variables of the function it is expanded in. Each field moves
// on by one, so three fields starting at parameter 3 bind 3, 4 and 5; the SQL must list them in
// table order.
#define QV_BIND_Plain(name) ::quorvane::store::bindValue(statement, parameter++, m_v.name);
// Binds the size only; held bytes are handed over through heldExternalBytes. The accessor is right
// in both states, so a row can be bound again without fetching its content.
#define QV_BIND_External(name) ::quorvane::store::bindValue(statement, parameter++, name##ByteCount());
#define QV_BIND(name, setter, Type, def, sqlDef, kind) QV_BIND_##kind(name)
#define QV_BIND_ONE(name, setter, Type, def, sqlDef, kind)                                         \
    case static_cast<int>(Field::name): {                                                          \
        QV_BIND_##kind(name) break;                                                                \
    }

// Assigns the members directly, not through setters, so nothing is marked pending and no context
// is told; the revision moves only when storedFieldsRead is called. The column order must match
// the order of binding.
#define QV_READ_Plain(name) ::quorvane::store::readValue(statement, column++, values.name);
// Takes the new count and drops bytes held from before, which may no longer match the row; the
// next getter call fetches them again.
#define QV_READ_External(name)                                                                     \
    ::quorvane::store::readValue(statement, column++, values.name##ByteCount);                     \
    values.name##Loaded = false;                                                                   \
    values.name = QByteArray();
#define QV_READ(name, setter, Type, def, sqlDef, kind) QV_READ_##kind(name)

#define QV_HELD_Plain(name)
// Returns true for held but empty bytes too, so the caller can tell empty content from content not
// in memory. Returning at the first match relies on there being one external field; a table
// without one falls through to false.
#define QV_HELD_External(name)                                                                     \
    if (m_v.name##Loaded) {                                                                        \
        out = m_v.name;                                                                            \
        return true;                                                                               \
    }
#define QV_HELD(name, setter, Type, def, sqlDef, kind) QV_HELD_##kind(name)

#define QV_HOLD_Plain(name)
// Calls the getter for its side effect of fetching and keeping the bytes; if they are held
// already, nothing changes.
#define QV_HOLD_External(name) (void)name();
#define QV_HOLD(name, setter, Type, def, sqlDef, kind) QV_HOLD_##kind(name)

#define QV_RELEASE_Plain(name)
// The count is saved before the bytes are cleared because the accessor relies on it from then on:
// after 500 bytes are released it still reports 500. A default value never went through a setter,
// so its count would otherwise stay 0. Call this only when the store has the current bytes, since
// the next getter call reads them from there.
#define QV_RELEASE_External(name)                                                                  \
    if (m_v.name##Loaded) {                                                                        \
        m_v.name##ByteCount = m_v.name.size();                                                     \
        m_v.name = {};                                                                             \
        m_v.name##Loaded = false;                                                                  \
    }
#define QV_RELEASE(name, setter, Type, def, sqlDef, kind) QV_RELEASE_##kind(name)

#define QV_GET_EXTERNAL_Plain(name)
// Fetches without holding, so taking a full copy does not leave the content in the record's
// memory. The flag and count are set on the copy alone, to match the bytes it now carries.
#define QV_GET_EXTERNAL_External(name)                                                             \
    copy.name = name##WithoutHolding();                                                            \
    copy.name##Loaded = true;                                                                      \
    copy.name##ByteCount = copy.name.size();
#define QV_GET_EXTERNAL(name, setter, Type, def, sqlDef, kind) QV_GET_EXTERNAL_##kind(name)

// Wraps a copy whose type is exactly Type, as the any_cast on the way back requires. For an
// external field this goes through the getter, so the bytes stay held afterwards. An unknown index
// gives an empty any.
#define QV_GET_ANY(name, setter, Type, def, sqlDef, kind)                                          \
    case static_cast<int>(Field::name):                                                            \
        return std::any(Type(name()));
// Goes through the setter, so undo and redo count as writes, with a pending bit, a new revision
// and the context calls. The pointer form of any_cast gives null on a mismatch and converts
// nothing: an int offered to a qint64 field, or an empty any, leaves the record unchanged.
#define QV_SET_ANY(name, setter, Type, def, sqlDef, kind)                                          \
    case static_cast<int>(Field::name):                                                            \
        if (const auto* typed = std::any_cast<Type>(&value))                                       \
            setter(*typed);                                                                        \
        break;

// The body of a record class. Use inside `class X : public Record { ... }`.
#define QV_RECORD_BODY(ClassName, FIELDS)                                                          \
public:                                                                                            \
    struct Values : ::quorvane::store::ValuesBase {                                                \
        FIELDS(QV_VALUES_MEMBER)                                                                   \
        /* every stored field at its declared default */                                          \
        Values() = default;                                                                        \
        /* every field empty; for filling from a row */                                           \
        explicit Values(::quorvane::store::ForRow) : ::quorvane::store::ValuesBase() FIELDS(QV_VALUES_EMPTY_INIT) {} \
    };                                                                                             \
    enum class Field : int { FIELDS(QV_FIELD_ENUM) };                                              \
    static constexpr int kFieldCount = 0 FIELDS(QV_COUNT_FIELD);                                   \
    /* pending writes are tracked in one 64-bit mask */                                           \
    static_assert(kFieldCount <= 64, "a record has at most 64 stored fields");                     \
    FIELDS(QV_ACCESSORS)                                                                           \
    /* A value copy of the stored fields. An external field is included only */                   \
    /* when it is already held in memory (see its ...Loaded member). */                           \
    Values values() const { return m_v; }                                                          \
    /* A value copy with the external field read in. */                                           \
    Values valuesWithContent() const                                                               \
    {                                                                                              \
        Values copy = m_v;                                                                         \
        FIELDS(QV_GET_EXTERNAL)                                                                    \
        return copy;                                                                               \
    }                                                                                              \
    static const ::quorvane::store::EntityInfo& entityInfo()                                       \
    {                                                                                              \
        static const ::quorvane::store::EntityInfo info = [] {                                     \
            ::quorvane::store::EntityInfo info;                                                    \
            info.name = QStringLiteral(#ClassName);                                                \
            FIELDS(QV_FIELD_INFO)                                                                  \
            info.makeForRow = []() -> std::shared_ptr<::quorvane::Record> {                        \
                return std::allocate_shared<ClassName>(::quorvane::store::RecordAllocator<ClassName>(), \
                                                       ::quorvane::store::ForRow{});                    \
            };                                                                                     \
            return info;                                                                           \
        }();                                                                                       \
        return info;                                                                               \
    }                                                                                              \
    const ::quorvane::store::EntityInfo& entity() const override { return entityInfo(); }          \
    std::any storedFieldValue(int fieldIndex) const override                                       \
    {                                                                                              \
        switch (fieldIndex) {                                                                      \
            FIELDS(QV_GET_ANY)                                                                     \
        default:                                                                                   \
            return {};                                                                             \
        }                                                                                          \
    }                                                                                              \
    void setStoredFieldValue(int fieldIndex, const std::any& value) override                       \
    {                                                                                              \
        switch (fieldIndex) {                                                                      \
            FIELDS(QV_SET_ANY)                                                                     \
        default:                                                                                   \
            break;                                                                                 \
        }                                                                                          \
    }                                                                                              \
    const QUuid& recordID() const override { return m_v.id; }                                      \
    /* Fills `values` from a row (a statement's current one, or one copied */                     \
    /* off it) whose stored fields start at `column`. */                                          \
    template <typename Row>                                                                        \
    static void readValuesFromRow(const Row& statement, int column, Values& values)                \
    {                                                                                              \
        FIELDS(QV_READ)                                                                            \
        Q_UNUSED(column);                                                                          \
    }                                                                                              \
    explicit ClassName(::quorvane::store::ForRow) : m_v(::quorvane::store::ForRow{}) {}            \
                                                                                                   \
protected:                                                                                         \
    void bindStoredFields(sqlite3_stmt* statement, int parameter) const override                   \
    {                                                                                              \
        FIELDS(QV_BIND)                                                                            \
        Q_UNUSED(parameter);                                                                       \
    }                                                                                              \
    void bindStoredField(sqlite3_stmt* statement, int parameter, int fieldIndex) const override    \
    {                                                                                              \
        switch (fieldIndex) {                                                                      \
            FIELDS(QV_BIND_ONE)                                                                    \
        default:                                                                                   \
            break;                                                                                 \
        }                                                                                          \
    }                                                                                              \
    void readStoredFields(sqlite3_stmt* statement, int column) override                            \
    {                                                                                              \
        readValuesFromRow(statement, column, m_v);                                                 \
    }                                                                                              \
    void readStoredFields(const ::quorvane::store::FetchedRow& row, int column) override           \
    {                                                                                              \
        readValuesFromRow(row, column, m_v);                                                       \
    }                                                                                              \
    bool heldExternalBytes(QByteArray& out) const override                                         \
    {                                                                                              \
        FIELDS(QV_HELD)                                                                            \
        Q_UNUSED(out);                                                                             \
        return false;                                                                              \
    }                                                                                              \
    void holdExternalBytes() override { FIELDS(QV_HOLD) }                                          \
    void releaseExternalBytes() override { FIELDS(QV_RELEASE) }                                    \
                                                                                                   \
private:                                                                                           \
    Values m_v;

