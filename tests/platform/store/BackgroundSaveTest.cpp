/*
 * Checks writing a context's pending field changes on a worker while the context's own thread goes
 * on editing. saveInBackground tells at once whether a write was started; its callback brings the
 * outcome later through the event loop, so a test has to run events before it looks at the
 * outcome. Separate raw connections then show what the file holds, to be compared with what the
 * context still counts as pending. The rule behind most tests is that a write covers the values
 * held when it began, and that later changes stay pending for the next save.
 */
#include "StoreTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace quorvane::test {
namespace {

class BackgroundSaveTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        store = openStore();
        ASSERT_TRUE(store);
        context = store->mainContext();
        // The rows are stored before a test begins, so later setter calls are updates of existing
        // rows, the kind of change the worker accepts. Index and rank agree, which lets a test
        // match notes[i] with the i-th tag read from the file.
        for (int i = 0; i < 300; ++i) {
            notes.push_back(Note::make(QStringLiteral("note %1").arg(i), i));
            context->insert(notes.back());
        }
        ASSERT_TRUE(context->save().ok());
    }

    // Starts a write on the worker and waits, in the event loop, for its outcome.
    std::optional<Result<void>> saveAndWait()
    {
        // Stays empty when 20 seconds pass without a report, the same answer as for a write that
        // did not start; a write that failed gives a Result that is not ok.
        std::optional<Result<void>> outcome;
        QEventLoop loop;
        if (!context->saveInBackground([&](const Result<void>& saved) {
                outcome = saved;
                loop.quit();
            }))
            return std::nullopt;
        // Bounds the wait. With the loop as its context object, the timer is dropped together with
        // the loop when the write reports earlier.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        return outcome;
    }

    std::shared_ptr<ModelContainer> store;
    ModelContext* context = nullptr;
    std::vector<std::shared_ptr<Note>> notes;
};

// What a program opening the file after this one was killed would read: a
// connection of its own, nothing of this process's pending state.
QStringList storedTags(const QString& path)
{
    RawDb raw(path);
    // A missing tag reads as '-', so untouched rows can be counted too. Ordering by rank puts the
    // tag of notes[i] at position i as long as the ranks keep their order.
    return raw.column(QStringLiteral("SELECT COALESCE(tag, '-') FROM Note ORDER BY rank"));
}

TEST_F(BackgroundSaveTest, FieldWritesReachTheFileBeforeTheyAreReportedSaved)
{
    QStringList expected;
    for (const auto& note : notes) {
        note->setTag(QStringLiteral("trashed %1").arg(note->rank()));
        note->setDue(QDateTime::fromSecsSinceEpoch(1700000000 + note->rank(), Qt::UTC));
        expected << *note->tag();
    }
    const auto saved = saveAndWait();
    ASSERT_TRUE(saved.has_value()) << "the write did not start or never reported back";
    ASSERT_TRUE(saved->ok()) << saved->errorString().toStdString();
    // Taking in the outcome has to clear the pending state by itself, before any ordinary save
    // runs.
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(storedTags(storePath()), expected);
    RawDb raw(storePath());
    EXPECT_EQ(raw.value(QStringLiteral("SELECT COUNT(*) FROM Note WHERE due IS NOT NULL")), QStringLiteral("300"));
    // Nothing is written twice: a save now has nothing to do.
    EXPECT_TRUE(context->save().ok());
}

TEST_F(BackgroundSaveTest, AFieldWrittenAgainWhileTheRowsAreWrittenStaysPending)
{
    notes[0]->setTag(QStringLiteral("first"));
    notes[1]->setTag(QStringLiteral("only"));
    std::optional<Result<void>> outcome;
    QEventLoop loop;
    ASSERT_TRUE(context->saveInBackground([&](const Result<void>& saved) {
        outcome = saved;
        loop.quit();
    }));
    // Written again before the write was taken in, whether or not the
    // worker is done: the newer value must not be marked saved.
    notes[0]->setTag(QStringLiteral("second"));
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(outcome && outcome->ok());
    EXPECT_TRUE(context->hasChanges());
    // The file has the value from the moment of the call, while "second" keeps the context dirty
    // until the save below writes it.
    EXPECT_EQ(storedTags(storePath()).mid(0, 2), (QStringList{"first", "only"}));
    ASSERT_TRUE(context->save().ok());
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(storedTags(storePath()).mid(0, 2), (QStringList{"second", "only"}));
}

TEST_F(BackgroundSaveTest, AFailedWriteLeavesTheFileAsItWasAndEveryChangePending)
{
    for (const auto& note : notes)
        note->setTag(QStringLiteral("lost?"));
    // Fails one save only, and a background write counts as that one: the plain save further down
    // succeeds with the same changes.
    context->setFailNextSaveForTesting(QStringLiteral("disk full"));
    const auto saved = saveAndWait();
    ASSERT_TRUE(saved.has_value());
    EXPECT_FALSE(saved->ok());
    EXPECT_EQ(saved->errorString(), QStringLiteral("disk full"));
    EXPECT_TRUE(context->hasChanges());
    // All 300 rows still lack a tag, so no part of the failed write was kept.
    EXPECT_EQ(storedTags(storePath()).count(QStringLiteral("-")), 300);
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(storedTags(storePath()).count(QStringLiteral("lost?")), 300);
}

TEST_F(BackgroundSaveTest, ASaveMeanwhileWaitsForTheWriteAndKeepsTheOrder)
{
    for (const auto& note : notes)
        note->setTag(QStringLiteral("background"));
    bool reported = false;
    ASSERT_TRUE(context->saveInBackground([&](const Result<void>&) { reported = true; }));
    EXPECT_TRUE(context->isSavingInBackground());
    // A second write is not started beside the first.
    EXPECT_FALSE(context->saveInBackground([](const Result<void>&) {}));
    // Changes a field the running write also holds. The save below must let that write finish
    // first, or "background" could land on top of "after".
    notes[5]->setTag(QStringLiteral("after"));
    auto extra = Note::make(QStringLiteral("inserted"), 1000);
    context->insert(extra);
    ASSERT_TRUE(context->save().ok());
    EXPECT_FALSE(context->isSavingInBackground());
    EXPECT_FALSE(context->hasChanges());
    const QStringList tags = storedTags(storePath());
    // The inserted note has rank 1000 and sorts last, so position 5 is still notes[5]. It has no
    // tag, which leaves 300 - 1 = 299 rows with "background".
    ASSERT_EQ(tags.size(), 301);
    EXPECT_EQ(tags[5], QStringLiteral("after"));
    EXPECT_EQ(tags.count(QStringLiteral("background")), 299);
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(reported) << "the write's outcome is still reported, in a later turn";
}

// Spins the event loop until `done` holds (or a long timeout passes).
bool spinUntil(const std::function<bool()>& done)
{
    QElapsedTimer waited;
    waited.start();
    // The outcome is delivered as an event on this thread, so merely sleeping here would never let
    // the condition come true.
    while (!done() && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST_F(BackgroundSaveTest, WritesInTheSameTurnNeitherReachTheRowsNorGetLost)
{
    for (const auto& note : notes) {
        note->setTag(QStringLiteral("saved"));
        // Gives the write a second field to carry. Adding the same amount to every rank keeps the
        // order, and no row had a rank of 1000 or more before.
        note->setRank(note->rank() + 1000);
    }
    // Another program holds the write lock: the worker waits for it before
    // it reads a single record, so every write below comes first.
    RawDb other(storePath());
    ASSERT_TRUE(other.exec(QStringLiteral("BEGIN IMMEDIATE")));
    std::optional<Result<void>> outcome;
    ASSERT_TRUE(context->saveInBackground([&](const Result<void>& saved) { outcome = saved; }));
    notes[0]->setTag(QStringLiteral("newer"));      // a field the save writes, written again
    notes[150]->setDue(QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC)); // a field it does not write
    notes[299]->setTag(QStringLiteral("newer"));
    notes[299]->setTag(QStringLiteral("newest"));   // twice
    context->remove(notes[42]);                      // removed after the save began
    ASSERT_TRUE(other.exec(QStringLiteral("COMMIT")));
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->ok()) << outcome->errorString().toStdString();

    RawDb raw(storePath());
    // Row 42 is among the 300, because its removal came after the write began and waits for the
    // next save.
    EXPECT_EQ(storedTags(storePath()).count(QStringLiteral("saved")), 300)
        << "the rows hold what the records held when the save began";
    EXPECT_EQ(raw.value(QStringLiteral("SELECT COUNT(*) FROM Note WHERE rank >= 1000")), QStringLiteral("300"));
    EXPECT_EQ(raw.value(QStringLiteral("SELECT COUNT(*) FROM Note WHERE due IS NOT NULL")), QStringLiteral("0"));
    EXPECT_TRUE(context->hasChanges());
    EXPECT_TRUE(notes[0]->hasChanges());
    // Pending state is settled per record: this one was not touched after the write began, so it
    // is clean while notes[0] is not.
    EXPECT_FALSE(notes[1]->hasChanges());

    ASSERT_TRUE(context->save().ok());
    EXPECT_FALSE(context->hasChanges());
    const QStringList tags = storedTags(storePath());
    ASSERT_EQ(tags.size(), 299);
    EXPECT_EQ(tags.front(), QStringLiteral("newer"));
    EXPECT_EQ(tags.back(), QStringLiteral("newest"));
    // Of the 300 rows, number 42 is gone and the first and last carry newer tags, which leaves
    // 297.
    EXPECT_EQ(tags.count(QStringLiteral("saved")), 297);
    EXPECT_EQ(raw.value(QStringLiteral("SELECT COUNT(*) FROM Note WHERE due IS NOT NULL")), QStringLiteral("1"));
}

TEST_F(BackgroundSaveTest, AWriteAfterTheRowsAreCommittedButBeforeTheyAreTakenInStaysPending)
{
    for (const auto& note : notes)
        note->setTag(QStringLiteral("saved"));
    std::optional<Result<void>> outcome;
    ASSERT_TRUE(context->saveInBackground([&](const Result<void>& saved) { outcome = saved; }));
    // No event is handled meanwhile: the write is committed on the worker,
    // but this thread has not heard of it yet.
    QElapsedTimer waited;
    waited.start();
    while (storedTags(storePath()).count(QStringLiteral("saved")) != 300 && waited.elapsed() < 20000)
        QThread::yieldCurrentThread();
    ASSERT_EQ(storedTags(storePath()).count(QStringLiteral("saved")), 300);
    // The file already holds "saved" for this row. If the report, once handled, cleared the field
    // regardless of its present value, "after" would never be written.
    notes[7]->setTag(QStringLiteral("after"));
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->ok());
    EXPECT_TRUE(notes[7]->hasChanges());
    EXPECT_FALSE(notes[8]->hasChanges());
    // The next save on the worker writes it, and only it is pending then.
    outcome.reset();
    ASSERT_TRUE(context->saveInBackground([&](const Result<void>& saved) { outcome = saved; }));
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->ok());
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(storedTags(storePath())[7], QStringLiteral("after"));
}

TEST_F(BackgroundSaveTest, ChangesMadeDuringOneWriteAreWrittenByTheNext)
{
    for (const auto& note : notes)
        note->setTag(QStringLiteral("first"));
    std::optional<Result<void>> outcome;
    ASSERT_TRUE(context->saveInBackground([&](const Result<void>& saved) { outcome = saved; }));
    // Records the write did not hold, written while it runs, in each way
    // they join the pending ones.
    auto extra = Note::make(QStringLiteral("extra"), 5000);
    context->insert(extra);
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->ok());
    // The worker does not take inserts, so an ordinary save stores the extra note first; from then
    // on its tag can go through the worker as well.
    ASSERT_TRUE(context->save().ok());
    for (int round = 0; round < 3; ++round) {
        const QString tag = QStringLiteral("round %1").arg(round);
        for (size_t i = 0; i < notes.size(); i += 2)
            notes[i]->setTag(tag);
        // Must be emptied before each write, or spinUntil would return at once on the outcome of
        // the previous one.
        outcome.reset();
        ASSERT_TRUE(context->saveInBackground([&](const Result<void>& saved) { outcome = saved; }));
        // The other half, while the first is written.
        for (size_t i = 1; i < notes.size(); i += 2)
            notes[i]->setTag(tag);
        extra->setTag(tag);
        ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
        ASSERT_TRUE(outcome->ok());
        outcome.reset();
        // Writes what was changed during the first write: the 150 odd notes and the extra one.
        // With the 150 even ones, 301 rows then carry the tag of this round.
        ASSERT_TRUE(context->saveInBackground([&](const Result<void>& saved) { outcome = saved; }));
        ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
        ASSERT_TRUE(outcome->ok());
        EXPECT_FALSE(context->hasChanges()) << tag.toStdString();
        EXPECT_EQ(storedTags(storePath()).count(tag), 301) << tag.toStdString();
    }
}

TEST_F(BackgroundSaveTest, AnotherProgramSeesEitherNoneOrAllOfTheWrite)
{
    std::vector<std::shared_ptr<Note>> more;
    for (int i = 0; i < 5000; ++i) {
        more.push_back(Note::make(QStringLiteral("more %1").arg(i), 300 + i));
        context->insert(more.back());
    }
    ASSERT_TRUE(context->save().ok());
    for (const auto& note : notes)
        note->setTag(QStringLiteral("all"));
    for (const auto& note : more)
        note->setTag(QStringLiteral("all"));
    std::optional<Result<void>> outcome;
    ASSERT_TRUE(context->saveInBackground([&](const Result<void>& saved) { outcome = saved; }));
    RawDb other(storePath());
    QSet<QString> seen;
    QElapsedTimer waited;
    waited.start();
    while (!outcome && waited.elapsed() < 20000) {
        // Samples the count as another program would. A number between 0 and 5300 would mean that
        // part of the write became visible before the rest.
        seen.insert(other.value(QStringLiteral("SELECT COUNT(*) FROM Note WHERE tag = 'all'")));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(outcome && outcome->ok());
    // Reads once more after the report, so the full count is in the set even if the loop never
    // caught it.
    seen.insert(other.value(QStringLiteral("SELECT COUNT(*) FROM Note WHERE tag = 'all'")));
    // Whether a sample falls before the commit depends on timing, so 0 is allowed but not
    // required.
    seen.remove(QStringLiteral("0"));
    EXPECT_EQ(seen, QSet<QString>{QStringLiteral("5300")});
}

TEST_F(BackgroundSaveTest, OnlyPlainFieldWritesOfStoredRowsAreLeftToTheWorker)
{
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"an insert", [&] { context->insert(Note::make(QStringLiteral("new"))); }},
        {"a deletion", [&] { context->remove(notes[3]); }},
        {"content bytes", [&] { notes[4]->setBody(QByteArrayLiteral("bytes")); }},
    };
    for (const auto& c : cases) {
        // A tag change alone would be accepted, so a refusal below is due to the change that
        // accompanies it.
        notes[0]->setTag(QStringLiteral("with %1").arg(QString::fromLatin1(c.what)));
        c.change();
        EXPECT_FALSE(context->saveInBackground([](const Result<void>&) {})) << c.what;
        EXPECT_FALSE(context->isSavingInBackground()) << c.what;
        // The ordinary save takes both kinds of change and leaves nothing pending, so the next
        // case is not refused because of this one.
        ASSERT_TRUE(context->save().ok()) << c.what;
    }
}

} // namespace
} // namespace quorvane::test
