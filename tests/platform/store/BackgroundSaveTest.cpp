#include "StoreTestSupport.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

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
        for (int i = 0; i < 300; ++i) {
            notes.push_back(Note::make(QStringLiteral("note %1").arg(i), i));
            context->insert(notes.back());
        }
        ASSERT_TRUE(context->save().ok());
    }

    // Starts a write on the worker and waits, in the event loop, for its outcome.
    std::optional<Result<void>> saveAndWait()
    {
        std::optional<Result<void>> outcome;
        QEventLoop loop;
        if (!context->saveInBackground([&](const Result<void>& saved) {
                outcome = saved;
                loop.quit();
            }))
            return std::nullopt;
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
    EXPECT_EQ(storedTags(storePath()).mid(0, 2), (QStringList{"first", "only"}));
    ASSERT_TRUE(context->save().ok());
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(storedTags(storePath()).mid(0, 2), (QStringList{"second", "only"}));
}

TEST_F(BackgroundSaveTest, AFailedWriteLeavesTheFileAsItWasAndEveryChangePending)
{
    for (const auto& note : notes)
        note->setTag(QStringLiteral("lost?"));
    context->setFailNextSaveForTesting(QStringLiteral("disk full"));
    const auto saved = saveAndWait();
    ASSERT_TRUE(saved.has_value());
    EXPECT_FALSE(saved->ok());
    EXPECT_EQ(saved->errorString(), QStringLiteral("disk full"));
    EXPECT_TRUE(context->hasChanges());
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
    notes[5]->setTag(QStringLiteral("after"));
    auto extra = Note::make(QStringLiteral("inserted"), 1000);
    context->insert(extra);
    ASSERT_TRUE(context->save().ok());
    EXPECT_FALSE(context->isSavingInBackground());
    EXPECT_FALSE(context->hasChanges());
    const QStringList tags = storedTags(storePath());
    ASSERT_EQ(tags.size(), 301);
    EXPECT_EQ(tags[5], QStringLiteral("after"));
    EXPECT_EQ(tags.count(QStringLiteral("background")), 299);
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(reported) << "the write's outcome is still reported, in a later turn";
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
        notes[0]->setTag(QStringLiteral("with %1").arg(QString::fromLatin1(c.what)));
        c.change();
        EXPECT_FALSE(context->saveInBackground([](const Result<void>&) {})) << c.what;
        EXPECT_FALSE(context->isSavingInBackground()) << c.what;
        ASSERT_TRUE(context->save().ok()) << c.what;
    }
}

} // namespace
} // namespace quorvane::test
