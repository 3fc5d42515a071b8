/*
 * Checks reading the store through a background context, which returns plain values instead of
 * live records. The tests start from five saved notes with ranks 0 to 4 and take a reader from the
 * same container, so a reader finds what the main context has saved by then. Fetched values carry
 * the size of a body but not its bytes, which are asked for separately by identifier.
 */
#include "StoreTestSupport.h"

#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

class BackgroundTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        container = openStore();
        ASSERT_TRUE(container);
        for (int i = 0; i < 5; ++i) {
            auto note = Note::make(QStringLiteral("note %1").arg(i), i);
            // Length and fill byte both follow the index, so the tests can tell whose body they
            // got: note 2 has 1002 bytes, note 4 has 1004 times 'e'.
            note->setBody(QByteArray(1000 + i, char('a' + i)));
            ids.push_back(note->id());
            container->mainContext()->insert(note);
        }
        ASSERT_TRUE(container->mainContext()->save().ok());
    }

    std::shared_ptr<ModelContainer> container;
    std::vector<QUuid> ids;
};

TEST_F(BackgroundTest, GivesValueCopiesOfWhatWasSavedFromAWorkerThread)
{
    // Pending work of the main context is not visible to readers.
    container->mainContext()->insert(Note::make(QStringLiteral("unsaved")));
    auto reader = container->newBackgroundContext();
    auto future = QtConcurrent::run([&reader] {
        return reader->fetchValues<Note>([](const Note::Values& v) { return v.rank >= 2; });
    });
    // Blocks until the worker is done, so the reader captured by reference outlives its use there.
    auto values = future.result();
    ASSERT_TRUE(values.ok()) << values.errorString().toStdString();
    ASSERT_EQ(values->size(), 3u);
    EXPECT_EQ(values->at(0).title, QStringLiteral("note 2"));
    EXPECT_FALSE(values->at(0).bodyLoaded);
    EXPECT_EQ(values->at(0).bodyByteCount, 1002);
    EXPECT_TRUE(values->at(0).body.isEmpty());
}

TEST_F(BackgroundTest, LooksUpOneRecordAndItsBytesByIdentifier)
{
    auto reader = container->newBackgroundContext();
    auto one = reader->fetchValuesByID<Note>(ids[3]);
    ASSERT_TRUE(one.ok());
    ASSERT_TRUE(one->has_value());
    EXPECT_EQ((*one)->title, QStringLiteral("note 3"));
    auto missing = reader->fetchValuesByID<Note>(QUuid::createUuid());
    // An unknown identifier is a successful lookup with an empty optional, whereas content()
    // reports it as an error.
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing->has_value());

    auto bytes = reader->content(ids[4]);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(bytes.value(), QByteArray(1004, 'e'));
    EXPECT_FALSE(reader->content(QUuid::createUuid()).ok());
}

TEST_F(BackgroundTest, SeesLaterSaves)
{
    auto reader = container->newBackgroundContext();
    EXPECT_EQ(reader->fetchValues<Note>()->size(), 5u);
    container->mainContext()->insert(Note::make(QStringLiteral("later")));
    ASSERT_TRUE(container->mainContext()->save().ok());
    EXPECT_EQ(reader->fetchValues<Note>()->size(), 6u);
}

} // namespace
} // namespace quorvane::test
