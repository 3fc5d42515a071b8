#pragma once

#include <QString>

// Named moments of a board save, open or new board at which a crash must leave the
// board whole. With the environment variable QUORVANE_HOLD_AT naming one of
// them, the thread that reaches it logs "Holding at <name>" and waits there
// for good, so that a journey can kill the process at exactly that moment.
// Unset, as it always is outside the journeys, reaching one does nothing.
namespace quorvane::CrashPoint {

void reach(const QString& name);

} // namespace quorvane::CrashPoint
