/*
 * Plays sounds by name through the real player and checks the result of each call, with the log
 * captured for the whole test. HOME is redirected in SetUp, before the test body creates its
 * player, and put back in TearDown.
 */
#include "platform/Log.h"
#include "platform/system/CanberraSoundPlayer.h"
#include "support/TempDir.h"

#include <QFile>

using namespace quorvane;

// Sounds go to ALSA's null device: a HOME whose .asoundrc makes it the default.
class CanberraSoundPlayerTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        QFile rc(path(QStringLiteral(".asoundrc")));
        ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
        rc.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
        rc.close();
        // Saved before the next line overwrites it.
        m_home = qgetenv("HOME");
        qputenv("HOME", path().toLocal8Bit());
        setLogSink([this](const QString& line) { log << line; });
    }
    void TearDown() override
    {
        // The sink captures the fixture, so it must go before the fixture does.
        setLogSink({});
        qputenv("HOME", m_home);
    }
    QStringList log;

private:
    QByteArray m_home;
};

TEST_F(CanberraSoundPlayerTest, ThemeSoundsPlayAndUnknownNamesFail)
{
    CanberraSoundPlayer player;
    EXPECT_TRUE(player.play(QStringLiteral("message"))) << player.lastResult();
    EXPECT_TRUE(player.play(QStringLiteral("trash-empty"))) << player.lastResult();
    EXPECT_FALSE(player.play(QStringLiteral("no-such-sound-here")));
    // beep() returns nothing to check; the empty log stands in for that.
    player.beep();
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
}
