#pragma once

#include <functional>

class QObject;

namespace quorvane {

// Readies Qt's media backend before the first video plays. The first player
// of a process otherwise holds the main thread while GStreamer starts: it
// reads its plugin registry (about 0.2 s) or, with no registry cached yet,
// scans every plugin (seconds). GStreamer's own start is thread-safe and
// runs once, so it runs on a worker; then, back on the main thread where
// Qt's media objects live, one player is made and dropped so that Qt's
// backend is built before anyone clicks play. Asked for again, it does
// nothing.
namespace MediaBackendWarmUp {

void start();
// Whether start() was asked for in this process.
bool started();
// Whether the backend is built (the made-and-dropped player is gone).
bool ready();
// Runs `then` on the main thread once the backend is built: at a later turn
// of the event loop, never inside this call; starts the warm-up when nobody
// has. Dropped when `context` is gone by then.
void whenReady(QObject* context, std::function<void()> then);

} // namespace MediaBackendWarmUp

} // namespace quorvane
