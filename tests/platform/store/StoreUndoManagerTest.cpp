/*
 * Checks that StoreUndoManager groups record changes by event-loop turn and can undo and redo
 * them, also across saves. The fixture attaches the manager to the main context of a real store
 * and drives turns by hand: writes collect in an open group until endTurn() runs the scheduler.
 * Undo and redo notifications gather in `posted`. Starting data comes from savedNote(), which
 * keeps its own insert out of the history.
 */
#include "StoreTestSupport.h"
#include "support/ManualScheduler.h"

#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/store/StoreUndoManager.h"
#include "platform/time/Scheduler.h"

namespace quorvane::test {
namespace {

class StoreUndoManagerTest : public StoreTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, since openStore() below needs its path.
        StoreTest::SetUp();
        container = openStore();
        ASSERT_TRUE(container);
        context = container->mainContext();
        undo.setContext(context);
        for (const QString& name : {NotificationNames::undoManagerDidUndoChange, NotificationNames::undoManagerDidRedoChange})
            center.addObserver(name, nullptr, [this](const Notification& n) { posted << n.name; });
    }

    // Ends the event-loop turn: the open group closes.
    void endTurn() { scheduler.runPending(); }

    std::shared_ptr<Note> savedNote(const QString& title)
    {
        // Without the suspension the insert would be a change to undo as well, and the group
        // counts in the tests would be off by it.
        StoreUndoManager::Suspension quiet(&undo);
        auto note = std::make_shared<Note>();
        note->setTitle(title);
        context->insert(note);
        EXPECT_TRUE(context->save().ok());
        return note;
    }

    QStringList storedTitles()
    {
        QStringList out;
        auto notes = context->fetch<Note>();
        for (const auto& note : notes.value())
            out << note->title();
        // The fetch asks for no order, so sorting keeps the comparisons stable.
        out.sort();
        return out;
    }

    // The undo manager is built with pointers to the scheduler and the center. Members are
    // destroyed in reverse order, so these two have to be declared above it.
    ManualScheduler scheduler;
    NotificationCenter center;
    // Before the undo manager, which lets go of the context as it goes, as
    // the application's own undo manager does before its store closes.
    std::shared_ptr<ModelContainer> container;
    ModelContext* context = nullptr;
    StoreUndoManager undo{&center, &scheduler};
    QStringList posted;
};

TEST_F(StoreUndoManagerTest, FieldWritesOfOneTurnUndoAndRedoTogether)
{
    auto note = savedNote(QStringLiteral("a"));
    note->setTitle(QStringLiteral("b"));
    note->setRank(9);
    note->setTitle(QStringLiteral("c"));
    endTurn();
    note->setDone(true);
    endTurn();
    // Two turns make two groups: three writes in the first, one in the second.
    ASSERT_EQ(undo.undoCount(), 2);

    undo.undo();
    EXPECT_FALSE(note->done());
    EXPECT_EQ(note->title(), QStringLiteral("c"));
    undo.undo();
    // Straight back to "a", not to "b": the group goes back to the state before its first write.
    EXPECT_EQ(note->title(), QStringLiteral("a"));
    // 7 is the field's default, as savedNote() sets only the title.
    EXPECT_EQ(note->rank(), 7);
    EXPECT_FALSE(undo.canUndo());

    undo.redo();
    EXPECT_EQ(note->title(), QStringLiteral("c"));
    EXPECT_EQ(note->rank(), 9);
    EXPECT_FALSE(note->done());
    undo.redo();
    EXPECT_TRUE(note->done());
    EXPECT_EQ(posted, (QStringList{NotificationNames::undoManagerDidUndoChange, NotificationNames::undoManagerDidUndoChange,
                                   NotificationNames::undoManagerDidRedoChange, NotificationNames::undoManagerDidRedoChange}));
}

TEST_F(StoreUndoManagerTest, InsertAndRemoveSurviveSavesInBetween)
{
    auto kept = savedNote(QStringLiteral("kept"));
    auto added = std::make_shared<Note>();
    added->setTitle(QStringLiteral("added"));
    context->insert(added);
    endTurn();
    context->remove(kept);
    endTurn();
    ASSERT_TRUE(context->save().ok());
    // Both changes are saved, yet their groups stay: saving does not clear the history.
    EXPECT_EQ(storedTitles(), QStringList{QStringLiteral("added")});

    // Newest group first: "kept" returns to the store, and the next undo takes "added" out again.
    undo.undo(); // the removal
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(storedTitles(), (QStringList{QStringLiteral("added"), QStringLiteral("kept")}));
    undo.undo(); // the insert
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(storedTitles(), QStringList{QStringLiteral("kept")});

    // Two redos with one save after them: the insert of "added" and the removal of "kept" reach
    // the file together.
    undo.redo();
    undo.redo();
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(storedTitles(), QStringList{QStringLiteral("added")});
    // What another connection sees: the rows really are where they should be.
    RawDb raw(storePath());
    EXPECT_EQ(raw.column(QStringLiteral("SELECT title FROM Note")), QStringList{QStringLiteral("added")});
}

TEST_F(StoreUndoManagerTest, ANewChangeDropsTheRedoGroups)
{
    auto note = savedNote(QStringLiteral("a"));
    note->setTitle(QStringLiteral("b"));
    endTurn();
    undo.undo();
    ASSERT_TRUE(undo.canRedo());

    note->setRank(1);
    // Checked before the turn ends: the write itself drops the redo groups, not the closing of its
    // group.
    EXPECT_FALSE(undo.canRedo());
    // Has nothing left to redo, so the title stays "a" and does not go back to "b".
    undo.redo();
    EXPECT_EQ(note->title(), QStringLiteral("a"));
}

TEST_F(StoreUndoManagerTest, UndoClosesTheOpenGroupFirst)
{
    auto note = savedNote(QStringLiteral("a"));
    note->setTitle(QStringLiteral("b"));
    // endTurn() has not run, so the group with "b" is still open and undo() has to close it before
    // it can take it back.
    undo.undo(); // same turn
    EXPECT_EQ(note->title(), QStringLiteral("a"));
    EXPECT_EQ(undo.undoCount(), 0);
    EXPECT_EQ(undo.redoCount(), 1);
}

TEST_F(StoreUndoManagerTest, SuspendedChangesAreNotRecorded)
{
    auto note = savedNote(QStringLiteral("a"));
    {
        StoreUndoManager::Suspension outer(&undo);
        // Suspensions nest: recording is on again once both are gone.
        StoreUndoManager::Suspension inner(&undo);
        note->setTitle(QStringLiteral("quiet"));
    }
    EXPECT_TRUE(undo.isRegistrationEnabled());
    EXPECT_FALSE(undo.canUndo());
    note->setTitle(QStringLiteral("loud"));
    endTurn();
    undo.undo();
    // Undo returns to the value written while suspended, not to "a", because that is what the
    // field held when "loud" was recorded.
    EXPECT_EQ(note->title(), QStringLiteral("quiet"));
}

TEST_F(StoreUndoManagerTest, NothingToUndoPostsNothing)
{
    undo.undo();
    undo.redo();
    // Observers hear only of an undo or redo that changed something.
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(StoreUndoManagerTest, AnotherContextForgetsEveryGroupAndStopsListening)
{
    auto note = savedNote(QStringLiteral("a"));
    note->setTitle(QStringLiteral("b"));
    endTurn();
    // The groups refer to records of the old context, so they go with it, and the manager takes
    // itself off as that context's observer.
    undo.setContext(nullptr);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(context->changeObserver(), nullptr);
    // The context is still alive and the note still belongs to it, so this write would be recorded
    // if the manager were still listening.
    note->setTitle(QStringLiteral("c"));
    EXPECT_FALSE(undo.canUndo());
}

} // namespace
} // namespace quorvane::test
