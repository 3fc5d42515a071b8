/*
 * Passes the selection watch's ownerChanged straight on as hostChanged; the watch is a child and
 * dies with this object.
 */
#include "platform/x11/TrayHostWatcher.h"

namespace quorvane {

TrayHostWatcher::TrayHostWatcher(const QByteArray& display, QObject* parent)
    : TrayHost(parent),
      m_watch(new SelectionOwnerWatch(display, "_NET_SYSTEM_TRAY_S", QStringLiteral("watch for a tray host"), this))
{
    connect(m_watch, &SelectionOwnerWatch::ownerChanged, this, &TrayHost::hostChanged);
}

} // namespace quorvane
