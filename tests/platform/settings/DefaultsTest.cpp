/*
 * Tests the Defaults settings store against a real JSON file in a temporary folder: value types,
 * fallbacks, change signals, damaged files, failed writes and threading. Typically a Defaults
 * built on file() and the manual scheduler takes values through set(), and either sync(), or
 * runPending() followed by waitForBackgroundWrite(), brings them to disk. A second Defaults on the
 * same path then reads them back, so the check covers the file and not the first object's memory.
 * The write tests drive scheduled tasks with runPending(), which is what makes exact pending
 * counts possible. Tests of overlapping writes hold the writer thread inside a write hook with
 * Gate objects.
 */
#include "platform/Log.h"
#include "support/ManualScheduler.h"
#include "platform/settings/Defaults.h"
#include "platform/time/Scheduler.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>

#include <QThread>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>

using namespace quorvane;

namespace {

// Gives each test its own folder, scheduler and captured log. A Defaults made in a test body is
// destroyed before the fixture's members, so the scheduler pointer it was given stays valid
// through its final flush.
class DefaultsTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        setLogSink([this](const QString& line) { logLines.append(line); });
    }
    // The sink captures this, so it has to be cleared before the fixture goes away; a later log
    // line would otherwise be appended through a dangling pointer.
    void TearDown() override { setLogSink({}); }

    QString file() const { return path(QStringLiteral("config/Quorvane/settings.json")); }

    // A file that cannot be opened gives an empty array. QJsonDocument turns that into a null
    // document whose object() is empty, so callers that parse the result cannot tell a missing
    // file from one holding {}.
    QByteArray readFile() const
    {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The parent folders are made first because QFile::open() does not create them. ASSERT_TRUE
    // needs a void function and returns only from this helper, not from the test that called it.
    // The bytes reach the disk when f closes at the end of the scope.
    void writeFile(const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(file()).absolutePath());
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // A settings file that cannot be written: a file takes its folder's place.
    QString blockedFile() const
    {
        QDir().mkpath(path(QStringLiteral("blocked")));
        QFile blocker(path(QStringLiteral("blocked/Quorvane")));
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so does not
        // compile in a function that returns a QString.
        EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
        return path(QStringLiteral("blocked/Quorvane/settings.json"));
    }
    // Only the blocking file goes away. The folder that should stand in its place still does not
    // exist, so the next successful write has to create it.
    void unblock() const { QFile::remove(path(QStringLiteral("blocked/Quorvane"))); }

    ManualScheduler scheduler;
    QStringList logLines;
};

// The label doubles as the settings key, so labels must be unique or one case would overwrite
// another. expectedType is the type id after rereading, which is why the integer cases name
// LongLong.
struct RoundTripCase {
    const char* label;
    QVariant value;
    int expectedType;
};

TEST_F(DefaultsTest, EveryStoredTypeSurvivesTheFileRoundTrip)
{
    QVariantMap nested{{QStringLiteral("inner"), QVariantList{1, 2.5, QStringLiteral("x")}},
                       {QStringLiteral("flag"), false}};
    // The 123 milliseconds matter: a stored form that kept only whole seconds would come back as a
    // different QDateTime and fail the equality check.
    const QDateTime when(QDate(2023, 5, 6), QTime(7, 8, 9, 123), Qt::UTC);
    // Several values are chosen because plain JSON would blur them. 2.0 may be written as 2 and
    // must still come back as a double, and bytes must not turn into a string. The byte case
    // passes its length, 10, because the leading zero byte would end a C string at once. The last
    // dictionary has the same shape as the store's own tag for bytes, so it returns as a
    // dictionary only if the writer marks it apart from a real tag.
    const std::vector<RoundTripCase> cases = {
        {"bool", true, QMetaType::Bool},
        {"int", qint64(42), QMetaType::LongLong},
        {"negative int", qint64(-7), QMetaType::LongLong},
        {"large int", std::numeric_limits<qint64>::max(), QMetaType::LongLong},
        {"integral double", 2.0, QMetaType::Double},
        {"fractional double", 0.1, QMetaType::Double},
        {"zero double", 0.0, QMetaType::Double},
        {"huge double", 1e300, QMetaType::Double},
        {"string", QStringLiteral("Grüße \"quoted\"\n"), QMetaType::QString},
        {"empty string", QString(""), QMetaType::QString},
        {"bytes", QByteArray("\x00\x01\xff binary", 10), QMetaType::QByteArray},
        {"empty bytes", QByteArray(""), QMetaType::QByteArray},
        {"date", when, QMetaType::QDateTime},
        {"list", QVariantList{true, qint64(3), 4.0, QByteArray("b")}, QMetaType::QVariantList},
        {"dictionary", nested, QMetaType::QVariantMap},
        {"dictionary that looks like a tag",
         QVariantMap{{QStringLiteral("$type"), QStringLiteral("data")}, {QStringLiteral("value"), QStringLiteral("AA==")}},
         QMetaType::QVariantMap},
    };
    {
        // The inner scope ends the writing store before the next one opens the file, so the values
        // below can only have come from disk.
        Defaults defaults(file(), &scheduler);
        for (const auto& c : cases)
            defaults.set(QString::fromLatin1(c.label), c.value);
        ASSERT_TRUE(defaults.sync().ok());
    }
    Defaults reread(file(), &scheduler);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QVariant back = reread.object(QString::fromLatin1(c.label));
        EXPECT_EQ(back.typeId(), c.expectedType);
        // Containers are compared as JSON text, which is the same for an int 1 and a qint64 1. The
        // types of numbers inside them are therefore not checked here;
        // NestedIntegralDoublesKeepTheirType does that for a dictionary.
        if (c.expectedType == QMetaType::QVariantList || c.expectedType == QMetaType::QVariantMap) {
            // Normalised integers inside containers come back as qint64.
            EXPECT_EQ(QJsonDocument::fromVariant(back).toJson(), QJsonDocument::fromVariant(c.value).toJson());
        } else {
            EXPECT_EQ(back, c.value);
        }
    }
    // Neither the save nor the reread may have complained. A value dropped with a log message
    // would show up here too.
    EXPECT_TRUE(logLines.isEmpty()) << logLines.join('\n').toStdString();
}

TEST_F(DefaultsTest, NestedIntegralDoublesKeepTheirType)
{
    {
        Defaults defaults(file(), &scheduler);
        // Both entries are the number three, so only their types tell them apart after the reread:
        // 3.0 must stay a double, while the int 3 comes back as a qint64.
        defaults.set(QStringLiteral("k"), QVariantMap{{QStringLiteral("d"), 3.0}, {QStringLiteral("i"), 3}});
        ASSERT_TRUE(defaults.sync().ok());
    }
    Defaults reread(file(), &scheduler);
    const QVariantMap map = reread.dictionaryValue(QStringLiteral("k")).value();
    EXPECT_EQ(map.value(QStringLiteral("d")).typeId(), QMetaType::Double);
    EXPECT_EQ(map.value(QStringLiteral("i")).typeId(), QMetaType::LongLong);
}

TEST_F(DefaultsTest, NonFiniteDoublesRoundTrip)
{
    {
        Defaults defaults(file(), &scheduler);
        // JSON has no number form for NaN or the infinities, so these values pass only if the
        // store writes them in some other form and recognises it on reading.
        defaults.set(QStringLiteral("nan"), std::numeric_limits<double>::quiet_NaN());
        defaults.set(QStringLiteral("inf"), std::numeric_limits<double>::infinity());
        defaults.set(QStringLiteral("-inf"), -std::numeric_limits<double>::infinity());
        ASSERT_TRUE(defaults.sync().ok());
    }
    Defaults reread(file(), &scheduler);
    // NaN is unequal to itself, so an equality check would fail even for a correct round trip.
    EXPECT_TRUE(std::isnan(reread.doubleValue(QStringLiteral("nan"))));
    EXPECT_EQ(reread.doubleValue(QStringLiteral("inf")), std::numeric_limits<double>::infinity());
    EXPECT_EQ(reread.doubleValue(QStringLiteral("-inf")), -std::numeric_limits<double>::infinity());
    // A non-finite double has no integer value, and converting one directly is undefined in C++.
    // The integer reader must answer 0 instead.
    EXPECT_EQ(reread.integerValue(QStringLiteral("nan")), 0);
    EXPECT_EQ(reread.integerValue(QStringLiteral("inf")), 0);
}

TEST_F(DefaultsTest, AbsentKeysReadTheRegisteredDefault)
{
    Defaults defaults(file(), &scheduler);
    defaults.registerDefaults({{QStringLiteral("Flag"), true},
                               {QStringLiteral("Count"), 8},
                               {QStringLiteral("Ratio"), 2.0},
                               {QStringLiteral("Mode"), QStringLiteral("hover")}});
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("Flag")));
    EXPECT_EQ(defaults.integerValue(QStringLiteral("Count")), 8);
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("Ratio")), 2.0);
    EXPECT_EQ(defaults.stringValue(QStringLiteral("Mode")), QStringLiteral("hover"));
    // contains() looks at stored values only. A key with nothing but a registered default reads as
    // true through boolValue() and still counts as absent.
    EXPECT_FALSE(defaults.contains(QStringLiteral("Flag")));

    // A stored value wins; removing it brings the default back.
    defaults.set(QStringLiteral("Flag"), false);
    EXPECT_FALSE(defaults.boolValue(QStringLiteral("Flag")));
    defaults.remove(QStringLiteral("Flag"));
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("Flag")));

    // Unknown keys: invalid object and the readers' fallbacks.
    EXPECT_FALSE(defaults.object(QStringLiteral("Nope")).isValid());
    EXPECT_FALSE(defaults.boolValue(QStringLiteral("Nope")));
    EXPECT_EQ(defaults.integerValue(QStringLiteral("Nope")), 0);
    EXPECT_FALSE(defaults.stringValue(QStringLiteral("Nope")).has_value());
}

TEST_F(DefaultsTest, RegisteredDefaultsAreNeverWrittenToTheFile)
{
    {
        Defaults defaults(file(), &scheduler);
        defaults.registerDefaults({{QStringLiteral("Registered"), true}});
        defaults.set(QStringLiteral("Stored"), 1);
        ASSERT_TRUE(defaults.sync().ok());
    }
    // The file is parsed directly, not through another Defaults, so that the check sees exactly
    // which keys were written.
    const QJsonObject onDisk = QJsonDocument::fromJson(readFile()).object();
    EXPECT_TRUE(onDisk.contains(QStringLiteral("Stored")));
    EXPECT_FALSE(onDisk.contains(QStringLiteral("Registered")));
}

// One stored value and the answer expected from each reader. The first three results are values,
// because those readers always return something; the four flags say whether the value counts as
// that type at all.
struct ReaderCase {
    const char* label;
    QVariant stored;
    bool asBool;
    qint64 asInteger;
    double asDouble;
    bool isString;
    bool isData;
    bool isArray;
    bool isDictionary;
};

TEST_F(DefaultsTest, WronglyTypedValuesReadAsTheReadersFallback)
{
    // Numbers convert between the numeric readers, but text is never parsed: "YES" is not true and
    // "12" is not 12. Doubles are cut towards zero, so 2.75 reads as 2 and -2.75 as -2. 1e30 lies
    // far beyond the qint64 limit of about 9.2e18 and reads as the integer 0, not as the nearest
    // limit, while it still counts as true.
    const std::vector<ReaderCase> cases = {
        {"bool true", true, true, 1, 1.0, false, false, false, false},
        {"int 5", qint64(5), true, 5, 5.0, false, false, false, false},
        {"int 0", qint64(0), false, 0, 0.0, false, false, false, false},
        {"double 2.75", 2.75, true, 2, 2.75, false, false, false, false},
        {"double -2.75", -2.75, true, -2, -2.75, false, false, false, false},
        {"double too large", 1e30, true, 0, 1e30, false, false, false, false},
        {"string YES", QStringLiteral("YES"), false, 0, 0.0, true, false, false, false},
        {"string 12", QStringLiteral("12"), false, 0, 0.0, true, false, false, false},
        {"bytes", QByteArray("ab"), false, 0, 0.0, false, true, false, false},
        {"list", QVariantList{1}, false, 0, 0.0, false, false, true, false},
        {"dictionary", QVariantMap{{QStringLiteral("a"), 1}}, false, 0, 0.0, false, false, false, true},
    };
    Defaults defaults(file(), &scheduler);
    // A registered default must not leak through a wrongly typed stored value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString key = QString::fromLatin1(c.label);
        // The default is a string so that a leak is visible. For the stored integer 5,
        // stringValue() would return "registered" where the case expects no value.
        defaults.registerDefaults({{key, QStringLiteral("registered")}});
        defaults.set(key, c.stored);
        EXPECT_EQ(defaults.boolValue(key), c.asBool);
        EXPECT_EQ(defaults.integerValue(key), c.asInteger);
        EXPECT_EQ(defaults.doubleValue(key), c.asDouble);
        EXPECT_EQ(defaults.stringValue(key).has_value(), c.isString);
        EXPECT_EQ(defaults.dataValue(key).has_value(), c.isData);
        EXPECT_EQ(defaults.object(key).typeId() == QMetaType::QVariantList, c.isArray);
        EXPECT_EQ(defaults.dictionaryValue(key).has_value(), c.isDictionary);
    }
}

TEST_F(DefaultsTest, WritesAreCoalescedIntoOneTaskAndSyncFlushes)
{
    Defaults defaults(file(), &scheduler);
    defaults.set(QStringLiteral("a"), 1);
    defaults.set(QStringLiteral("b"), 2);
    EXPECT_FALSE(QFile::exists(file())) << "written before the task ran";
    // The second set() joined the task the first one had scheduled; a task for each change would
    // give 2 here.
    EXPECT_EQ(scheduler.pendingCount(), 1);
    EXPECT_EQ(scheduler.runPending(), 1);
    // Running the task is not enough, since the file is written on another thread. Reading before
    // this wait could find no file or an older one.
    defaults.waitForBackgroundWrite();
    const QJsonObject onDisk = QJsonDocument::fromJson(readFile()).object();
    EXPECT_EQ(onDisk.value(QStringLiteral("a")).toInt(), 1);
    EXPECT_EQ(onDisk.value(QStringLiteral("b")).toInt(), 2);

    defaults.set(QStringLiteral("c"), 3);
    ASSERT_TRUE(defaults.sync().ok());
    EXPECT_EQ(scheduler.pendingCount(), 0) << "sync() leaves no write behind";
    EXPECT_TRUE(QJsonDocument::fromJson(readFile()).object().contains(QStringLiteral("c")));
}

// A setting written again as it stands (a viewport saved after each edit)
// costs no file write; another value, or the same number as another type,
// does. Each still tells its observers.
TEST_F(DefaultsTest, SettingAValueAsItStandsWritesNoFile)
{
    // first is saved to disk, then again is set over it; written says whether that second set()
    // must schedule a write.
    struct Case {
        const char* what;
        QVariant first;
        QVariant again;
        bool written;
    };
    const QVariantMap offset{{QStringLiteral("width"), 20.0}, {QStringLiteral("height"), -4.5}};
    const std::vector<Case> cases{
        {"the same number", 3, 3, false},
        {"the same fraction", 0.25, 0.25, false},
        {"the same text", QStringLiteral("Medium"), QStringLiteral("Medium"), false},
        {"the same dictionary", offset, offset, false},
        {"the same list", QVariantList{1, QStringLiteral("x")}, QVariantList{1, QStringLiteral("x")}, false},
        {"another number", 3, 4, true},
        {"a whole number as a fraction", 1, 1.0, true},
        {"another dictionary", offset, QVariantMap{{QStringLiteral("width"), 21.0}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case uses the same key, so the file of the case before has to go. Otherwise the new
        // store would start with that case's value already loaded.
        QFile::remove(file());
        Defaults defaults(file(), &scheduler);
        defaults.set(QStringLiteral("key"), c.first);
        ASSERT_TRUE(defaults.sync().ok());
        int told = 0;
        // Connected after the first set(), so told counts the second one alone. It must be 1 even
        // where no write follows.
        QObject::connect(&defaults, &Defaults::valueChanged, [&told](const QString&) { ++told; });
        defaults.set(QStringLiteral("key"), c.again);
        EXPECT_EQ(told, 1);
        EXPECT_EQ(defaults.hasPendingWrite(), c.written);
        EXPECT_EQ(scheduler.pendingCount(), c.written ? 1 : 0);
        // For the unchanged cases there is nothing to run and this does nothing. The reread below
        // must agree with memory either way, which shows that the skipped write was not needed.
        scheduler.runPending();
        defaults.waitForBackgroundWrite();
        Defaults reread(file(), &scheduler);
        EXPECT_EQ(reread.object(QStringLiteral("key")), defaults.object(QStringLiteral("key")));
        // The type is compared as well because variants holding 1 and 1.0 can compare equal. In
        // that case the double has to replace the integer on disk.
        EXPECT_EQ(reread.object(QStringLiteral("key")).typeId(), defaults.object(QStringLiteral("key")).typeId());
    }
}

TEST_F(DefaultsTest, DestructionFlushesPendingWrites)
{
    {
        Defaults defaults(file(), &scheduler);
        defaults.set(QStringLiteral("late"), QStringLiteral("kept"));
    }
    // The destructor must also withdraw its task. One left behind would run later against a store
    // that no longer exists.
    EXPECT_EQ(scheduler.pendingCount(), 0);
    Defaults reread(file(), &scheduler);
    EXPECT_EQ(reread.stringValue(QStringLiteral("late")), QStringLiteral("kept"));
}

TEST_F(DefaultsTest, TheFileIsPrivateToTheUser)
{
    Defaults defaults(file(), &scheduler);
    defaults.set(QStringLiteral("a"), 1);
    ASSERT_TRUE(defaults.sync().ok());
    const QFileDevice::Permissions perms = QFile(file()).permissions();
    // The bitwise test is false only if all of these flags are clear. Files created under a common
    // umask are readable by everyone, so passing depends on the store narrowing the permissions
    // itself.
    EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther));
}

// A one-way door between threads: once open, it stays open.
class Gate {
public:
    // The flag changes under the mutex, so a waiter cannot check it, find it closed and then miss
    // the notification before going to sleep.
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void waitOpen()
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers both spurious wake-ups and a gate opened before the wait began; in
        // the second case the call returns at once.
        m_changed.wait(lock, [this] { return m_open; });
    }
    bool isOpen()
    {
        std::lock_guard lock(m_mutex);
        return m_open;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

TEST_F(DefaultsTest, ScheduledWritesHappenOffTheOwningThread)
{
    Defaults defaults(file(), &scheduler);
    std::mutex mutex;
    QList<QThread*> writers;
    // The hook also reports steps in which the store is merely waiting for a write. Those are
    // skipped so that writers holds one entry for each actual write. The list is guarded because
    // the hook runs on the writer's thread.
    defaults.setWriteHookForTesting([&](Defaults::WriteStep step) {
        if (step.waiting)
            return;
        std::lock_guard lock(mutex);
        writers.append(QThread::currentThread());
    });
    defaults.set(QStringLiteral("a"), 1);
    scheduler.runPending();
    defaults.waitForBackgroundWrite();
    EXPECT_FALSE(defaults.hasPendingWrite());
    EXPECT_EQ(Defaults(file(), &scheduler).integerValue(QStringLiteral("a")), 1);
    std::lock_guard lock(mutex);
    ASSERT_EQ(writers.size(), 1);
    EXPECT_NE(writers.first(), QThread::currentThread());
}

// Snapshots overtaken before the writer reached them may be skipped, but
// the last one always lands, and nothing older lands after it.
TEST_F(DefaultsTest, ManyQuickChangesEndWithTheLastValuesOnDisk)
{
    Defaults defaults(file(), &scheduler);
    // The first write is held until every change is made, so that later
    // snapshots meet one in flight.
    Gate entered;
    Gate release;
    std::atomic<int> writes{0};
    // The waiting test comes first, so waiting steps do not raise the count. The first real write
    // announces itself through entered and then blocks on release; later writes are counted and
    // pass straight through.
    defaults.setWriteHookForTesting([&](Defaults::WriteStep step) {
        if (step.waiting || writes++ != 0)
            return;
        entered.open();
        release.waitOpen();
    });
    // In rounds divisible by 3 the task is left pending, so changes from two rounds share one
    // snapshot: round 3 is picked up by the run in round 4. Other rounds hand over a snapshot of
    // their own while the first write is still held.
    for (int i = 1; i <= 200; ++i) {
        defaults.set(QStringLiteral("counter"), i);
        defaults.set(QStringLiteral("key %1").arg(i % 7), QStringLiteral("value %1").arg(i));
        if (i % 3 != 0)
            scheduler.runPending();
        // Without this wait the writer might not have started before later rounds replaced the
        // first snapshot, and the held write would not be the one from round 1.
        if (i == 1)
            entered.waitOpen();
    }
    // Picks up anything still scheduled before the writer is let go, so the newest snapshot is
    // already queued when the first write finishes. The order of these two calls is what makes the
    // count below predictable.
    scheduler.runPending();
    release.open();
    defaults.waitForBackgroundWrite();
    // One write is the held one with counter 1, the other is the final state with counter 200 and,
    // since 200 % 7 is 4, "key 4" set to "value 200".
    EXPECT_EQ(writes, 2) << "the snapshots between the first and the last were not skipped";
    EXPECT_FALSE(defaults.hasPendingWrite());
    const Defaults reread(file(), &scheduler);
    EXPECT_EQ(reread.storedValues(), defaults.storedValues());
    EXPECT_EQ(reread.integerValue(QStringLiteral("counter")), 200);
    EXPECT_TRUE(logLines.isEmpty()) << logLines.join('\n').toStdString();
}

// The writer thread is held inside a write while the owning thread asks for
// the file: that returns only once the file holds the current values, and
// the held (older) snapshot never lands over them.
TEST_F(DefaultsTest, AWriteInFlightIsWaitedForBySyncAndDestruction)
{
    struct Case {
        const char* what;
        bool changeAfterSnapshot;
        bool destroyInsteadOfSync;
    };
    const std::vector<Case> cases{
        {"sync, nothing newer", false, false},
        {"sync, a newer change", true, false},
        {"destruction, a newer change", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(file());
        // The gates and the flag are declared before the store because the hook refers to them and
        // is also called while the store is being destroyed.
        Gate entered;
        Gate release;
        std::atomic<bool> waited{false};
        auto defaults = std::make_unique<Defaults>(file(), &scheduler);
        // Three kinds of step are told apart. A waiting step means the owning thread found the
        // write in flight; it records that and opens release, without which the two threads would
        // wait for each other for good. The first write on the writer thread is held, and since
        // entered never closes again, no later write takes that branch.
        defaults->setWriteHookForTesting([&](Defaults::WriteStep step) {
            if (step.waiting) {
                waited = true;
                release.open();
            } else if (step.onWriterThread && !entered.isOpen()) {
                entered.open();
                release.waitOpen();
            } else {
                // A write that did not wait for the held one lets it go,
                // so that it lands afterwards and the check below sees it.
                release.open();
            }
        });
        defaults->set(QStringLiteral("value"), QStringLiteral("first"));
        scheduler.runPending();
        // Makes sure the writer already holds the snapshot with "first". The change to "second" is
        // then certain to be newer than the write in flight.
        entered.waitOpen();
        if (c.changeAfterSnapshot)
            defaults->set(QStringLiteral("value"), QStringLiteral("second"));
        const QString expected = c.changeAfterSnapshot ? QStringLiteral("second") : QStringLiteral("first");
        if (c.destroyInsteadOfSync) {
            defaults.reset();
        } else {
            ASSERT_TRUE(defaults->sync().ok());
            EXPECT_EQ(Defaults(file(), &scheduler).stringValue(QStringLiteral("value")), expected);
            // Lets any write still under way finish before the last check, so that an older
            // snapshot landing after sync() returned would be caught.
            defaults->waitForBackgroundWrite();
        }
        // A correct file alone could be down to lucky timing. This shows that the store really
        // went through its waiting step.
        EXPECT_TRUE(waited);
        EXPECT_EQ(Defaults(file(), &scheduler).stringValue(QStringLiteral("value")), expected);
    }
}

struct DamagedCase {
    const char* label;
    QByteArray content;
};

TEST_F(DefaultsTest, ADamagedFileIsReportedKeptAsideAndDefaultsAreRead)
{
    // The first three contents are not a JSON object at all. The other three are valid JSON with
    // an entry the store cannot read, and a single such entry makes the whole file count as
    // damaged. The garbage bytes need an explicit length because they begin with a zero byte.
    const std::vector<DamagedCase> cases = {
        {"truncated", QByteArray("{\"HideFromDock\": tr")},
        {"not an object", QByteArray("[1, 2, 3]")},
        {"binary garbage", QByteArray("\x00\x01\x02\xff", 4)},
        {"malformed tag", QByteArray("{\"k\": {\"$type\": \"data\", \"value\": \"!!not base64!!\"}}")},
        {"unknown tag", QByteArray("{\"k\": {\"$type\": \"frobnicated\", \"value\": 1}}")},
        {"null value", QByteArray("{\"k\": null}")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears the whole folder, not just the settings file. Copies set aside by earlier cases
        // would otherwise be counted in aside.
        QDir(path(QStringLiteral("config"))).removeRecursively();
        logLines.clear();
        writeFile(c.content);

        Defaults defaults(file(), &scheduler);
        defaults.registerDefaults({{QStringLiteral("HideFromDock"), false}});
        EXPECT_FALSE(defaults.boolValue(QStringLiteral("HideFromDock")));
        EXPECT_TRUE(defaults.storedValues().isEmpty());

        // Exactly two messages are expected for each damaged file, but only the wording of the
        // first is checked.
        ASSERT_EQ(logLines.size(), 2) << logLines.join('\n').toStdString();
        EXPECT_TRUE(logLines.at(0).startsWith(QStringLiteral("Failed to read settings: ")))
            << logLines.at(0).toStdString();

        // The damaged bytes are kept beside, untouched, and the next save
        // does not overwrite them.
        EXPECT_FALSE(QFile::exists(file()));
        const QStringList aside = QDir(QFileInfo(file()).absolutePath())
                                      .entryList({QStringLiteral("settings.json.damaged-*")}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        QFile kept(QFileInfo(file()).absolutePath() + QLatin1Char('/') + aside.first());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.content);

        defaults.set(QStringLiteral("HideFromDock"), true);
        ASSERT_TRUE(defaults.sync().ok());
        // The damaged file was moved away, so the save creates a new one. Reading true from it
        // shows that the store is fully usable after the damage.
        EXPECT_TRUE(Defaults(file(), &scheduler).boolValue(QStringLiteral("HideFromDock")));
    }
}

TEST_F(DefaultsTest, AFailedWriteIsReportedAndTheValuesStayInMemory)
{
    Defaults defaults(blockedFile(), &scheduler);
    defaults.set(QStringLiteral("kept"), 7);
    const Result<void> written = defaults.sync();
    EXPECT_FALSE(written.ok());
    EXPECT_EQ(defaults.integerValue(QStringLiteral("kept")), 7);
    ASSERT_FALSE(logLines.isEmpty());
    EXPECT_TRUE(logLines.last().startsWith(QStringLiteral("Failed to write settings: ")));

    // Once the way is clear, the next sync writes what was kept.
    unblock();
    // No set() comes between the failure and this call, so it can succeed in writing the value
    // only if the failed attempt left the change marked as unsaved.
    ASSERT_TRUE(defaults.sync().ok());
    // The path is taken from the store because calling blockedFile() again would try to put the
    // blocking file back.
    EXPECT_EQ(Defaults(defaults.filePath(), &scheduler).integerValue(QStringLiteral("kept")), 7);
}

TEST_F(DefaultsTest, AFailedBackgroundWriteIsLoggedAndSyncReportsIt)
{
    Defaults defaults(blockedFile(), &scheduler);
    defaults.set(QStringLiteral("kept"), 7);
    scheduler.runPending();
    defaults.waitForBackgroundWrite();
    // The log list has no lock of its own, so it is read only after the background write has
    // ended. That one attempt must produce exactly one message.
    ASSERT_EQ(logLines.size(), 1);
    EXPECT_TRUE(logLines.first().startsWith(QStringLiteral("Failed to write settings: "))) << logLines.first().toStdString();
    // The values the writer could not keep are not taken for written.
    EXPECT_FALSE(defaults.sync().ok());

    unblock();
    ASSERT_TRUE(defaults.sync().ok());
    EXPECT_EQ(Defaults(defaults.filePath(), &scheduler).integerValue(QStringLiteral("kept")), 7);
}

TEST_F(DefaultsTest, UnsupportedTypesAreRefusedAndChangeNothing)
{
    Defaults defaults(file(), &scheduler);
    defaults.set(QStringLiteral("k"), QStringLiteral("before"));
    int changes = 0;
    QObject::connect(&defaults, &Defaults::valueChanged, [&changes] { ++changes; });
    defaults.set(QStringLiteral("k"), QUrl(QStringLiteral("file:///tmp")));
    // A list is refused as a whole when one element has an unsupported type. Each of the two
    // refusals logs one line, which gives the 2 expected below.
    defaults.set(QStringLiteral("k"), QVariantList{QUrl(QStringLiteral("file:///tmp"))});
    EXPECT_EQ(defaults.stringValue(QStringLiteral("k")), QStringLiteral("before"));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(logLines.size(), 2);
}

TEST_F(DefaultsTest, ValueChangedFiresForSetRemoveAndRemoveAll)
{
    Defaults defaults(file(), &scheduler);
    QStringList keys;
    QObject::connect(&defaults, &Defaults::valueChanged, [&keys](const QString& key) { keys.append(key); });
    defaults.set(QStringLiteral("a"), 1);
    defaults.set(QStringLiteral("b"), 2);
    defaults.remove(QStringLiteral("a"));
    defaults.remove(QStringLiteral("never-set")); // nothing to remove: no signal
    defaults.set(QStringLiteral("c"), QVariant()); // an invalid value removes, nothing there
    defaults.removeAll();
    // The first two entries come from set() and the third from remove("a"). removeAll() then
    // reports only what is still stored, so "b" appears again and "a" does not.
    EXPECT_EQ(keys, (QStringList{"a", "b", "a", "b"}));
    EXPECT_TRUE(defaults.storedValues().isEmpty());
}

TEST_F(DefaultsTest, RemoveAllKeepsTheRegisteredTable)
{
    Defaults defaults(file(), &scheduler);
    defaults.registerDefaults({{QStringLiteral("Gap"), 4.0}});
    defaults.set(QStringLiteral("Gap"), 9.0);
    // Only stored values go. 9.0 disappears and the registered 4.0 shows through again, while the
    // file ends up with no keys.
    defaults.removeAll();
    ASSERT_TRUE(defaults.sync().ok());
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("Gap")), 4.0);
    EXPECT_TRUE(QJsonDocument::fromJson(readFile()).object().isEmpty());
}

TEST_F(DefaultsTest, NormalisesCommonQtTypes)
{
    Defaults defaults(file(), &scheduler);
    defaults.set(QStringLiteral("int"), int(3));
    defaults.set(QStringLiteral("uint"), uint(4));
    defaults.set(QStringLiteral("float"), 1.5f);
    defaults.set(QStringLiteral("strings"), QStringList{"a", "b"});
    defaults.set(QStringLiteral("hash"), QVariantHash{{QStringLiteral("x"), 1}});
    // These checks run before any save, so the conversion is done by set() itself and not by the
    // trip through the file.
    EXPECT_EQ(defaults.object(QStringLiteral("int")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(defaults.object(QStringLiteral("uint")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(defaults.object(QStringLiteral("float")).typeId(), QMetaType::Double);
    EXPECT_EQ(defaults.object(QStringLiteral("strings")).typeId(), QMetaType::QVariantList);
    EXPECT_EQ(defaults.object(QStringLiteral("strings")).toList(), (QVariantList{"a", "b"}));
    EXPECT_EQ(defaults.dictionaryValue(QStringLiteral("hash"))->value(QStringLiteral("x")).toLongLong(), 1);
    // An unsigned value beyond the signed range cannot be kept faithfully.
    defaults.set(QStringLiteral("huge"), std::numeric_limits<quint64>::max());
    EXPECT_FALSE(defaults.contains(QStringLiteral("huge")));
}

TEST_F(DefaultsTest, StandardCanBeReplacedByATestStore)
{
    Defaults mine(file(), &scheduler);
    // The store is installed by pointer and stays owned by the test, here on the stack. Passing
    // nullptr takes it out again.
    Defaults::setStandard(&mine);
    EXPECT_EQ(&Defaults::standard(), &mine);
    Defaults::setStandard(nullptr);
    EXPECT_NE(&Defaults::standard(), &mine);
}

TEST_F(DefaultsTest, DestroyingTheInstalledStandardUninstallsIt)
{
    {
        // No setStandard(nullptr) follows in this test: the destructor has to notice that it is
        // the installed store and withdraw itself.
        Defaults mine(file(), &scheduler);
        Defaults::setStandard(&mine);
    }
    // Reaching a destroyed store would crash; the application's store is back instead.
    EXPECT_NE(Defaults::standard().filePath(), file());
}

} // namespace
