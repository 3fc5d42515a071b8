/*
 * Parks the calling thread forever when the given name equals the one chosen in the environment.
 */
#include "platform/archive/CrashPoint.h"

#include "platform/Log.h"

#include <QThread>

namespace quorvane::CrashPoint {

void reach(const QString& name)
{
    // Read once, on the first call; later changes to the variable have no effect.
    static const QString held = qEnvironmentVariable("QUORVANE_HOLD_AT");
    if (held.isEmpty() || held != name)
        return;
    logInfo(QStringLiteral("Holding at %1").arg(name));
    for (;;)
        QThread::sleep(60);
}

} // namespace quorvane::CrashPoint
