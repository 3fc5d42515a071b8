/*
 * Checks against a real X server that relative mouse motion is reported while listening is on and
 * not while it is off. An external tool moves the pointer, the signal's deltas are summed, and the
 * event loop is run until the sum is the wanted one.
 */
#include "platform/capture/X11RawMotion.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

TEST(X11RawMotion, TheMousesOwnMotionArrivesWhileListening)
{
    if (qgetenv("QT_QPA_PLATFORM") != "xcb" || QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "needs the private X display and xdotool";
    X11RawMotion motion;
    QProcess::execute(QStringLiteral("xdotool"), {"mousemove", "400", "300"}); // before listening
    motion.setListening(true);
    ASSERT_TRUE(motion.isListening());
    QPointF total;
    QObject::connect(&motion, &X11RawMotion::moved, [&total](QPointF delta) { total += delta; });
    const auto waitFor = [&total](QPointF wanted) {
        QDeadlineTimer deadline(10000);
        // Motion may arrive in several pieces, so the sum is compared, and a wrong sum ends at the
        // deadline instead of hanging.
        while (total != wanted && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };

    QProcess::execute(QStringLiteral("xdotool"), {"mousemove_relative", "--", "100", "-50"});
    waitFor(QPointF(100, -50));
    EXPECT_EQ(total, QPointF(100, -50));

    // Motion while not listening never arrives: the server delivers in
    // order, so the next motion heard is the later one alone.
    motion.setListening(false);
    QProcess::execute(QStringLiteral("xdotool"), {"mousemove_relative", "10", "10"});
    motion.setListening(true);
    // Were the unheard (10, 10) still delivered after this, the sum would end at (15, 10), not (5,
    // 0).
    total = QPointF();
    QProcess::execute(QStringLiteral("xdotool"), {"mousemove_relative", "5", "0"});
    waitFor(QPointF(5, 0));
    EXPECT_EQ(total, QPointF(5, 0));
}

} // namespace
