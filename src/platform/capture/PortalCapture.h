#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

namespace quorvane {

// Screen capture and colour picking through the desktop portal, for
// sessions where other programs' pixels cannot be read directly (XWayland).
// The portal asks the user itself and answers later on the main thread.
class PortalCapture : public QObject {
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString screenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
    static inline const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

    enum class Outcome { done, cancelled, failed };

    struct Screenshot {
        Outcome outcome = Outcome::failed;
        QImage image;
        QString error;
    };
    struct PickedColor {
        Outcome outcome = Outcome::failed;
        QColor color;
        QString error;
    };

    explicit PortalCapture(QObject* parent = nullptr);

    // Whether a portal answers on the session bus at all.
    static bool isAvailable();
    // Whether the portal offers screenshots (its Screenshot interface has a
    // version). Starts the portal when the bus can; waits at most a moment.
    static bool hasScreenshot();

    // One request each; the answer comes once, on this object's thread.
    // Interactive: the desktop lets the user choose what to take.
    void takeScreenshot(std::function<void(const Screenshot&)> done, bool interactive = false);
    void pickColor(std::function<void(const PickedColor&)> done);
    // Requests the portal has not answered yet.
    int pendingRequests() const { return m_pending; }

private:
    // Calls `method` and routes the request's Response to `onResponse`.
    void request(const QString& method, const QVariantMap& extraOptions,
                 std::function<void(uint, const QVariantMap&)> onResponse,
                 std::function<void(const QString&)> onError);

    quint64 m_nextToken = 1;
    int m_pending = 0;
};

} // namespace quorvane
