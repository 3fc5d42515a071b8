#include "StoreTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace quorvane::test {
namespace {

// Two programs on one store file, each with its own container: A saves
// first, B still holds the note X it read before.
struct StaleCase {
    const char* label;
    // What A does to X before its save.
    std::function<void(ModelContext& a, const std::shared_ptr<Note>& x)> first;
    // What B then does to its own X.
    std::function<void(ModelContext& b, const std::shared_ptr<Note>& x)> second;
    QStringList titlesAfter;
};

void deleteAndSaveThenInsertY(ModelContext& a, const std::shared_ptr<Note>& x)
{
    a.remove(x);
    ASSERT_TRUE(a.save().ok());
    a.insert(Note::make(QStringLiteral("Y")));
}

void deleteX(ModelContext& context, const std::shared_ptr<Note>& x)
{
    context.remove(x);
}

void editX(ModelContext&, const std::shared_ptr<Note>& x)
{
    x->setTag(QStringLiteral("B's note"));
}

class StaleSaveTest : public StoreTest, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(StaleSaveTest, FailsRollsBackAndKeepsEveryChangePending)
{
    auto a = openStore();
    auto b = openStore();
    ASSERT_TRUE(a && b);
    auto x = Note::make(QStringLiteral("X"));
    a->mainContext()->insert(x);
    ASSERT_TRUE(a->mainContext()->save().ok());
    auto seen = b->mainContext()->fetch<Note>();
    ASSERT_TRUE(seen.ok());
    ASSERT_EQ(seen->size(), 1u);
    const auto staleX = seen->front();

    GetParam().first(*a->mainContext(), x);
    ASSERT_TRUE(a->mainContext()->save().ok());

    // B's save also adds a note: nothing of it may land.
    auto extra = Note::make(QStringLiteral("added by B"));
    b->mainContext()->insert(extra);
    GetParam().second(*b->mainContext(), staleX);
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto saved = b->mainContext()->save();
        ASSERT_FALSE(saved.ok()) << "attempt " << attempt;
        EXPECT_TRUE(saved.errorString().contains(QStringLiteral("no longer holds the record")))
            << saved.errorString().toStdString();
        EXPECT_TRUE(b->mainContext()->hasChanges());
        EXPECT_TRUE(extra->isInserted());
        RawDb raw(storePath());
        EXPECT_EQ(raw.column(QStringLiteral("SELECT title FROM Note ORDER BY pk")), GetParam().titlesAfter);
        EXPECT_EQ(raw.column(QStringLiteral("SELECT COUNT(*) FROM Note WHERE tag IS NOT NULL")), QStringList{"0"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, StaleSaveTest,
    ::testing::Values(StaleCase{"EditOfARowDeletedAndItsKeyTaken", deleteAndSaveThenInsertY, editX, {"Y"}},
                      StaleCase{"EditOfADeletedRow", deleteX, editX, {}},
                      StaleCase{"DeletionOfARowDeletedAndItsKeyTaken", deleteAndSaveThenInsertY, deleteX, {"Y"}},
                      StaleCase{"DeletionOfADeletedRow", deleteX, deleteX, {}}),
    [](const auto& info) { return std::string(info.param.label); });

using TwoProgramsTest = StoreTest;

// A save writes the fields its program changed, not the whole row it read.
TEST_F(TwoProgramsTest, EachSaveKeepsTheFieldsTheOtherProgramChanged)
{
    auto a = openStore();
    auto b = openStore();
    ASSERT_TRUE(a && b);
    auto x = Note::make(QStringLiteral("X"), 1);
    a->mainContext()->insert(x);
    ASSERT_TRUE(a->mainContext()->save().ok());
    const auto staleX = b->mainContext()->fetch<Note>()->front();

    x->setTitle(QStringLiteral("renamed by A"));
    ASSERT_TRUE(a->mainContext()->save().ok());
    staleX->setRank(9);
    staleX->setBody("body by B");
    ASSERT_TRUE(b->mainContext()->save().ok());

    RawDb raw(storePath());
    EXPECT_EQ(raw.column(QStringLiteral("SELECT title || ' ' || rank || ' ' || body FROM Note")),
              QStringList{"renamed by A 9 9"});
    EXPECT_EQ(raw.value(QStringLiteral("SELECT CAST(bytes AS TEXT) FROM Note_body")), QStringLiteral("body by B"));
}

// The row is found by the identifier it holds, also when the record's own
// identifier was changed since.
TEST_F(TwoProgramsTest, ARecordWhoseIdentifierChangedIsSavedAndDeleted)
{
    auto store = openStore();
    ASSERT_TRUE(store);
    ModelContext* context = store->mainContext();
    auto note = Note::make(QStringLiteral("renumbered"));
    context->insert(note);
    ASSERT_TRUE(context->save().ok());

    const QUuid newID = QUuid::createUuid();
    note->setId(newID);
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(RawDb(storePath()).value(QStringLiteral("SELECT id FROM Note")), store::encodeUuid(newID));

    note->setId(QUuid::createUuid());
    context->remove(note);
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(RawDb(storePath()).value(QStringLiteral("SELECT COUNT(*) FROM Note")), QStringLiteral("0"));
}

} // namespace
} // namespace quorvane::test
