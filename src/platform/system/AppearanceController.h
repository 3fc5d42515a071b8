#pragma once

#include "platform/system/ColorSchemeSource.h"

#include <QObject>
#include <QPalette>
#include <QPointer>

#include <functional>

namespace quorvane {

class NotificationCenter;

// Light or dark from the "Appearance" setting: "Dark" and "Light" set that
// palette; any other text follows the desktop, and only "System" keeps
// watching it. Every application and every desktop change posts
// "AppearanceController.didChange".
class AppearanceController : public QObject {
    Q_OBJECT
public:
    using PaletteSink = std::function<void(const QPalette&)>;

    // `source` not owned; nullptr centre means the shared one; the default
    // sink sets the application palette.
    explicit AppearanceController(ColorSchemeSource* source, NotificationCenter* center = nullptr,
                                  PaletteSink sink = {}, QObject* parent = nullptr);

    // Returns whether the desktop is watched afterwards.
    bool apply(const QString& mode);

    ColorScheme scheme() const { return m_scheme; }
    bool followsSystem() const { return m_followsSystem; }

    // Fusion's palettes.
    static QPalette palette(ColorScheme scheme);

private:
    void setScheme(ColorScheme scheme);
    void postDidChange();

    QPointer<ColorSchemeSource> m_source;
    NotificationCenter* m_center;
    PaletteSink m_sink;
    bool m_followsSystem = true;
    ColorScheme m_scheme = ColorScheme::light;
};

} // namespace quorvane
