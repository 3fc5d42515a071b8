/*
 * Keeps observers in a list under growing tokens and calls those that match a posted name and
 * sender. The posting methods all end in post(const Notification&), which gathers the matching
 * tokens and then looks each one up again just before its call. ObserverRegistration ties one
 * token to an object's lifetime; it holds a plain pointer, so the center must outlive it. The list
 * has no lock of its own.
 */
#include "platform/notifications/NotificationCenter.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace quorvane {

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::shared()
{
    static NotificationCenter center;
    return center;
}

ObserverToken NotificationCenter::addObserver(const QString& name, const void* sender, Handler handler)
{
    Observer observer;
    // Counting starts at 1 and no token is handed out again on removal, so an old token cannot hit
    // a newer observer.
    observer.token = m_nextToken++;
    observer.name = name;
    observer.sender = sender;
    observer.handler = std::make_shared<Handler>(std::move(handler));
    m_observers.push_back(std::move(observer));
    return m_observers.back().token;
}

// An unknown or already removed token does nothing.
void NotificationCenter::removeObserver(ObserverToken token)
{
    auto it = std::find_if(m_observers.begin(), m_observers.end(),
                           [token](const Observer& o) { return o.token == token; });
    if (it != m_observers.end())
        m_observers.erase(it);
}

void NotificationCenter::post(const QString& name, const void* sender, const QVariantMap& userInfo)
{
    post(Notification{name, sender, userInfo, {}});
}

void NotificationCenter::postObject(const QString& name, const QVariant& object, const void* sender,
                                    const QVariantMap& userInfo)
{
    post(Notification{name, sender, userInfo, object});
}

void NotificationCenter::post(const Notification& notification)
{
    // Without an application object there is no main thread to compare with, so the check is
    // skipped.
    if (QCoreApplication* app = QCoreApplication::instance())
        QV_CHECK(QThread::currentThread() == app->thread());

    // Collect the matching observers first: callbacks may add or remove
    // observers. Tokens grow, so observers added during this post are not
    // called by it; removed ones are skipped by the lookup below.
    std::vector<ObserverToken> targets;
    // Targets keep the order of registration. An observer that names a sender does not hear posts
    // whose sender is null.
    for (const Observer& o : m_observers) {
        if (o.name == notification.name && (o.sender == nullptr || o.sender == notification.sender))
            targets.push_back(o.token);
    }
    for (ObserverToken token : targets) {
        // Searched afresh each time, because a callback that adds or removes observers can
        // invalidate iterators into the vector.
        auto it = std::find_if(m_observers.begin(), m_observers.end(),
                               [token](const Observer& o) { return o.token == token; });
        if (it == m_observers.end())
            continue;
        // Keep the handler alive even if it removes itself while running.
        const std::shared_ptr<Handler> handler = it->handler;
        // Calling an empty std::function would throw.
        if (handler && *handler)
            (*handler)(notification);
    }
}

// Counts by name alone, whatever sender the observers filter on.
int NotificationCenter::observerCount(const QString& name) const
{
    return static_cast<int>(std::count_if(m_observers.begin(), m_observers.end(),
                                          [&name](const Observer& o) { return o.name == name; }));
}

ObserverRegistration::ObserverRegistration(NotificationCenter& center, const QString& name,
                                           const void* sender, NotificationCenter::Handler handler)
    : m_center(&center), m_token(center.addObserver(name, sender, std::move(handler)))
{
}

ObserverRegistration::~ObserverRegistration() { reset(); }

// The source is left with no center, so its destructor does not remove the observer that has moved
// here.
ObserverRegistration::ObserverRegistration(ObserverRegistration&& other) noexcept
    : m_center(std::exchange(other.m_center, nullptr)), m_token(std::exchange(other.m_token, 0))
{
}

ObserverRegistration& ObserverRegistration::operator=(ObserverRegistration&& other) noexcept
{
    // On self-assignment, reset() would remove the very observer being kept.
    if (this != &other) {
        // The registration held so far must be removed first, or its observer would stay in the
        // center with no owner.
        reset();
        m_center = std::exchange(other.m_center, nullptr);
        m_token = std::exchange(other.m_token, 0);
    }
    return *this;
}

// Clearing both fields makes a repeated call, or the destructor after it, do nothing.
void ObserverRegistration::reset()
{
    if (m_center)
        m_center->removeObserver(m_token);
    m_center = nullptr;
    m_token = 0;
}

} // namespace quorvane
