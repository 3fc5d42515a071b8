/*
 * Checks how starts of the program agree on one running instance through a lock file and a
 * hand-over in a runtime folder. The first claim() becomes primary, and a later one passes its
 * file list on and reports that it did. The primary answers from the test thread's event loop, so
 * second starts run on a worker thread while waitFor() keeps that loop turning.
 */
#include "app/SingleInstance.h"
#include "support/TempDir.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent>

namespace quorvane::test {
namespace {

class SingleInstanceTest : public TempDirTest {
protected:
    QString runtime() const { return path(QStringLiteral("run/quorvane")); }

    // A second start, on a thread of its own: its hand-over waits for this
    // thread's event loop to answer.
    QFuture<Result<SingleInstance::Role>> startSecond(QStringList files, int timeoutMs = 5000)
    {
        // The folder is worked out here and captured by value, so the worker thread never touches
        // the fixture.
        const QString folder = runtime();
        return QtConcurrent::run([folder, files, timeoutMs] {
            SingleInstance second(folder);
            return second.claim(files, timeoutMs);
        });
    }

    template <typename T>
    static void waitFor(const QFuture<T>& future)
    {
        // Waiting on the future directly would block the loop that has to answer, and the claim
        // would run into its timeout. There is no limit here: the loop ends when claim() returns.
        while (!future.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

TEST_F(SingleInstanceTest, ASecondStartHandsItsFilesToTheFirst)
{
    SingleInstance first(runtime());
    auto claimed = first.claim({});
    ASSERT_TRUE(claimed.ok()) << claimed.errorString().toStdString();
    EXPECT_EQ(claimed.value(), SingleInstance::Role::primary);
    EXPECT_EQ(QFileInfo(runtime()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    QSignalSpy requests(&first, &SingleInstance::activationRequested);

    // A space and a non-ASCII letter in the names show that the list arrives unsplit and
    // undamaged.
    auto second = startSecond({QStringLiteral("/boards/a b.qor"), QStringLiteral("/boards/ü.qor")});
    waitFor(second);
    ASSERT_TRUE(second.result().ok()) << second.result().errorString().toStdString();
    EXPECT_EQ(second.result().value(), SingleInstance::Role::handedOver);
    ASSERT_TRUE(QTest::qWaitFor([&requests] { return requests.count() == 1; }));
    EXPECT_EQ(requests.at(0).at(0).toStringList(),
              (QStringList{QStringLiteral("/boards/a b.qor"), QStringLiteral("/boards/ü.qor")}));

    // A start without files only asks for the window.
    auto third = startSecond({});
    waitFor(third);
    ASSERT_TRUE(QTest::qWaitFor([&requests] { return requests.count() == 2; }));
    EXPECT_TRUE(requests.at(1).at(0).toStringList().isEmpty());
}

TEST_F(SingleInstanceTest, TheLockOfAProcessThatDiedIsTakenOver)
{
    QDir().mkpath(runtime());
    {
        // The inner block closes the file, so its text is on disk before claim() reads it.
        QFile stale(QDir(runtime()).filePath(QStringLiteral("quorvane.lock")));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        // QLockFile's format: pid, application name, host name.
        stale.write("2147483000\nquorvane\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    SingleInstance instance(runtime());
    auto claimed = instance.claim({});
    ASSERT_TRUE(claimed.ok()) << claimed.errorString().toStdString();
    EXPECT_EQ(claimed.value(), SingleInstance::Role::primary);
}

TEST_F(SingleInstanceTest, ARunningInstanceThatNeverAnswersIsAFailure)
{
    // Holds the lock but no longer listens (hung, or stopped in a debugger).
    QDir().mkpath(runtime());
    QLockFile held(QDir(runtime()).filePath(QStringLiteral("quorvane.lock")));
    // The lock belongs to this live process, so it is not stale and cannot be taken over.
    ASSERT_TRUE(held.tryLock(0));

    // Nobody will answer, so 300 ms replaces the usual 5000 to keep the test short.
    auto second = startSecond({}, 300);
    waitFor(second);
    EXPECT_FALSE(second.result().ok());
}

} // namespace
} // namespace quorvane::test
