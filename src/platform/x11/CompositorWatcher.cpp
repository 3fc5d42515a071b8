/*
 * Reports changes of the owner of a display's compositor selection and keeps a list of the
 * watchers that work. A SelectionOwnerWatch does the watching, and its ownerChanged is passed on
 * as compositorChanged. The constructor adds a watcher to the list and the destructor removes it,
 * so watching() finds only live ones.
 */
#include "platform/x11/CompositorWatcher.h"

#include <algorithm>
#include <vector>

namespace quorvane {

namespace {

// Resolved before storing and before comparing, so an empty name and the value of $DISPLAY find
// the same watcher.
QByteArray displayName(const QByteArray& display)
{
    return display.isEmpty() ? qgetenv("DISPLAY") : display;
}

// The working watchers, oldest first; touched on the main thread only.
std::vector<const CompositorWatcher*>& liveWatchers()
{
    static std::vector<const CompositorWatcher*> watchers;
    return watchers;
}

} // namespace

CompositorWatcher::CompositorWatcher(const QByteArray& display, QObject* parent)
    : QObject(parent),
      m_display(displayName(display)),
      m_watch(new SelectionOwnerWatch(display, "_NET_WM_CM_S", QStringLiteral("watch for a compositor"), this))
{
    // An unavailable watch stays out of the list, so watching() cannot return it.
    if (!m_watch->isAvailable())
        return;
    connect(m_watch, &SelectionOwnerWatch::ownerChanged, this, &CompositorWatcher::compositorChanged);
    liveWatchers().push_back(this);
}

CompositorWatcher::~CompositorWatcher()
{
    auto& watchers = liveWatchers();
    watchers.erase(std::remove(watchers.begin(), watchers.end(), this), watchers.end());
}

const CompositorWatcher* CompositorWatcher::watching(const QByteArray& display)
{
    const QByteArray name = displayName(display);
    const auto& watchers = liveWatchers();
    const auto it = std::find_if(watchers.rbegin(), watchers.rend(),
                                 [&name](const CompositorWatcher* watcher) { return watcher->m_display == name; });
    return it == watchers.rend() ? nullptr : *it;
}

} // namespace quorvane
