#include "StoreTestSupport.h"
#include "support/HeldToOneCore.h"

#include <QFile>
#include <QScopeGuard>

#include <algorithm>

#include <gtest/gtest.h>

// A large fetch reads its rows on a second thread, or in two halves on two
// connections, and makes the records from copies of them; whichever way a
// fetch goes, it must hand out the same.
namespace quorvane::test {
namespace {

using Path = ModelContext::FetchPath;

constexpr Path kPaths[] = {Path::Plain, Path::Pipelined, Path::Split, Path::Automatic};

const char* pathName(Path path)
{
    switch (path) {
    case Path::Plain:
        return "plain";
    case Path::Pipelined:
        return "pipelined";
    case Path::Split:
        return "split";
    case Path::Automatic:
        break;
    }
    return "automatic";
}

// More rows than the plain start of an automatic fetch and several batches.
constexpr int kRows = ModelContext::kPlainFetchRows + 2500;

struct Snapshot {
    Note::Values values{store::ForRow{}};
    QByteArray body;
    qint64 bodyByteCount = 0;
    bool inserted = false;
    bool changed = false;
};

class FetchPathsTest : public StoreTest {
protected:
    void saveVariedNotes()
    {
        const QStringList titles{
            QString(),
            QStringLiteral("IMG_0042 sunset.jpg"),
            QStringLiteral("Größe ✓ 🌅"),
            QString::fromUtf8("a\0b", 3),
            QString(600, QLatin1Char('m')),
            QString(40000, QLatin1Char('x')),
        };
        const QDateTime base = QDateTime::fromMSecsSinceEpoch(1650000000123, Qt::UTC);
        auto container = openStore();
        ASSERT_TRUE(container);
        for (int i = 0; i < kRows; ++i) {
            auto note = Note::make(i % 13 < int(titles.size()) ? titles[i % 13] : QStringLiteral("note %1").arg(i), i);
            if (i % 10 == 0)
                note->setBody(QByteArray("bytes\0with a zero ", 18) + QByteArray::number(i));
            note->setCreatedAt(base.addMSecs(qint64(i) * 7919));
            if (i % 3 == 0)
                note->setDue(base.addDays(i));
            note->setScore(i * 0.25 - 100);
            note->setDone(i % 2 == 0);
            if (i % 4 == 0)
                note->setParent(QUuid::createUuid());
            if (i % 5 == 0)
                note->setTag(i % 10 == 0 ? QString() : QStringLiteral("étiquette %1").arg(i));
            if (i % 6 == 0)
                note->setCount(i % 12 == 0 ? 0 : -i);
            container->mainContext()->insert(note);
        }
        ASSERT_TRUE(container->mainContext()->save().ok());
    }

    // A session with pending work: kept records changed, deleted, left as
    // read, new ones inserted, the rest let go; then a fetch by `path`.
    std::vector<Snapshot> fetchWithPendingWork(Path path)
    {
        auto container = openStore();
        EXPECT_TRUE(container);
        if (!container)
            return {};
        ModelContext* context = container->mainContext();
        context->setFetchPathForTesting(path);
        std::vector<std::shared_ptr<Note>> kept;
        {
            auto first = context->fetch<Note>();
            EXPECT_TRUE(first.ok());
            for (size_t i = 0; first.ok() && i < first.value().size(); i += 7)
                kept.push_back(first.value()[i]);
        }
        for (size_t i = 0; i < kept.size(); ++i) {
            if (i % 3 == 0)
                kept[i]->setTitle(QStringLiteral("changed, unsaved %1").arg(i));
            else if (i % 3 == 1)
                context->remove(kept[i]);
        }
        for (int i = 0; i < 3; ++i) {
            auto note = Note::make(QStringLiteral("inserted %1").arg(i));
            note->setId(QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-00000000000%1").arg(i)));
            note->setCreatedAt(QDateTime::fromMSecsSinceEpoch(i, Qt::UTC));
            context->insert(note);
        }

        // Through the batch form, which an automatic fetch pipelines past its
        // plain start: it hands each record out in the order of the result.
        std::vector<const Note*> handedOut;
        auto fetched = context->fetchEach<Note>([&handedOut](Note& note) { handedOut.push_back(&note); });
        EXPECT_TRUE(fetched.ok()) << fetched.errorString().toStdString();
        if (path != Path::Automatic) {
            EXPECT_EQ(context->lastFetchPathForTesting(), path) << pathName(path) << " was not taken";
        }
        if (fetched.ok()) {
            EXPECT_EQ(handedOut.size(), fetched.value().size());
            for (size_t i = 0; i < std::min(handedOut.size(), fetched.value().size()); ++i)
                EXPECT_EQ(handedOut[i], fetched.value()[i].get()) << "record " << i << " handed out out of order";
        }
        std::vector<Snapshot> out;
        for (const auto& note : fetched.ok() ? fetched.value() : std::vector<std::shared_ptr<Note>>{}) {
            Snapshot snapshot;
            snapshot.values = note->values();
            snapshot.bodyByteCount = note->bodyByteCount();
            snapshot.body = note->body();
            snapshot.inserted = note->isInserted();
            snapshot.changed = note->hasChanges();
            out.push_back(std::move(snapshot));
        }
        return out;
    }
};

#define QV_EXPECT_SAME_FIELD(name, setter, Type, def, sqlDef, kind)                                \
    EXPECT_TRUE(a.values.name == b.values.name) << #name << " of record " << i << " (" << pathName(path) << ")";

TEST_F(FetchPathsTest, EveryPathHandsOutTheSameRecords)
{
    saveVariedNotes();
    const std::vector<Snapshot> expected = fetchWithPendingWork(Path::Plain);
    const int kept = (kRows + 6) / 7;
    const int deleted = (kept + 1) / 3;
    ASSERT_EQ(expected.size(), size_t(kRows - deleted + 3));
    EXPECT_EQ(expected[0].values.title, QStringLiteral("changed, unsaved 0"));
    EXPECT_TRUE(expected.back().inserted);

    for (Path path : {Path::Pipelined, Path::Split, Path::Automatic}) {
        const std::vector<Snapshot> got = fetchWithPendingWork(path);
        ASSERT_EQ(got.size(), expected.size()) << pathName(path);
        for (size_t i = 0; i < got.size(); ++i) {
            const Snapshot& a = got[i];
            const Snapshot& b = expected[i];
            NOTE_FIELDS(QV_EXPECT_SAME_FIELD)
            EXPECT_EQ(a.body, b.body) << "body of record " << i;
            EXPECT_EQ(a.bodyByteCount, b.bodyByteCount) << "record " << i;
            EXPECT_EQ(a.inserted, b.inserted) << "record " << i;
            EXPECT_EQ(a.changed, b.changed) << "record " << i;
            if (HasFailure())
                return;
        }
    }
}

TEST_F(FetchPathsTest, EveryPathFindsTheLiveRecordOfARow)
{
    saveVariedNotes();
    for (Path path : kPaths) {
        auto container = openStore();
        ASSERT_TRUE(container);
        ModelContext* context = container->mainContext();
        auto first = context->fetch<Note>();
        ASSERT_TRUE(first.ok());
        context->setFetchPathForTesting(path);
        auto second = context->fetch<Note>();
        ASSERT_TRUE(second.ok());
        ASSERT_EQ(second.value().size(), first.value().size());
        EXPECT_EQ(second.value()[kRows - 1], first.value()[kRows - 1]) << pathName(path);
        EXPECT_EQ(second.value()[3], first.value()[3]) << pathName(path);
    }
}

TEST_F(FetchPathsTest, AnEmptyTableGivesNoRecordsOnEveryPath)
{
    for (Path path : kPaths) {
        auto container = openStore();
        ASSERT_TRUE(container);
        container->mainContext()->setFetchPathForTesting(path);
        auto fetched = container->mainContext()->fetch<Note>();
        ASSERT_TRUE(fetched.ok()) << pathName(path);
        EXPECT_TRUE(fetched.value().empty());
    }
}

// A damaged page late in the table fails the read after many rows, on the
// reader thread when there is one; the error reaches the caller the same way.
TEST_F(FetchPathsTest, ADamagedPageFailsTheFetchOnEveryPath)
{
    {
        auto container = openStore();
        ASSERT_TRUE(container);
        for (int i = 0; i < kRows; ++i)
            container->mainContext()->insert(Note::make(QStringLiteral("a note of some length, number %1").arg(i), i));
        ASSERT_TRUE(container->mainContext()->save().ok());
    }
    {
        RawDb raw(storePath());
        ASSERT_TRUE(raw.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
    }
    QFile file(storePath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 pageSize = 4096;
    const qint64 pages = file.size() / pageSize;
    for (qint64 page = pages * 8 / 10; page < pages * 9 / 10; ++page) {
        file.seek(page * pageSize);
        file.write(QByteArray(int(pageSize), char(0x7f)));
    }
    file.close();

    QString firstError;
    for (Path path : kPaths) {
        auto container = openStore();
        ASSERT_TRUE(container);
        container->mainContext()->setFetchPathForTesting(path);
        auto fetched = container->mainContext()->fetch<Note>();
        ASSERT_FALSE(fetched.ok()) << pathName(path);
        EXPECT_TRUE(fetched.errorString().startsWith(QStringLiteral("cannot read Note: "))) << fetched.errorString().toStdString();
        if (firstError.isEmpty())
            firstError = fetched.errorString();
        EXPECT_EQ(fetched.errorString(), firstError) << pathName(path);
    }
}

// Reading in halves holds the write lock so that both connections see one
// state of the store: while another connection writes, the fetch reads in
// one piece instead, and afterwards the lock is free again.
TEST_F(FetchPathsTest, ASplitFetchLeavesTheStoreFreeToWriteAndGivesWayToAWriter)
{
    saveVariedNotes();
    auto container = openStore();
    ASSERT_TRUE(container);
    ModelContext* context = container->mainContext();
    context->setFetchPathForTesting(Path::Split);
    {
        RawDb writer(storePath());
        ASSERT_TRUE(writer.exec(QStringLiteral("BEGIN IMMEDIATE")));
        auto fetched = context->fetch<Note>();
        ASSERT_TRUE(fetched.ok()) << fetched.errorString().toStdString();
        EXPECT_EQ(fetched.value().size(), size_t(kRows));
        EXPECT_EQ(context->lastFetchPathForTesting(), Path::Plain);
        ASSERT_TRUE(writer.exec(QStringLiteral("ROLLBACK")));
    }
    auto fetched = context->fetch<Note>();
    ASSERT_TRUE(fetched.ok());
    EXPECT_EQ(context->lastFetchPathForTesting(), Path::Split);
    ASSERT_EQ(fetched.value().size(), size_t(kRows));
    {
        RawDb writer(storePath());
        EXPECT_TRUE(writer.exec(QStringLiteral("BEGIN IMMEDIATE; ROLLBACK"))) << "the fetch kept the write lock";
    }
    fetched.value()[0]->setTitle(QStringLiteral("saved after a split fetch"));
    context->insert(Note::make(QStringLiteral("one more")));
    ASSERT_TRUE(context->save().ok());
    auto again = openStore()->mainContext()->fetch<Note>();
    ASSERT_TRUE(again.ok());
    ASSERT_EQ(again.value().size(), size_t(kRows + 1));
    EXPECT_EQ(again.value()[0]->title(), QStringLiteral("saved after a split fetch"));
}

// While reader threads step the main connection, a fetch's callback that
// uses the store gets an error instead of stepping it from a second thread;
// the fetch itself and every change stay whole.
TEST_F(FetchPathsTest, TheStoreRefusesACallbackWhileReadersHoldItsConnection)
{
    saveVariedNotes();
    // The refusal is a programming error, checked loudly elsewhere.
    qunsetenv("QUORVANE_STRICT_ASSERT");
    const auto strict = qScopeGuard([] { qputenv("QUORVANE_STRICT_ASSERT", "1"); });
    for (Path path : {Path::Pipelined, Path::Split}) {
        auto container = openStore();
        ASSERT_TRUE(container);
        ModelContext* context = container->mainContext();
        context->setFetchPathForTesting(path);
        std::shared_ptr<Note> withBody;
        {
            auto first = context->fetch<Note>();
            ASSERT_TRUE(first.ok());
            withBody = first.value()[kRows - kRows % 10 - 10]; // every tenth has a body
            ASSERT_GT(withBody->bodyByteCount(), 0);
        }
        int calls = 0;
        bool refused = true;
        auto fetched = context->fetchEach<Note>([&](Note& note) {
            if (++calls != kRows / 2)
                return;
            note.setTitle(QStringLiteral("written during the fetch"));
            refused = refused && !context->fetch<Note>().ok();
            refused = refused && !context->save().ok();
            refused = refused && withBody->bodyWithoutHolding().isEmpty();
        });
        ASSERT_TRUE(fetched.ok()) << pathName(path);
        EXPECT_EQ(fetched.value().size(), size_t(kRows)) << pathName(path);
        EXPECT_TRUE(refused) << pathName(path);
        EXPECT_FALSE(withBody->bodyWithoutHolding().isEmpty()) << pathName(path);
        ASSERT_TRUE(context->save().ok()) << pathName(path);
        RawDb raw(storePath());
        EXPECT_EQ(raw.column(QStringLiteral("SELECT count(*) FROM Note WHERE title = 'written during the fetch'")),
                  QStringList{QStringLiteral("1")}) << pathName(path);
        ASSERT_TRUE(raw.exec(QStringLiteral("UPDATE Note SET title = 'reset' WHERE title = 'written during the fetch'")));
    }
}

// Reader threads need a core each beside the fetching thread's: an automatic
// fetch that may run on fewer reads with fewer readers, or alone, and hands
// out the same records.
TEST_F(FetchPathsTest, AnAutomaticFetchStartsNoMoreReadersThanItHasCoresFor)
{
    saveVariedNotes();
    const struct {
        int cores;
        Path path;
    } cases[] = {{1, Path::Plain}, {2, Path::Pipelined}, {3, Path::Split}, {16, Path::Split}};
    for (const auto& c : cases) {
        auto container = openStore();
        ASSERT_TRUE(container);
        ModelContext* context = container->mainContext();
        context->setUsableCoresForTesting(c.cores);
        std::vector<const Note*> handedOut;
        auto fetched = context->fetchEach<Note>([&handedOut](Note& note) { handedOut.push_back(&note); });
        ASSERT_TRUE(fetched.ok()) << c.cores << " cores";
        EXPECT_EQ(context->lastFetchPathForTesting(), c.path) << c.cores << " cores";
        ASSERT_EQ(fetched.value().size(), size_t(kRows)) << c.cores << " cores";
        ASSERT_EQ(handedOut.size(), size_t(kRows)) << c.cores << " cores";
        EXPECT_EQ(handedOut.front(), fetched.value().front().get());
        EXPECT_EQ(handedOut.back(), fetched.value().back().get());
    }

    // The cores counted are those the process may run on, as `taskset` sets them.
    test::HeldToOneCore held;
    ASSERT_TRUE(held.held());
    auto container = openStore();
    ASSERT_TRUE(container);
    ModelContext* context = container->mainContext();
    ASSERT_TRUE(context->fetchEach<Note>([](Note&) {}).ok());
    EXPECT_EQ(context->lastFetchPathForTesting(), Path::Plain) << "held to one core";
}

// A plain fetch leaves its own thread little to do, so on two cores a large
// table is read in halves; a fetch that hands each record out keeps its one
// reader there, and a small table is read alone.
TEST_F(FetchPathsTest, APlainFetchOfALargeTableReadsInHalvesFromTwoCores)
{
    saveVariedNotes();
    const auto fetchOn = [this](int cores, bool each, std::vector<QString>* titles = nullptr) {
        auto container = openStore();
        EXPECT_TRUE(container);
        if (!container)
            return Path::Automatic;
        ModelContext* context = container->mainContext();
        context->setUsableCoresForTesting(cores);
        auto fetched = each ? context->fetchEach<Note>([](Note&) {}) : context->fetch<Note>();
        EXPECT_TRUE(fetched.ok()) << cores << " cores";
        EXPECT_EQ(fetched.ok() ? fetched.value().size() : 0, size_t(kRows)) << cores << " cores";
        for (const auto& note : fetched.ok() && titles ? fetched.value() : std::vector<std::shared_ptr<Note>>{})
            titles->push_back(note->title());
        return context->lastFetchPathForTesting();
    };
    EXPECT_STREQ(pathName(fetchOn(2, false)), "plain") << "a small table";

    // The last row's key far above the others: a table that spans many keys.
    {
        RawDb raw(storePath());
        ASSERT_TRUE(raw.exec(QStringLiteral("UPDATE Note SET pk = pk + %1 WHERE pk = (SELECT max(pk) FROM Note)")
                                 .arg(ModelContext::kSplitFetchRows)));
    }
    const struct {
        int cores;
        bool each;
        Path path;
    } cases[] = {{1, false, Path::Plain},
                 {2, false, Path::Split},
                 {16, false, Path::Split},
                 {2, true, Path::Pipelined},
                 {3, true, Path::Split}};
    for (const auto& c : cases)
        EXPECT_STREQ(pathName(fetchOn(c.cores, c.each)), pathName(c.path))
            << c.cores << " cores, " << (c.each ? "each" : "plain");

    // Both halves' records in key order, the moved row last.
    std::vector<QString> alone;
    std::vector<QString> halves;
    ASSERT_STREQ(pathName(fetchOn(1, false, &alone)), "plain");
    ASSERT_STREQ(pathName(fetchOn(2, false, &halves)), "split");
    EXPECT_EQ(halves, alone);
    ASSERT_FALSE(halves.empty());
    EXPECT_EQ(halves.back(), QStringLiteral("note %1").arg(kRows - 1));
}

// The room a load reserves before fetching: at least every stored record,
// never a scan, and nothing while readers hold the connection.
TEST_F(FetchPathsTest, TheKeySpanCoversEveryStoredRecord)
{
    auto container = openStore();
    ASSERT_TRUE(container);
    ModelContext* context = container->mainContext();
    EXPECT_EQ(context->keySpan<Note>(), 0) << "an empty table";
    std::vector<std::shared_ptr<Note>> notes;
    for (int i = 0; i < 10; ++i) {
        notes.push_back(Note::make(QStringLiteral("note %1").arg(i)));
        context->insert(notes.back());
    }
    EXPECT_EQ(context->keySpan<Note>(), 0) << "nothing saved yet";
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(context->keySpan<Note>(), 10);
    context->remove(notes[4]);
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(context->keySpan<Note>(), 10) << "a gap left by a deletion still counts";
    context->remove(notes[9]);
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(context->keySpan<Note>(), 9);

    qint64 spanInside = -1;
    ASSERT_TRUE(context->fetchEach<Note>([&](Note&) { spanInside = context->keySpan<Note>(); }).ok());
    EXPECT_EQ(spanInside, 0) << "asked from inside a fetch";
}

} // namespace
} // namespace quorvane::test
