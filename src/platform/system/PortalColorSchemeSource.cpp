/*
 * Reads the desktop's colour scheme from the settings portal over D-Bus and passes on its changes.
 * A request sends one asynchronous call and answers through schemeRead, while watching keeps a
 * receiver object whose slot leads to schemeChanged. Both paths put the value through
 * unwrapSchemeValue and schemeForValue, so a reply and a notice are judged alike. Both also check
 * sessionBusReachable before they touch QtDBus.
 */
#include "platform/system/PortalColorSchemeSource.h"

#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>

namespace quorvane {

namespace {

const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// The D-Bus side of a subscription: QtDBus delivers signals to a slot.
class SettingChangedReceiver : public QObject {
    Q_OBJECT
public:
    explicit SettingChangedReceiver(std::function<void(ColorScheme)> onChange, QObject* parent)
        : QObject(parent), m_onChange(std::move(onChange))
    {
        // QtDBus looks the slot's argument types up by name: unregistered,
        // the subscription is refused.
        qRegisterMetaType<QDBusVariant>();
    }

    // Connecting and disconnecting must name the same service, path, interface, signal and slot,
    // or the disconnect finds nothing to undo.
    bool subscribe(bool on)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        const char* slot = SLOT(onSettingChanged(QString, QString, QDBusVariant));
        const QString signal = QStringLiteral("SettingChanged");
        return on ? bus.connect(PortalColorSchemeSource::service, PortalColorSchemeSource::path,
                                PortalColorSchemeSource::interface, signal, this, slot)
                  : bus.disconnect(PortalColorSchemeSource::service, PortalColorSchemeSource::path,
                                   PortalColorSchemeSource::interface, signal, this, slot);
    }

public slots:
    void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value)
    {
        // The portal sends this signal for its other settings too, so both the namespace and the
        // key have to match.
        if (nameSpace == kNamespace && key == kKey)
            m_onChange(PortalColorSchemeSource::schemeForValue(
                PortalColorSchemeSource::unwrapSchemeValue(QVariant::fromValue(value))));
    }

private:
    std::function<void(ColorScheme)> m_onChange;
};

} // namespace

PortalColorSchemeSource::PortalColorSchemeSource(QObject* parent) : ColorSchemeSource(parent)
{
}

PortalColorSchemeSource::~PortalColorSchemeSource()
{
    // The receiver is a child and would be deleted later anyway; dropping it here ends the notices
    // while this object is still whole.
    setWatching(false);
}

std::optional<uint> PortalColorSchemeSource::unwrapSchemeValue(const QVariant& value)
{
    QVariant v = value;
    // Takes off at most two layers. A number in two variants comes out as the number; in three, a
    // variant is left over and the switch below gives none.
    for (int layer = 0; layer < 2 && v.userType() == qMetaTypeId<QDBusVariant>(); ++layer)
        v = qvariant_cast<QDBusVariant>(v).variant();
    switch (v.typeId()) {
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::UChar:
    case QMetaType::ULongLong:
    case QMetaType::LongLong:
        // Keeps the cast from wrapping: an Int of -1 gives none rather than 4294967295.
        if (v.toLongLong() < 0 || v.toLongLong() > 0xFFFFFFFFLL)
            return std::nullopt;
        return static_cast<uint>(v.toLongLong());
    default:
        return std::nullopt;
    }
}

ColorScheme PortalColorSchemeSource::schemeForValue(std::optional<uint> value)
{
    // An empty optional never equals 1, so a missing or unreadable value falls to light.
    return value == 1u ? ColorScheme::dark : ColorScheme::light;
}

bool PortalColorSchemeSource::sessionBusReachable(const QByteArray& address, const QString& runtimeFolder)
{
    // An address is taken at its word without connecting. Otherwise a runtime folder of
    // /run/user/1000 counts when /run/user/1000/bus exists.
    if (!address.trimmed().isEmpty())
        return true;
    return !runtimeFolder.isEmpty() && QFileInfo::exists(QDir(runtimeFolder).filePath(QStringLiteral("bus")));
}

bool PortalColorSchemeSource::sessionBusReachable()
{
    return sessionBusReachable(qgetenv("DBUS_SESSION_BUS_ADDRESS"), qEnvironmentVariable("XDG_RUNTIME_DIR"));
}

void PortalColorSchemeSource::requestScheme()
{
    // No bus, no portal: the desktop reads as light.
    if (!sessionBusReachable()) {
        // Emitted before requestScheme returns, so the caller has to be connected to schemeRead
        // beforehand.
        emit schemeRead(ColorScheme::light);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    // An address can be set although nothing answers there.
    if (!bus.isConnected()) {
        emit schemeRead(ColorScheme::light);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Read"));
    call << kNamespace << kKey;
    // Asynchronous: a slow or hanging portal must not hold up the start.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
    // The watcher is a child of this object and the connection is bound to it, so no answer
    // arrives after destruction. A portal silent for 2000 ms ends here too, as an error reply.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        // Stays empty on an error, which still emits light below, so each request gets its answer.
        // A desktop without the portal service is an ordinary case and is not logged.
        std::optional<uint> value;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            value = unwrapSchemeValue(reply.arguments().constFirst());
        else if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
            logFailure(QStringLiteral("read the desktop colour scheme"), reply.errorMessage());
        emit schemeRead(schemeForValue(value));
    });
}

void PortalColorSchemeSource::setWatching(bool watching)
{
    if (watching == isWatching())
        return;
    if (!watching) {
        // The member is a plain QObject because the receiver's class is known only in this source
        // file.
        static_cast<SettingChangedReceiver*>(m_receiver)->subscribe(false);
        delete m_receiver;
        m_receiver = nullptr;
        return;
    }
    // Watching stays off, so a later call with true tries again.
    if (!sessionBusReachable())
        return;
    auto* receiver = new SettingChangedReceiver([this](ColorScheme s) { emit schemeChanged(s); }, this);
    if (!receiver->subscribe(true)) {
        logFailure(QStringLiteral("watch the desktop colour scheme"),
                   QDBusConnection::sessionBus().lastError().message());
        delete receiver;
        return;
    }
    // Set only once the subscription holds, since isWatching reads nothing but this pointer.
    m_receiver = receiver;
}

} // namespace quorvane

#include "PortalColorSchemeSource.moc"
