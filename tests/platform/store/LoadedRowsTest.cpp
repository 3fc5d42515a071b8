#include "StoreTestSupport.h"
#include "support/ManualScheduler.h"

#include "platform/notifications/NotificationCenter.h"
#include "platform/store/StoreUndoManager.h"

#include <gtest/gtest.h>

#include <thread>

// What a load of many rows hands out: texts laid out side by side in shared
// blocks, and live records filed by row key.
namespace quorvane::test {
namespace {

class LoadedRowsTest : public StoreTest {
protected:
    void saveNotes(const QStringList& titles)
    {
        auto container = openStore();
        ASSERT_TRUE(container);
        for (const QString& title : titles)
            container->mainContext()->insert(Note::make(title));
        ASSERT_TRUE(container->mainContext()->save().ok());
    }

    std::vector<std::shared_ptr<Note>> fetchNotes(ModelContext* context)
    {
        auto fetched = context->fetch<Note>();
        EXPECT_TRUE(fetched.ok()) << fetched.errorString().toStdString();
        return fetched.ok() ? fetched.value() : std::vector<std::shared_ptr<Note>>{};
    }
};

TEST_F(LoadedRowsTest, TextsReadBackAsTheyWereStored)
{
    const QStringList titles{
        QString(),                                   // empty
        QStringLiteral("IMG_0042 sunset.jpg"),       // ASCII
        QStringLiteral("Größe ✓ 🌅"),                // not ASCII: decoded as before
        QString::fromUtf8("a\0b", 3),                // a zero inside
        QString(511, QLatin1Char('m')),              // the longest kept in a shared block
        QString(513, QLatin1Char('l')),              // one too long for that
        QString(40000, QLatin1Char('x')),            // longer than a whole block
        QStringLiteral("ASCII then é at the end é"), // non-ASCII found late
    };
    // Many short texts after them, so that the rows fill several blocks.
    QStringList all = titles;
    for (int i = 0; i < 3000; ++i)
        all << QStringLiteral("/home/user/Pictures/IMG_%1 harbour.png").arg(i);
    saveNotes(all);

    auto container = openStore();
    ASSERT_TRUE(container);
    const auto notes = fetchNotes(container->mainContext());
    ASSERT_EQ(notes.size(), size_t(all.size()));
    for (size_t i = 0; i < notes.size(); ++i) {
        const QString& title = notes[i]->title();
        ASSERT_EQ(title, all[qsizetype(i)]) << "row " << i;
        // Callers handing the text to C interfaces rely on the zero after it.
        if (!title.isNull()) {
            ASSERT_EQ(title.utf16()[title.size()], 0) << "row " << i;
        }
    }
}

TEST_F(LoadedRowsTest, ALoadedTextChangesAloneAndOutlivesItsStore)
{
    saveNotes({QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")});
    QString kept;
    {
        auto container = openStore();
        ASSERT_TRUE(container);
        ModelContext* context = container->mainContext();
        ManualScheduler scheduler;
        NotificationCenter center;
        StoreUndoManager undo{&center, &scheduler};
        undo.setContext(context);
        auto notes = fetchNotes(context);
        ASSERT_EQ(notes.size(), 3u);

        // A copy changed in place must not reach the texts beside it.
        QString copy = notes[0]->title();
        copy.append(QStringLiteral(" and more"));
        copy[0] = QLatin1Char('F');
        EXPECT_EQ(copy, QStringLiteral("First and more"));
        EXPECT_EQ(notes[0]->title(), QStringLiteral("first"));
        EXPECT_EQ(notes[1]->title(), QStringLiteral("second"));

        // A write, its undo and a save: the loaded value comes back and the
        // row of the untouched record keeps its text.
        notes[1]->setTitle(QStringLiteral("renamed"));
        scheduler.runPending();
        undo.undo();
        EXPECT_EQ(notes[1]->title(), QStringLiteral("second"));
        notes[2]->setTitle(notes[2]->title() + QStringLiteral("!"));
        ASSERT_TRUE(context->save().ok());
        kept = notes[1]->title();
    }
    EXPECT_EQ(RawDb(storePath()).column(QStringLiteral("SELECT title FROM Note ORDER BY pk")),
              (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third!")}));

    // The store and every record are gone: the one text left still reads,
    // and grows like any other.
    EXPECT_EQ(kept, QStringLiteral("second"));
    kept.append(QString(100, QLatin1Char('+')));
    EXPECT_EQ(kept, QStringLiteral("second") + QString(100, QLatin1Char('+')));
}

TEST_F(LoadedRowsTest, RowsWithFarApartKeysKeepOneLiveObjectEach)
{
    // Another program left rows under keys far above the number of rows.
    saveNotes({QStringLiteral("far"), QStringLiteral("farther")});
    {
        RawDb raw(storePath());
        ASSERT_TRUE(raw.exec(QStringLiteral("UPDATE Note SET pk = 7000 WHERE title = 'far'")));
        ASSERT_TRUE(raw.exec(QStringLiteral("UPDATE Note SET pk = 1000000000000 WHERE title = 'farther'")));
    }
    auto container = openStore();
    ASSERT_TRUE(container);
    ModelContext* context = container->mainContext();
    auto first = fetchNotes(context);
    ASSERT_EQ(first.size(), 2u);

    // Many rows with small keys come in: the records held stay the ones a
    // fetch gives, each once.
    ASSERT_TRUE(RawDb(storePath()).exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
        "INSERT INTO Note (pk, id, title, createdAt) "
        "SELECT i, printf('%08X-0000-4000-8000-%012X', i, i), 'near ' || i, 0 FROM n")));
    first[0]->setRank(12);
    auto again = fetchNotes(context);
    ASSERT_EQ(again.size(), 6002u);
    EXPECT_EQ(std::count(again.begin(), again.end(), first[0]), 1);
    EXPECT_EQ(std::count(again.begin(), again.end(), first[1]), 1);
    EXPECT_EQ(first[0]->rank(), 12) << "the live object wins over its row: it holds an unsaved change";

    // A record nobody holds is read afresh; one deleted is gone for good.
    const QUuid fartherID = first[1]->id();
    first[1].reset();
    ASSERT_TRUE(RawDb(storePath()).exec(QStringLiteral("UPDATE Note SET rank = 99 WHERE pk = 1000000000000")));
    again.clear();
    again = fetchNotes(context);
    const auto farther = std::find_if(again.begin(), again.end(), [&](const auto& n) { return n->id() == fartherID; });
    ASSERT_NE(farther, again.end());
    EXPECT_EQ((*farther)->rank(), 99);
    context->remove(*farther);
    context->remove(first[0]);
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(fetchNotes(context).size(), 6000u);
    EXPECT_EQ(RawDb(storePath()).value(QStringLiteral("SELECT COUNT(*) FROM Note WHERE pk > 6000")), QStringLiteral("0"));
}

TEST_F(LoadedRowsTest, RecordsOfALoadOutliveItInAnyOrderAndOnAnyThread)
{
    // Enough rows for many shared blocks of records.
    QStringList titles;
    for (int i = 0; i < 2000; ++i)
        titles << QStringLiteral("note %1").arg(i);
    saveNotes(titles);

    std::vector<std::shared_ptr<Note>> kept;
    std::vector<std::shared_ptr<Note>> leavingOnAWorker;
    {
        auto container = openStore();
        ASSERT_TRUE(container);
        auto notes = fetchNotes(container->mainContext());
        ASSERT_EQ(notes.size(), 2000u);
        for (size_t i = 0; i < notes.size(); ++i) {
            if (i % 97 == 0)
                kept.push_back(notes[i]);
            else if (i % 3 == 0)
                leavingOnAWorker.push_back(notes[i]);
        }
        // The rest go with the store, from the last row back.
        while (!notes.empty())
            notes.pop_back();
    }
    std::thread worker([records = std::move(leavingOnAWorker)]() mutable { records.clear(); });
    worker.join();

    // Everything around them is gone: the kept records read as loaded, and
    // a new load beside them makes records of its own.
    ASSERT_EQ(kept.size(), 21u);
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i]->title(), QStringLiteral("note %1").arg(i * 97));
    auto container = openStore();
    ASSERT_TRUE(container);
    const auto again = fetchNotes(container->mainContext());
    ASSERT_EQ(again.size(), 2000u);
    EXPECT_NE(again[0], kept[0]);
    EXPECT_EQ(again[97]->title(), kept[1]->title());
}

// Identifiers are read from their stored text without Qt's parser; whatever
// a column holds must read as Qt reads it.
TEST(StoredIdentifiers, ReadAsQtReadsThem)
{
    const QUuid made = QUuid::createUuid();
    const QByteArray cases[] = {
        made.toByteArray(QUuid::WithoutBraces).toUpper(), // the stored form
        made.toByteArray(QUuid::WithoutBraces),           // lower case
        made.toByteArray(),                                // braced
        "00000000-0000-0000-0000-000000000000",
        "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF",
        "0123abcd-4567-89EF-0123-456789ABCDEF",
        "0123abcg-4567-89EF-0123-456789ABCDEF", // not a digit
        "0123abcd-4567-89EF-0123-456789ABCDE ", // not a digit at the end
        "0123abcd+4567-89EF-0123-456789ABCDEF", // no hyphen
        "0123abcd-4567-89EF-0123-456789ABCDE",  // one short
        "",
        "not an identifier",
    };
    for (const QByteArray& text : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(store::decodeUuid(text.constData(), text.size()), QUuid::fromString(QLatin1StringView(text)));
    }
    EXPECT_EQ(store::decodeUuid(made.toByteArray(QUuid::WithoutBraces).toUpper().constData(), 36), made);
    EXPECT_TRUE(store::decodeUuid(nullptr, 0).isNull());
}

} // namespace
} // namespace quorvane::test
