/*
 * Follows records through a ModelContext: inserted, written, removed, fetched, saved and rolled
 * back. The tests compare three views of the same data: the live objects, what the context still
 * counts as pending, and what raw SQL or a fresh container finds in the file. Later tests cover
 * writes grouped in a WriteBatch, whose memory prepareWriteRoom gets ready beforehand, and saves
 * split by saveSome or begun by saveInBackground and settled by finishBackgroundSave. Failures are
 * brought about by test hooks or a database trigger, to show that pending work survives them.
 */
#include "StoreTestSupport.h"


#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace quorvane::test {
namespace {

// Gives each test an open store and its main context. The helpers report a failed call as a test
// failure and then return something harmless, such as an empty list, so callers check sizes before
// they index.
class ContextTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        container = openStore();
        // A fatal failure in SetUp makes gtest skip the test body, so tests can use the context
        // without checking it.
        ASSERT_TRUE(container);
        context = container->mainContext();
    }

    // A second program's view of the file: what has really been saved.
    std::shared_ptr<ModelContainer> reopen()
    {
        auto opened = ModelContainer::open(storePath(), testSchema());
        EXPECT_TRUE(opened.ok()) << opened.errorString().toStdString();
        return opened.ok() ? opened.value() : nullptr;
    }
    // `count` notes named n0, n1, ..., inserted and saved.
    std::vector<std::shared_ptr<Note>> savedNotes(int count)
    {
        // The list is in insertion order, which is also key order in the file. Holding it keeps
        // the records alive, so a test can write through them and later compare them with what a
        // fetch returns.
        std::vector<std::shared_ptr<Note>> notes;
        for (int i = 0; i < count; ++i) {
            notes.push_back(Note::make(QStringLiteral("n%1").arg(i)));
            context->insert(notes.back());
        }
        EXPECT_TRUE(context->save().ok());
        return notes;
    }
    // Counts rows in the file itself, so pending inserts and deletions don't show.
    int savedNoteCount() { return RawDb(storePath()).value(QStringLiteral("SELECT COUNT(*) FROM Note")).toInt(); }

    std::vector<std::shared_ptr<Note>> fetchNotes(const FetchDescriptor<Note>& d = {})
    {
        auto fetched = context->fetch(d);
        EXPECT_TRUE(fetched.ok()) << fetched.errorString().toStdString();
        return fetched.ok() ? fetched.value() : std::vector<std::shared_ptr<Note>>{};
    }

    std::shared_ptr<ModelContainer> container;
    // Belongs to the container and is not to be used after container.reset(); tests that close the
    // store go on with the container from reopen().
    ModelContext* context = nullptr;
};

TEST_F(ContextTest, EveryKindOfValueSurvivesASaveAndAColdOpen)
{
    // The odd milliseconds show that the stored seconds keep their fraction.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1712345678901, Qt::UTC);
    const QDateTime early = QDateTime::fromMSecsSinceEpoch(-86400000, Qt::UTC); // before 1970
    const QUuid parent = QUuid::createUuid();
    auto full = Note::make(QStringLiteral("Größe ✓ \"quoted\" 'x'"), -42);
    // The length is passed because the bytes begin with a zero, where a C string would end: three
    // bytes, a space and "payload" make 11.
    full->setBody(QByteArray("\0\xff\x10 payload", 11));
    full->setCreatedAt(early);
    full->setDue(when);
    // A power of two is exact in binary, so it can be compared with == after the trip through the
    // file.
    full->setScore(-0.125);
    full->setDone(true);
    full->setParent(parent);
    full->setTag(QString()); // an empty text, not none
    // A double cannot hold this number, so a detour through floating point would show.
    full->setCount(std::numeric_limits<qint64>::max());
    auto empty = std::make_shared<Note>(); // declared defaults
    context->insert(full);
    context->insert(empty);
    ASSERT_TRUE(context->save().ok());
    // The ids are copied first because both records are released before the file is read again.
    const QUuid fullID = full->id();
    const QUuid emptyID = empty->id();
    full.reset();
    empty.reset();
    // With the records and the container gone, no live object can answer for the file, and what
    // follows comes from the stored rows.
    container.reset();

    auto cold = reopen();
    ASSERT_TRUE(cold);
    auto notes = cold->mainContext()->fetch<Note>();
    ASSERT_TRUE(notes.ok());
    ASSERT_EQ(notes->size(), 2u);
    const auto& a = notes->at(0);
    EXPECT_EQ(a->id(), fullID);
    EXPECT_EQ(a->title(), QStringLiteral("Größe ✓ \"quoted\" 'x'"));
    EXPECT_EQ(a->bodyByteCount(), 11);
    EXPECT_EQ(a->body(), QByteArray("\0\xff\x10 payload", 11));
    EXPECT_EQ(a->createdAt(), early);
    EXPECT_EQ(a->due(), when);
    EXPECT_EQ(a->rank(), -42);
    EXPECT_EQ(a->score(), -0.125);
    EXPECT_TRUE(a->done());
    EXPECT_EQ(a->parent(), parent);
    // An empty text and no text must stay apart: this tag has a value of length zero, while the
    // other note's tag has none.
    ASSERT_TRUE(a->tag().has_value());
    EXPECT_TRUE(a->tag()->isEmpty());
    EXPECT_EQ(a->count(), std::numeric_limits<qint64>::max());

    const auto& b = notes->at(1);
    EXPECT_EQ(b->id(), emptyID);
    EXPECT_EQ(b->rank(), 7);
    EXPECT_EQ(b->score(), 1.5);
    EXPECT_FALSE(b->due().has_value());
    EXPECT_FALSE(b->parent().has_value());
    EXPECT_FALSE(b->tag().has_value());
    EXPECT_FALSE(b->count().has_value());
    EXPECT_TRUE(b->body().isEmpty());
}

TEST_F(ContextTest, OneLiveObjectPerRow)
{
    context->insert(Note::make(QStringLiteral("n")));
    ASSERT_TRUE(context->save().ok());
    auto first = fetchNotes();
    auto second = fetchNotes();
    ASSERT_EQ(first.size(), 1u);
    // Compares the pointers, not the contents: two fetches must hand out the same object.
    EXPECT_EQ(first[0], second[0]);

    // An unsaved change is what every holder sees, also after a new fetch.
    first[0]->setTitle(QStringLiteral("edited"));
    EXPECT_EQ(fetchNotes()[0]->title(), QStringLiteral("edited"));

    context->rollback();
    const Note* old = first[0].get();
    // Both lists hold the same object, so both must let go before the row can be read into a new
    // one.
    first.clear();
    second.clear();
    // Once nobody holds it, the row is read afresh.
    auto again = fetchNotes();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->title(), QStringLiteral("n"));
    Q_UNUSED(old);
}

TEST_F(ContextTest, FetchFiltersOrdersAndLimitsIncludingPendingWork)
{
    // The ranks are out of order on purpose, so that store order and sorted order give different
    // results below.
    for (int rank : {5, 3, 9, 1})
        context->insert(Note::make(QStringLiteral("saved %1").arg(rank), rank));
    ASSERT_TRUE(context->save().ok());
    auto all = fetchNotes();
    ASSERT_EQ(all.size(), 4u);
    context->remove(all[2]); // rank 9, deletion pending
    context->insert(Note::make(QStringLiteral("pending 4"), 4));

    auto ranks = [](const std::vector<std::shared_ptr<Note>>& notes) {
        std::vector<qint64> out;
        for (const auto& n : notes)
            out.push_back(n->rank());
        return out;
    };
    EXPECT_EQ(ranks(fetchNotes()), (std::vector<qint64>{5, 3, 1, 4})); // store order, inserts last

    FetchDescriptor<Note> odd;
    // Pending work goes through the predicate too: 9 is odd but its deletion is pending, and the
    // unsaved 4 is even, which leaves 5, 3 and 1.
    odd.predicate = [](const Note& n) { return n.rank() % 2 == 1; };
    EXPECT_EQ(ranks(fetchNotes(odd)), (std::vector<qint64>{5, 3, 1}));

    FetchDescriptor<Note> sorted;
    // Sorting comes before the limit: 5, 3, 1, 4 sort to 1, 3, 4, 5 and the first three stay.
    // Cutting first would give 1, 3, 5.
    sorted.lessThan = [](const Note& l, const Note& r) { return l.rank() < r.rank(); };
    sorted.limit = 3;
    EXPECT_EQ(ranks(fetchNotes(sorted)), (std::vector<qint64>{1, 3, 4}));

    FetchDescriptor<Note> firstTwo;
    firstTwo.limit = 2;
    EXPECT_EQ(ranks(fetchNotes(firstTwo)), (std::vector<qint64>{5, 3}));
    FetchDescriptor<Note> none;
    // Zero means no records, and is not the same as leaving the limit unset.
    none.limit = 0;
    EXPECT_TRUE(fetchNotes(none).empty());

    // Four saved, less one pending deletion, plus one pending insert. The fallback of -1 can't be
    // mistaken for a count, so a failed call fails the test.
    EXPECT_EQ(context->fetchCount<Note>().valueOr(-1), 4);
    EXPECT_EQ(context->fetchCount(odd).valueOr(-1), 3);
    // The limit applies to counts as well, so four matches count as two.
    EXPECT_EQ(context->fetchCount(firstTwo).valueOr(-1), 2);
    EXPECT_EQ(context->fetchCount<Label>().valueOr(-1), 0);
}

TEST_F(ContextTest, EveryWriteOfALiveRecordIsAnnouncedAndTracked)
{
    auto note = Note::make(QStringLiteral("n"));
    std::vector<std::pair<QString, QString>> changed;
    std::vector<QUuid> changedIDs;
    QObject::connect(context, &ModelContext::recordChanged, context,
                     [&](const QString& entity, const QString& field) { changed.emplace_back(entity, field); });
    QObject::connect(context, &ModelContext::recordFieldChanged, context,
                     [&](const QUuid& id, const QString&, const QString&) { changedIDs.push_back(id); });
    note->setTitle(QStringLiteral("before insert")); // belongs to no context yet
    EXPECT_TRUE(changed.empty());

    context->insert(note);
    ASSERT_TRUE(context->save().ok());
    EXPECT_FALSE(context->hasChanges());

    note->setRank(3);
    note->setRank(3); // an equal value is still a write
    // Exactly two entries, one for each setRank, so neither the insert nor the save announced a
    // field change.
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0], std::make_pair(QStringLiteral("Note"), QStringLiteral("rank")));
    EXPECT_EQ(changedIDs, (std::vector<QUuid>{note->id(), note->id()}));
    EXPECT_TRUE(context->hasChanges());
    EXPECT_TRUE(note->hasChanges());

    ASSERT_TRUE(context->save().ok());
    EXPECT_FALSE(context->hasChanges());
    EXPECT_FALSE(note->hasChanges());
    EXPECT_EQ(RawDb(storePath()).value(QStringLiteral("SELECT rank FROM Note")), QStringLiteral("3"));
}

TEST_F(ContextTest, WritesInABatchAreAnnouncedOnceWhenItCloses)
{
    const auto notes = savedNotes(3);
    std::vector<std::pair<QString, QString>> changed;
    std::vector<QUuid> oneByOne;
    std::vector<std::tuple<QList<QUuid>, QString, QString>> batches;
    QObject::connect(context, &ModelContext::recordChanged, context,
                     [&](const QString& entity, const QString& field) { changed.emplace_back(entity, field); });
    QObject::connect(context, &ModelContext::recordFieldChanged, context,
                     [&](const QUuid& id, const QString&, const QString&) { oneByOne.push_back(id); });
    QObject::connect(context, &ModelContext::recordsFieldChanged, context,
                     [&](const QList<QUuid>& ids, const QString& entity, const QString& field) {
                         batches.emplace_back(ids, entity, field);
                     });
    {
        ModelContext::WriteBatch batch(context, notes.size());
        {
            // Closing the inner batch announces nothing. Its write is handed over when the outer
            // batch closes, together with the others.
            ModelContext::WriteBatch inner(context, 1); // adds to the outer one
            notes[0]->setRank(1);
        }
        EXPECT_TRUE(batches.empty());
        notes[0]->setRank(2); // written twice in a row: named once
        notes[2]->setRank(3);
        notes[1]->setTitle(QStringLiteral("renamed"));
        EXPECT_TRUE(changed.empty());
        EXPECT_TRUE(batches.empty());
        // Tracked as each write is made.
        EXPECT_TRUE(notes[2]->hasChanges());
    }
    // The signal for single writes stays silent for a batch, also once it has closed.
    EXPECT_TRUE(oneByOne.empty());
    ASSERT_EQ(batches.size(), 2u);
    // Three writes of rank, one of them from the inner batch, end in one list of two ids in the
    // order of writing. The title write gets a list of its own because each list names a single
    // field.
    EXPECT_EQ(batches[0], std::make_tuple(QList<QUuid>{notes[0]->id(), notes[2]->id()}, QStringLiteral("Note"),
                                          QStringLiteral("rank")));
    EXPECT_EQ(batches[1],
              std::make_tuple(QList<QUuid>{notes[1]->id()}, QStringLiteral("Note"), QStringLiteral("title")));
    // This signal carries no ids, so it comes once for each list and not once for each record.
    EXPECT_EQ(changed, (std::vector<std::pair<QString, QString>>{{QStringLiteral("Note"), QStringLiteral("rank")},
                                                                  {QStringLiteral("Note"), QStringLiteral("title")}}));

    // Closed: writes are announced one by one again.
    notes[1]->setRank(4);
    EXPECT_EQ(oneByOne, std::vector<QUuid>{notes[1]->id()});
    EXPECT_EQ(batches.size(), 2u);

    ASSERT_TRUE(context->save().ok());
    RawDb raw(storePath());
    // Sorted by title, the rows are n0, n2 and "renamed", with ranks 2, 3 and 4. The 1 written in
    // the inner batch was replaced before the save.
    EXPECT_EQ(raw.value(QStringLiteral("SELECT group_concat(rank, ',') FROM (SELECT rank FROM Note ORDER BY title)")),
              QStringLiteral("2,3,4"));
}

TEST_F(ContextTest, LargeBatchesInTheRoomMadeReadyNameTheirOwnWrites)
{
    // Large enough for a batch to take the prepared ids.
    const auto notes = savedNotes(5000);
    std::vector<QList<QUuid>> kept;
    std::vector<QList<QUuid>> seen; // deep copies, whatever the listener keeps
    bool keep = true;
    QObject::connect(context, &ModelContext::recordsFieldChanged, context,
                     [&](const QList<QUuid>& ids, const QString&, const QString&) {
                         // Building the list from iterators copies the ids. Copying the QList
                         // itself would only share its memory, and a batch that wrongly reused
                         // that memory would change the evidence too.
                         seen.emplace_back(ids.begin(), ids.end());
                         if (keep)
                             kept.push_back(ids);
                     });
    const auto inOrder = [&notes](bool reversed) {
        QList<QUuid> ids;
        for (const auto& note : notes)
            ids.push_back(note->id());
        if (reversed)
            std::reverse(ids.begin(), ids.end());
        return ids;
    };
    // Makes room first, then writes all records in one batch and returns the number of steps the
    // room took. The batch closes as the lambda returns, so its list has been announced by the
    // time the caller looks.
    const auto writeAll = [&](int rank, bool reversed) {
        int steps = 0;
        // The room is made a step at a time; true means a step was taken and the call is to be
        // repeated.
        while (context->prepareWriteRoom(notes.size()))
            ++steps;
        ModelContext::WriteBatch batch(context, notes.size());
        for (size_t i = 0; i < notes.size(); ++i)
            notes[reversed ? notes.size() - 1 - i : i]->setRank(rank);
        return steps;
    };

    EXPECT_GT(writeAll(1, false), 0);
    // The first list is still held by a listener: the next batch must not fill it.
    writeAll(2, true);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0], inOrder(false));
    EXPECT_EQ(kept[1], inOrder(true));
    // Nobody keeps the lists: each batch's memory serves the next, with
    // nothing to make ready in between.
    keep = false;
    // Drops the last shared lists; those in `seen` have memory of their own. The batch after this
    // may still need new room, so its steps are not checked, but the one after that must need
    // none.
    kept.clear();
    writeAll(3, false);
    EXPECT_EQ(writeAll(4, true), 0);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2], inOrder(false));
    EXPECT_EQ(seen[3], inOrder(true));

    ASSERT_TRUE(context->save().ok());
    EXPECT_FALSE(context->hasChanges());
    RawDb raw(storePath());
    EXPECT_EQ(raw.value(QStringLiteral("SELECT COUNT(*) FROM Note WHERE rank = 4")).toInt(), 5000);
}

TEST_F(ContextTest, ABackgroundSaveLeavesThePreparedRoomToWhatStaysPending)
{
    const auto notes = savedNotes(100);
    // The loop has no body because the call does the work, until it reports nothing left to do.
    while (context->prepareWriteRoom(notes.size())) {
    }
    for (const auto& note : notes)
        note->setRank(1);
    // The save takes the values as they are now. What is written to a record after this call
    // belongs to a later save, and finishBackgroundSave must not clear it.
    ASSERT_TRUE(context->saveInBackground([](const Result<void>&) {}));
    // Written again while the rows are written: they stay pending.
    notes[5]->setRank(2);
    notes[7]->setTitle(QStringLiteral("later"));
    context->finishBackgroundSave();
    EXPECT_TRUE(notes[5]->hasChanges());
    EXPECT_TRUE(notes[7]->hasChanges());
    EXPECT_FALSE(notes[6]->hasChanges());
    // False means the room is still there: the records left pending must not have cost the context
    // what was prepared.
    EXPECT_FALSE(context->prepareWriteRoom(notes.size()));

    ASSERT_TRUE(context->save().ok());
    RawDb raw(storePath());
    // All but note 5, whose rank went on to 2. Note 7 counts among the 99 because only its title
    // changed later.
    EXPECT_EQ(raw.value(QStringLiteral("SELECT COUNT(*) FROM Note WHERE rank = 1")).toInt(), 99);
    EXPECT_EQ(raw.value(QStringLiteral("SELECT COUNT(*) FROM Note WHERE rank = 2 AND title = 'n5'")).toInt(), 1);
    EXPECT_EQ(raw.value(QStringLiteral("SELECT COUNT(*) FROM Note WHERE title = 'later'")).toInt(), 1);
}

TEST_F(ContextTest, NoRoomIsMadeWhileASaveHoldsThePendingList)
{
    const auto notes = savedNotes(100);
    while (context->prepareWriteRoom(notes.size())) {
    }
    for (const auto& note : notes)
        note->setRank(1);
    ASSERT_TRUE(context->saveInBackground([](const Result<void>&) {}));
    // The save's list comes back with its room: none is made meanwhile.
    EXPECT_FALSE(context->prepareWriteRoom(notes.size()));
    notes[3]->setRank(2);
    context->finishBackgroundSave();
    // Still nothing to make after the save has ended, because the room came back with its list.
    EXPECT_FALSE(context->prepareWriteRoom(notes.size()));
    EXPECT_TRUE(notes[3]->hasChanges());

    ASSERT_TRUE(context->save().ok());
    RawDb raw(storePath());
    EXPECT_EQ(raw.value(QStringLiteral("SELECT COUNT(*) FROM Note WHERE rank = 1")).toInt(), 99);
    EXPECT_EQ(raw.value(QStringLiteral("SELECT COUNT(*) FROM Note WHERE rank = 2")).toInt(), 1);
}

TEST_F(ContextTest, RemovingDeletesTheRowOnSave)
{
    auto kept = Note::make(QStringLiteral("kept"));
    auto gone = Note::make(QStringLiteral("gone"));
    gone->setBody("bytes of the doomed");
    context->insert(kept);
    context->insert(gone);
    ASSERT_TRUE(context->save().ok());

    context->remove(gone);
    EXPECT_TRUE(gone->isDeleted());
    EXPECT_EQ(gone->modelContext(), context); // until the deletion is saved
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(gone->modelContext(), nullptr);
    EXPECT_EQ(savedNoteCount(), 1);
    // The row left belongs to "kept", so the payload of the deleted note went in the same save.
    EXPECT_EQ(RawDb(storePath()).value(QStringLiteral("SELECT COUNT(*) FROM Note_body")), QStringLiteral("1"));

    // Someone held on to it (an undo step): inserting it again keeps its payload.
    context->insert(gone);
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(savedNoteCount(), 2);
    gone.reset();
    kept.reset();
    container.reset();
    auto cold = reopen();
    auto notes = cold->mainContext()->fetch<Note>();
    ASSERT_EQ(notes->size(), 2u);
    // The row with these bytes was deleted by an earlier save, so the record itself had to bring
    // them back. It comes second because the new insert took a higher key than "kept".
    EXPECT_EQ(notes->at(1)->body(), QByteArray("bytes of the doomed"));

    // Removing an unsaved insert just forgets it.
    auto draft = Note::make(QStringLiteral("draft"));
    cold->mainContext()->insert(draft);
    cold->mainContext()->remove(draft);
    // The row never reached the file, so there is no deletion to save either.
    EXPECT_FALSE(cold->mainContext()->hasChanges());
    EXPECT_EQ(draft->modelContext(), nullptr);
}

// A save that fails rolls the file back and keeps every pending change, so
// the next save writes all of it.
TEST_F(ContextTest, AFailedSaveKeepsEverythingPendingForTheNextSave)
{
    auto changed = Note::make(QStringLiteral("original"));
    auto doomed = Note::make(QStringLiteral("doomed"));
    context->insert(changed);
    context->insert(doomed);
    ASSERT_TRUE(context->save().ok());

    auto added = Note::make(QStringLiteral("added"));
    added->setBody("new payload");
    context->insert(added);
    changed->setTitle(QStringLiteral("changed"));
    changed->setBody("changed payload");
    context->remove(doomed);

    // The failure is used up by one save; the next one runs normally without a reset.
    context->setFailNextSaveForTesting(QStringLiteral("disk full"));
    auto saved = context->save();
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.errorString(), QStringLiteral("disk full"));
    EXPECT_TRUE(context->hasChanges());
    // The kinds of pending work must survive as well as the values: the new note still awaits its
    // insert and the doomed one its deletion.
    EXPECT_TRUE(added->isInserted());
    EXPECT_TRUE(doomed->isDeleted());
    RawDb raw(storePath());
    EXPECT_EQ(raw.column(QStringLiteral("SELECT title FROM Note ORDER BY pk")),
              (QStringList{"original", "doomed"}));

    ASSERT_TRUE(context->save().ok());
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(raw.column(QStringLiteral("SELECT title FROM Note ORDER BY pk")), (QStringList{"changed", "added"}));
    // The bytes are a BLOB and are cast so that they can be compared as text. Both payloads were
    // set before the failed save, which must not have dropped them.
    EXPECT_EQ(raw.column(QStringLiteral("SELECT CAST(bytes AS TEXT) FROM Note_body ORDER BY pk")),
              (QStringList{"changed payload", "new payload"}));
}

// The same with a real failure from the database: a trigger refuses one row
// in the middle of the save, after other rows were already written.
TEST_F(ContextTest, AFailureInsideTheTransactionWritesNothing)
{
    // RAISE(ABORT) undoes only the statement that fired it and leaves the transaction open with
    // the earlier rows in it. An empty table afterwards therefore shows that the save itself
    // rolled back.
    ASSERT_TRUE(RawDb(storePath()).exec(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON Note WHEN NEW.title = 'refused' BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END")));
    context->insert(Note::make(QStringLiteral("fine")));
    auto refused = Note::make(QStringLiteral("refused"));
    context->insert(refused);
    auto saved = context->save();
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(saved.errorString().contains(QStringLiteral("refused by trigger"))) << saved.errorString().toStdString();
    EXPECT_EQ(savedNoteCount(), 0);
    EXPECT_TRUE(context->hasChanges());

    // The trigger is still in place and looks only at the title, so a new title lets the same
    // pending insert through.
    refused->setTitle(QStringLiteral("accepted"));
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(savedNoteCount(), 2);
    // The rows got their keys only from the save that worked.
    EXPECT_EQ(fetchNotes().size(), 2u);
}

// A long run of small writes saved in parts: only records whose every
// pending field is one of those named, the oldest first; a record with other
// changes, inserts and deletions wait for the whole save; a failed part
// leaves everything pending.
TEST_F(ContextTest, SavingInPartsWritesOnlyTheNamedFieldsOldestFirst)
{
    const auto notes = savedNotes(5);
    RawDb raw(storePath());
    const auto titles = [&raw] { return raw.column(QStringLiteral("SELECT title FROM Note ORDER BY pk")); };
    // A mask with one bit for each field, placed by the field's number in the enum.
    const quint64 titleOnly = quint64(1) << int(Note::Field::title);

    for (int i = 0; i < 5; ++i)
        notes[size_t(i)]->setTitle(QStringLiteral("m%1").arg(i));
    // This extra field takes note 2 out of the partial saves, and the removal below does the same
    // for note 4. Notes 0, 1 and 3 are left for the mask to match.
    notes[2]->setRank(9);
    context->insert(Note::make(QStringLiteral("added")));
    context->remove(notes[4]);

    // With a limit of 2, notes 0 and 1 are written and note 3 stays, which is why `more` is true.
    auto part = context->saveSome(Note::entityInfo(), titleOnly, 2);
    ASSERT_TRUE(part.ok()) << part.errorString().toStdString();
    EXPECT_EQ(part->written, 2u);
    EXPECT_TRUE(part->more);
    EXPECT_EQ(titles(), (QStringList{"m0", "m1", "n2", "n3", "n4"}));

    // Note 0 was already written and now becomes pending again, so the next part has two
    // candidates, 3 and 0.
    notes[0]->setTitle(QStringLiteral("again0"));
    context->setFailNextSaveForTesting(QStringLiteral("disk full"));
    part = context->saveSome(Note::entityInfo(), titleOnly, 2);
    ASSERT_FALSE(part.ok());
    EXPECT_EQ(titles(), (QStringList{"m0", "m1", "n2", "n3", "n4"}));

    part = context->saveSome(Note::entityInfo(), titleOnly, 2);
    ASSERT_TRUE(part.ok());
    EXPECT_EQ(part->written, 2u);
    // Note 2, the insert and the deletion are still pending, but `more` counts only what a further
    // part with this mask could write.
    EXPECT_FALSE(part->more);
    EXPECT_EQ(titles(), (QStringList{"again0", "m1", "n2", "m3", "n4"}));
    EXPECT_TRUE(context->hasChanges());
    part = context->saveSome(Note::entityInfo(), titleOnly, 2);
    ASSERT_TRUE(part.ok());
    // Finding nothing to write is a success with a count of zero, not an error.
    EXPECT_EQ(part->written, 0u);

    ASSERT_TRUE(context->save().ok());
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(titles(), (QStringList{"again0", "m1", "m2", "m3", "added"}));
    EXPECT_EQ(raw.value(QStringLiteral("SELECT rank FROM Note WHERE title = 'm2'")), QStringLiteral("9"));
}

TEST_F(ContextTest, RollbackDropsEveryPendingChange)
{
    auto a = Note::make(QStringLiteral("a"));
    auto b = Note::make(QStringLiteral("b"));
    context->insert(a);
    context->insert(b);
    ASSERT_TRUE(context->save().ok());

    a->setTitle(QStringLiteral("a edited"));
    a->setBody("edited payload");
    context->remove(b);
    auto c = Note::make(QStringLiteral("c"));
    context->insert(c);
    // Each kind of pending work is undone in its own way: the edited record gets its saved values
    // back, the removed one is live again, and the new one leaves the context.
    context->rollback();

    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(a->title(), QStringLiteral("a"));
    EXPECT_TRUE(a->body().isEmpty());
    EXPECT_FALSE(b->isDeleted());
    EXPECT_EQ(c->modelContext(), nullptr);
    EXPECT_EQ(fetchNotes().size(), 2u);
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(savedNoteCount(), 2);
}

TEST_F(ContextTest, ExternalBytesAreReadOnlyWhenAskedFor)
{
    auto note = Note::make(QStringLiteral("media"));
    note->setBody(QByteArray(100000, 'x'));
    context->insert(note);
    ASSERT_TRUE(context->save().ok());
    // Releasing the record makes the next fetch build a new one from its row, with the payload
    // still unread.
    note.reset();

    auto fetched = fetchNotes();
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_FALSE(fetched[0]->values().bodyLoaded);
    // The size comes with the row, so asking for it does not load the bytes. The checks of
    // bodyLoaded have to come before the first call of body(), which does.
    EXPECT_EQ(fetched[0]->bodyByteCount(), 100000);
    // Writing another field and saving must not lose the unread bytes.
    fetched[0]->setTitle(QStringLiteral("renamed"));
    ASSERT_TRUE(context->save().ok());
    EXPECT_FALSE(fetched[0]->values().bodyLoaded);
    EXPECT_EQ(fetched[0]->body().size(), 100000);
    EXPECT_TRUE(fetched[0]->values().bodyLoaded);
    // Unlike values(), this includes the payload.
    EXPECT_EQ(fetched[0]->valuesWithContent().body.size(), 100000);
}

TEST_F(ContextTest, RecordsOutlivingTheStoreAreDetached)
{
    auto note = Note::make(QStringLiteral("n"));
    note->setBody("saved");
    context->insert(note);
    ASSERT_TRUE(context->save().ok());
    EXPECT_FALSE(note->values().bodyLoaded) << "saved bytes are read from the store, not kept";
    // Bytes not saved yet live in the record, and stay with it.
    note->setBody("kept in memory");
    // The record is still held here, so the closing store has to cut its tie to the context.
    // Otherwise the setter below would reach for a context that no longer exists.
    container.reset();
    EXPECT_EQ(note->modelContext(), nullptr);
    note->setTitle(QStringLiteral("still writable"));
    EXPECT_EQ(note->body(), QByteArray("kept in memory"));
}

TEST_F(ContextTest, AFailedFetchIsAnError)
{
    context->setFailNextFetchForTesting(QStringLiteral("I/O error"));
    auto fetched = context->fetch<Note>();
    // A failed read must not look like an empty store, so it comes back as an error and not as an
    // empty list.
    ASSERT_FALSE(fetched.ok());
    EXPECT_EQ(fetched.errorString(), QStringLiteral("I/O error"));
    // The failure applied to one fetch only, and the context works on after it.
    EXPECT_TRUE(context->fetch<Note>().ok());
}

} // namespace
} // namespace quorvane::test
