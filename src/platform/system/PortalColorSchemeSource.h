#pragma once

#include "platform/system/ColorSchemeSource.h"

#include <QVariant>

#include <optional>

namespace quorvane {

// The freedesktop portal's org.freedesktop.appearance color-scheme on the
// session bus (1 dark; 0 no preference and 2 light read as light).
class PortalColorSchemeSource final : public ColorSchemeSource {
    Q_OBJECT
public:
    explicit PortalColorSchemeSource(QObject* parent = nullptr);
    ~PortalColorSchemeSource() override;

    void requestScheme() override;
    void setWatching(bool watching) override;
    bool isWatching() const override { return m_receiver != nullptr; }

    // The number inside one or two variant layers, as the portal's Read
    // wraps it (older portals add a layer); none for anything else.
    static std::optional<uint> unwrapSchemeValue(const QVariant& value);
    static ColorScheme schemeForValue(std::optional<uint> value);

    // Whether a session bus is there to reach: an address in the environment
    // or the user bus in the runtime folder. Without one, asking QtDBus would
    // autolaunch a bus through X11, which takes most of a second at start-up
    // and has no portal on it.
    static bool sessionBusReachable(const QByteArray& address, const QString& runtimeFolder);
    static bool sessionBusReachable();

    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString interface = QStringLiteral("org.freedesktop.portal.Settings");

private:
    QObject* m_receiver = nullptr; // the subscription, while watching
};

} // namespace quorvane
