#pragma once

#include "platform/Result.h"

#include <QString>
#include <QStringList>

namespace quorvane {

class Defaults;

// The login item as an XDG autostart entry, quorvane.desktop. Switching it
// off hides an entry the system installed (Hidden=true in the user's folder)
// rather than deleting the user's copy only.
class LaunchAtLoginController {
public:
    struct Locations {
        QString userFolder;         // $XDG_CONFIG_HOME/autostart
        QStringList systemFolders;  // each $XDG_CONFIG_DIRS entry + /autostart
        QString executable;         // the program the entry starts
    };
    static Locations systemLocations();

    // Not owned; nullptr settings mean the shared store.
    explicit LaunchAtLoginController(Locations locations, Defaults* defaults = nullptr);

    // Registers or unregisters, then writes "LaunchAtLogin" from the real
    // state, so a failure leaves the setting showing what is true.
    Result<void> update(bool enabled);
    // Whether a session would start the application at login.
    bool isEnabled() const;

    QString userEntryPath() const;

    static inline const QString entryName = QStringLiteral("quorvane.desktop");
    // One Exec argument, quoted and escaped per the Desktop Entry
    // specification (field codes and string escapes included).
    static QString quoteExecArgument(const QString& argument);
    static QByteArray entryContents(const QString& executable, bool hidden);

private:
    Result<void> writeEntry(bool hidden);

    Locations m_locations;
    Defaults* m_defaults;
};

} // namespace quorvane
