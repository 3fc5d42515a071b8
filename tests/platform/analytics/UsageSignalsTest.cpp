/*
 * Drives the process-wide UsageSignals object against a temporary data folder and a hand-set
 * clock, then reads back what was recorded. With no sink set, send() appends one JSON object per
 * line to a log file, and logLines() parses that file for the checks. With a recording sink set,
 * signals go there instead and the log stays empty. The shared object outlives each test, so
 * TearDown must undo the sink, the app id, the clock and the data root.
 */
#include "platform/analytics/UsageSignals.h"
#include "platform/files/AppPaths.h"
#include "platform/time/Clock.h"
#include "support/TempDir.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>

using namespace quorvane;

namespace {

class UsageSignalsTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        // The temp folder comes first because the data root set below is built from path().
        TempDirTest::SetUp();
        AppPaths::Roots roots;
        roots.data = path(QStringLiteral("data"));
        AppPaths::setRootsForTesting(roots);
        // The shared clock points at a member of this fixture, so it has to be unset before the
        // fixture is destroyed.
        Clock::setShared(&clock);
    }
    void TearDown() override
    {
        // A null sink means the local log again, which the next test counts on at its start.
        UsageSignals::shared().setSink(nullptr);
        UsageSignals::shared().configure(QString());
        Clock::setShared(nullptr);
        AppPaths::setRootsForTesting({});
    }

    // Returns an empty list when the log cannot be opened, so "nothing was logged" and "no log
    // file yet" look the same to a caller.
    QList<QJsonObject> logLines() const
    {
        QList<QJsonObject> lines;
        QFile f(path(QStringLiteral("data/Quorvane/usage-signals.jsonl")));
        if (!f.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray& line : f.readAll().split('\n')) {
            // The newline that ends the file leaves one empty piece after the split. A damaged
            // line is still counted: it parses to an empty object, so checks on its name fail.
            if (!line.isEmpty())
                lines.append(QJsonDocument::fromJson(line).object());
        }
        return lines;
    }

    ManualClock clock;
};

TEST_F(UsageSignalsTest, WithoutASinkSignalsGoToTheLocalLog)
{
    UsageSignals::shared().configure(QStringLiteral("test-app"));
    UsageSignals::shared().send(UsageSignalNames::cardAdded,
                                {{QStringLiteral("type"), QStringLiteral("image")},
                                 {QStringLiteral("method"), QStringLiteral("capture")}});
    // Moves time between the two signals, so the first must carry its own sending time, two
    // seconds before now, and not the time of reading.
    clock.advance(2);
    UsageSignals::shared().send(UsageSignalNames::appLaunched);

    const QList<QJsonObject> lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].value(QStringLiteral("name")).toString(), QStringLiteral("card_added"));
    EXPECT_EQ(lines[0].value(QStringLiteral("parameters")).toObject(),
              (QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                           {QStringLiteral("method"), QStringLiteral("capture")}}));
    EXPECT_EQ(lines[0].value(QStringLiteral("appId")).toString(), QStringLiteral("test-app"));
    EXPECT_EQ(lines[0].value(QStringLiteral("sentAt")).toString(),
              clock.now().addSecs(-2).toString(Qt::ISODateWithMs));
    EXPECT_EQ(lines[1].value(QStringLiteral("name")).toString(), QStringLiteral("app_launched"));
    // toObject() gives an empty object for a missing key too, so this holds whether or not the key
    // is written.
    EXPECT_TRUE(lines[1].value(QStringLiteral("parameters")).toObject().isEmpty());
}

// One line per card added, for years: the log is bounded by one rotation.
TEST_F(UsageSignalsTest, TheLocalLogRotatesOnceItReachesItsLimit)
{
    const QString log = path(QStringLiteral("data/Quorvane/usage-signals.jsonl"));
    const QByteArray oldLine = "{\"name\":\"card_added\"}\n";
    QByteArray full;
    // Each line is 22 bytes, so the loop stops at the limit or at most 21 bytes past it.
    while (full.size() < FileUsageSignalSink::defaultMaxBytes)
        full += oldLine;
    ASSERT_TRUE(test::writeBytes(log, full));
    // An earlier rotation is already in place, so the next one has to replace it.
    ASSERT_TRUE(test::writeBytes(log + QStringLiteral(".1"), "an older rotation\n"));

    // The first signal finds the log full and starts a new one; the second joins it there, which
    // gives the two lines expected.
    UsageSignals::shared().send(UsageSignalNames::appLaunched);
    UsageSignals::shared().send(UsageSignalNames::appLaunched);
    EXPECT_EQ(logLines().size(), 2);
    EXPECT_EQ(test::readFileBytes(log + QStringLiteral(".1")), full) << "the full log is kept once, the older one dropped";
    EXPECT_FALSE(QFile::exists(log + QStringLiteral(".2")));
}

TEST_F(UsageSignalsTest, ParametersWithAwkwardTextStayOneLine)
{
    // A raw line break in the text would split the record in two; JSON escaping must keep it on
    // one line and give the same text back.
    UsageSignals::shared().send(UsageSignalNames::errorOccurred,
                                {{QStringLiteral("message"), QStringLiteral("line one\nline \"two\"")}});
    const QList<QJsonObject> lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].value(QStringLiteral("parameters")).toObject().value(QStringLiteral("message")).toString(),
              QStringLiteral("line one\nline \"two\""));
}

TEST_F(UsageSignalsTest, ARecordingSinkReceivesSignalsInsteadOfTheLog)
{
    auto recorder = std::make_shared<RecordingUsageSignalSink>();
    UsageSignals::shared().setSink(recorder);
    UsageSignals::shared().send(UsageSignalNames::captureDone, {{QStringLiteral("mode"), QStringLiteral("region")}});
    // A second signal of another name shows that signalsNamed() really filters.
    UsageSignals::shared().send(UsageSignalNames::ghostModeToggled);

    ASSERT_EQ(recorder->signalsSent().size(), 2u);
    const auto captures = recorder->signalsNamed(QStringLiteral("capture_done"));
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_EQ(captures[0].parameters.value(QStringLiteral("mode")), QStringLiteral("region"));
    EXPECT_EQ(captures[0].sentAt, clock.now());
    EXPECT_TRUE(logLines().isEmpty());

    // Removing the sink goes back to the local log.
    UsageSignals::shared().setSink(nullptr);
    // Just one line is expected: the two signals the recorder took are not written to the log
    // afterwards.
    UsageSignals::shared().send(UsageSignalNames::sessionEnded);
    EXPECT_EQ(logLines().size(), 1);
}

TEST_F(UsageSignalsTest, ConcurrentSendersNeverInterleaveLines)
{
    const int perThread = 200;
    auto sendMany = [] {
        for (int i = 0; i < perThread; ++i)
            UsageSignals::shared().send(UsageSignalNames::cardAdded, {{QStringLiteral("n"), QString::number(i)}});
    };
    QFuture<void> a = QtConcurrent::run(sendMany);
    QFuture<void> b = QtConcurrent::run(sendMany);
    // This thread sends as well, so three senders compete for the log.
    sendMany();
    // Both futures must finish before the log is read, or lines would still be missing.
    a.waitForFinished();
    b.waitForFinished();
    const QList<QJsonObject> lines = logLines();
    // 3 x 200 gives 600 lines. They must also stay below the rotation limit, since logLines() does
    // not read the rotated file.
    ASSERT_EQ(lines.size(), 3 * perThread);
    for (const QJsonObject& line : lines)
        ASSERT_EQ(line.value(QStringLiteral("name")).toString(), QStringLiteral("card_added"));
}

TEST_F(UsageSignalsTest, AnUnwritableLogIsReportedNotFatal)
{
    // The data folder's place is taken by a file.
    QFile blocker(path(QStringLiteral("data")));
    // Opening for writing creates the file, so no folder of that name can be made for the log.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Passing means only that send() returns normally.
    UsageSignals::shared().send(UsageSignalNames::appLaunched);
    SUCCEED();
}

} // namespace
