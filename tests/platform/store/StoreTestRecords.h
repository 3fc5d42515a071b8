/*
 * Defines two record types, Note and Label, and the schema that stores them. A field list macro
 * drives each record, and the entityInfo() of the record is what the schema's entities and
 * migrations refer to. The migrations build the tables in three steps that pass field counts, so
 * the order of a field list and those counts have to change together.
 */
#pragma once

#include "platform/store/BackgroundContext.h"
#include "platform/store/Database.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "platform/store/RecordMacros.h"

#include <memory>

// Small record types of the tests' own, so that the store is tested apart
// from the board's records.
namespace quorvane::test {

// An entry gives getter, setter, type, initial value, SQL default and storage kind. Order matters:
// the migrations take a number of fields from the front, so a new field goes last and needs a
// migration of its own. An External field keeps its bytes in a side table, here Note_body, and the
// row holds their length: "body by B" reads as 9 in the body column.
#define NOTE_FIELDS(X)                                                                             \
    X(id, setId, QUuid, QUuid::createUuid(), "", Plain)                                            \
    X(title, setTitle, QString, QString(), "''", Plain)                                            \
    X(body, setBody, QByteArray, QByteArray(), "", External)                                       \
    X(createdAt, setCreatedAt, QDateTime, QDateTime::currentDateTimeUtc(), "", Plain)              \
    X(due, setDue, std::optional<QDateTime>, std::nullopt, "", Plain)                              \
    X(rank, setRank, qint64, 7, "7", Plain)                                                        \
    X(score, setScore, double, 1.5, "1.5", Plain)                                                  \
    X(done, setDone, bool, false, "0", Plain)                                                      \
    X(parent, setParent, std::optional<QUuid>, std::nullopt, "", Plain)                            \
    X(tag, setTag, std::optional<QString>, std::nullopt, "", Plain)                                \
    X(count, setCount, std::optional<qint64>, std::nullopt, "", Plain)

class Note : public Record {
    QV_RECORD_BODY(Note, NOTE_FIELDS)
public:
    Note() = default;
    // Sets the rank in every case, so a note made without one has rank 0, while a plain
    // make_shared<Note>() keeps the field's default of 7.
    static std::shared_ptr<Note> make(const QString& title, qint64 rank = 0)
    {
        auto note = std::make_shared<Note>();
        note->setTitle(title);
        note->setRank(rank);
        return note;
    }
};

#define LABEL_FIELDS(X)                                                                            \
    X(id, setId, QUuid, QUuid::createUuid(), "", Plain)                                            \
    X(text, setText, QString, QString(), "''", Plain)

class Label : public Record {
    QV_RECORD_BODY(Label, LABEL_FIELDS)
public:
    Label() = default;
};

inline constexpr quint32 kTestApplicationID = 0x54535431; // "TST1"

// Version 1 had every Note field but the last; version 2 added `count`;
// version 3 stopped reusing row keys.
inline std::shared_ptr<store::Schema> testSchema()
{
    auto schema = std::make_shared<store::Schema>();
    schema->applicationID = kTestApplicationID;
    schema->entities = {&Note::entityInfo(), &Label::entityInfo()};
    // Ten of the eleven Note fields, leaving out `count`. Passing 11 would create that column here
    // already, and the ALTER TABLE of version 2 would fail on a duplicate column.
    schema->migrations.push_back({1, [](store::Database& db) -> Result<void> {
                                      if (auto done = store::createTable(db, Note::entityInfo(), 10,
                                                                         store::RowKeys::Reusable);
                                          !done.ok())
                                          return done;
                                      return store::createTable(db, Label::entityInfo(), 2, store::RowKeys::Reusable);
                                  }});
    // The column has neither a default nor NOT NULL, so rows written under version 1 hold NULL
    // there, which matches the field's std::nullopt.
    schema->migrations.push_back(
        {2, [](store::Database& db) { return db.exec(QStringLiteral("ALTER TABLE \"Note\" ADD COLUMN \"count\" INTEGER")); }});
    // Eleven now, since `count` exists from version 2 on. Label has had its two fields from the
    // start.
    schema->migrations.push_back({3, [](store::Database& db) -> Result<void> {
                                      if (auto done = store::stopReusingRowKeys(db, Note::entityInfo(), 11); !done.ok())
                                          return done;
                                      return store::stopReusingRowKeys(db, Label::entityInfo(), 2);
                                  }});
    return schema;
}

} // namespace quorvane::test
