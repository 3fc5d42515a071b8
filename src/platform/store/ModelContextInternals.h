#pragma once

// What the files of ModelContext share: the SQL and identity map of each
// record type, the state of a save written on a worker, the fields a write
// batch will announce, and the SQL they all build.

#include "platform/store/EntityInfo.h"
#include "platform/store/LiveRows.h"
#include "platform/store/ModelContext.h"

#include <QHash>
#include <QString>

#include <any>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

struct sqlite3;

namespace quorvane {

// The prepared SQL of one record type and its identity map.
struct ModelContext::EntityState {
    const store::EntityInfo* entity = nullptr;
    store::LiveRows live;
    QString selectAll;
    // The two halves of selectAll around a key, for a fetch read by two
    // connections at once; and the table's lowest and highest keys.
    QString selectUpTo;
    QString selectAfter;
    QString selectKeyBounds;
    QString selectOne;
    QString insert;
    QHash<quint64, QString> updates; // by the mask of the fields written
    QString remove;
    QString selectExternal;
    QString writeExternal;
    QString removeExternal;
};

// One save's field writes. The worker reads the pending fields of each
// record itself; a record this thread is about to write before the worker
// got to it has its pending values copied out first (a rescue), so the file
// gets what the record held when the save began, and the newer value stays
// pending. Each record's claim says which of the two read it.
struct ModelContext::BackgroundWrite {
    enum Claim : quint8 {
        Untouched = 0, // not read yet (or not part of this save)
        Reading,       // the worker is reading it
        Done,          // the worker read it; no write since
        Rescued,       // copied out here before a write; the worker takes the copy
        WrittenAgain,  // written after the worker read it
        Later,         // pending since the save began: not part of it
    };
    struct Rescue {
        quint64 fields = 0;
        std::vector<std::any> values; // the fields' values, in field order
    };
    // Every record pending when the save began (the context's list, taken
    // whole); touched on the context's thread only, but for the reads above.
    std::vector<std::shared_ptr<Record>> records;
    std::mutex rescueMutex;
    QHash<const Record*, Rescue> rescues;
    QString path;
    QString failBeforeCommit;
    std::function<void(Result<void>)> done;
    QString error; // the worker's outcome, read once it is joined
    std::thread thread;
};

// Complete where the constructor is: clang instantiates m_batched's destructor there.
struct ModelContext::BatchedField {
    const store::EntityInfo* entity = nullptr;
    int fieldIndex = 0;
    QList<QUuid> ids;
    // The last record written, so a record written twice in a row is named once.
    const Record* last = nullptr;
};

namespace store {

// The connection's last error message.
QString sqlError(sqlite3* db);
// UPDATE of the fields in the mask (bits by field index) of one row, matched
// by its key and then its identifier.
QString updateSql(const EntityInfo& entity, quint64 fields);

} // namespace store
} // namespace quorvane
