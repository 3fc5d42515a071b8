#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quorvane {

// The window manager's enumerations, stored in the settings by their exact,
// case-sensitive texts: any other text parses to none.
enum class SidebarMode { Floating, Dock };
enum class WindowAnchor { Top, Bottom, Left, Right };
enum class DockRevealMode { Hover, Click };
enum class TopInterfaceStyle { Standard, Notch };
enum class SidebarPanelKind { Explorer, Sort, Filter };
// There is no camera notch on Linux: the tray is always hidden.
enum class NotchVisibilityState { Hidden };

QString toString(SidebarMode mode);
QString toString(WindowAnchor anchor);

std::optional<SidebarMode> sidebarModeFromString(const QString& text);
std::optional<WindowAnchor> windowAnchorFromString(const QString& text);

// "Top", "Bottom", "Left", "Right".
QString displayName(WindowAnchor anchor);
// Menus list the anchors in this order.
inline const QList<WindowAnchor> allWindowAnchors{WindowAnchor::Top, WindowAnchor::Bottom, WindowAnchor::Left,
                                                  WindowAnchor::Right};

// The window-state settings keys.
namespace WindowStateKeys {
inline const QString sidebarMode = QStringLiteral("SidebarMode");
inline const QString isDockCollapsed = QStringLiteral("IsDockCollapsed");
inline const QString currentAnchor = QStringLiteral("CurrentAnchor");
inline const QString dockSize = QStringLiteral("DockSize");
inline const QString currentDisplayID = QStringLiteral("CurrentDisplayID");
inline const QString floatingFrame = QStringLiteral("FloatingFrame");
inline const QString mainWindowFrame = QStringLiteral("MainWindowFrame");
inline const QString preferredDisplayUUID = QStringLiteral("PreferredDisplayUUID");
inline const QString preferredDisplayName = QStringLiteral("PreferredDisplayName");
inline const QString preferredDisplayIsBuiltIn = QStringLiteral("PreferredDisplayIsBuiltIn");
inline const QString topInterfaceStyle = QStringLiteral("settings.topInterfaceStyle");
} // namespace WindowStateKeys

} // namespace quorvane
