#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

namespace quorvane {

// One posted notification. `sender` identifies who posted (observers may
// filter on it); `object` carries a value payload such as a card identifier,
// a list of identifiers or a file location; `userInfo` holds named entries.
struct Notification {
    QString name;
    const void* sender = nullptr;
    QVariantMap userInfo;
    QVariant object;
};

using ObserverToken = quint64; // 0 is never a valid token

// Named notifications delivered synchronously, on the main thread, before
// post() returns. Observers may add or remove observers (themselves included)
// from inside a callback: an observer removed during a post is not called
// afterwards, and one added during a post first hears the next post.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& shared();

    // sender nullptr: posts from any sender.
    ObserverToken addObserver(const QString& name, const void* sender, Handler handler);
    void removeObserver(ObserverToken token);

    void post(const QString& name, const void* sender = nullptr, const QVariantMap& userInfo = {});
    // Posts with a value payload in `object`.
    void postObject(const QString& name, const QVariant& object, const void* sender = nullptr,
                    const QVariantMap& userInfo = {});
    void post(const Notification& notification);

    int observerCount(const QString& name) const;

private:
    struct Observer {
        ObserverToken token = 0;
        QString name;
        const void* sender = nullptr;
        std::shared_ptr<Handler> handler;
    };

    std::vector<Observer> m_observers;
    ObserverToken m_nextToken = 1;
};

// Owns one observer registration and removes it on destruction.
class ObserverRegistration {
public:
    ObserverRegistration() = default;
    ObserverRegistration(NotificationCenter& center, const QString& name, const void* sender,
                         NotificationCenter::Handler handler);
    ~ObserverRegistration();
    ObserverRegistration(ObserverRegistration&& other) noexcept;
    ObserverRegistration& operator=(ObserverRegistration&& other) noexcept;
    ObserverRegistration(const ObserverRegistration&) = delete;
    ObserverRegistration& operator=(const ObserverRegistration&) = delete;

    void reset();
    bool isActive() const { return m_center != nullptr; }
    ObserverToken token() const { return m_token; }

private:
    NotificationCenter* m_center = nullptr;
    ObserverToken m_token = 0;
};

} // namespace quorvane
