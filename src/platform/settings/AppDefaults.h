#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace quorvane {

class Defaults;

// The keys of the registered defaults, with their exact texts.
namespace SettingsKeys {
inline const QString hideFromDock = QStringLiteral("HideFromDock");
inline const QString showMenuBarIcon = QStringLiteral("ShowMenuBarIcon");
inline const QString launchAtLogin = QStringLiteral("LaunchAtLogin");
inline const QString appearance = QStringLiteral("Appearance");
inline const QString soundEffects = QStringLiteral("SoundEffects");
inline const QString zoomSensitivity = QStringLiteral("ZoomSensitivity");
inline const QString keepToolbarOpen = QStringLiteral("KeepToolbarOpen");
inline const QString showOnAllDesktops = QStringLiteral("ShowOnAllDesktops");
inline const QString dockRevealMode = QStringLiteral("DockRevealMode");
inline const QString alwaysOnTop = QStringLiteral("AlwaysOnTop");
inline const QString sidebarThumbnailQuality = QStringLiteral("SidebarThumbnailQuality");
inline const QString cmdHoverMagnify = QStringLiteral("CmdHoverMagnify");
inline const QString hoverZoomLevel = QStringLiteral("HoverZoomLevel");
inline const QString borderlessMode = QStringLiteral("BorderlessMode");
inline const QString textCardPreview = QStringLiteral("TextCardPreview");
inline const QString layoutGap = QStringLiteral("LayoutGap");
inline const QString checkUpdatesAutomatically = QStringLiteral("CheckUpdatesAutomatically");
inline const QString globalShortcutCanvasEnabled = QStringLiteral("GlobalShortcutCanvasEnabled");
inline const QString globalShortcutCanvasKeyCode = QStringLiteral("GlobalShortcutCanvasKeyCode");
inline const QString globalShortcutCanvasModifiers = QStringLiteral("GlobalShortcutCanvasModifiers");
inline const QString globalShortcutGhostEnabled = QStringLiteral("GlobalShortcutGhostEnabled");
inline const QString globalShortcutGhostKeyCode = QStringLiteral("GlobalShortcutGhostKeyCode");
inline const QString globalShortcutGhostModifiers = QStringLiteral("GlobalShortcutGhostModifiers");
inline const QString globalShortcutAddFilesEnabled = QStringLiteral("GlobalShortcutAddFilesEnabled");
inline const QString globalShortcutAddFilesKeyCode = QStringLiteral("GlobalShortcutAddFilesKeyCode");
inline const QString globalShortcutAddFilesModifiers = QStringLiteral("GlobalShortcutAddFilesModifiers");
inline const QString globalShortcutCaptureEnabled = QStringLiteral("GlobalShortcutCaptureEnabled");
inline const QString globalShortcutCaptureKeyCode = QStringLiteral("GlobalShortcutCaptureKeyCode");
inline const QString globalShortcutCaptureModifiers = QStringLiteral("GlobalShortcutCaptureModifiers");
inline const QString globalShortcutPickColorEnabled = QStringLiteral("GlobalShortcutPickColorEnabled");
inline const QString globalShortcutPickColorKeyCode = QStringLiteral("GlobalShortcutPickColorKeyCode");
inline const QString globalShortcutPickColorModifiers = QStringLiteral("GlobalShortcutPickColorModifiers");
inline const QString captureMode = QStringLiteral("CaptureMode");
inline const QString captureDestination = QStringLiteral("CaptureDestination");
inline const QString captureEditAfter = QStringLiteral("CaptureEditAfter");
inline const QString captureHideApp = QStringLiteral("CaptureHideApp");
inline const QString magnifierZoomLevel = QStringLiteral("MagnifierZoomLevel");
inline const QString magnifierSize = QStringLiteral("MagnifierSize");
inline const QString smartViewerPixelPerfect = QStringLiteral("SmartViewerPixelPerfect");
inline const QString annotationLineWidth = QStringLiteral("AnnotationLineWidth");
inline const QString defaultDataFolder = QStringLiteral("settings.defaultDataFolder");
inline const QString enableBackup = QStringLiteral("settings.enableBackup");

// Written by the folder stores; not registered.
inline const QString defaultDataFolderBookmark = QStringLiteral("settings.defaultDataFolderBookmark");
inline const QString captureSaveFolder = QStringLiteral("CaptureSaveFolder");
inline const QString captureSaveFolderBookmark = QStringLiteral("CaptureSaveFolderBookmark");
// Written by the board view model; not registered.
inline const QString lastOpenedFileURL = QStringLiteral("lastOpenedFileURL");
} // namespace SettingsKeys

// The table of registered defaults, installed at every launch and after the
// reset of all settings.
namespace AppDefaults {

// The 42 registered keys and their defaults, built anew on every call (the
// data folder follows the current documents folder).
QVariantMap registered();
// The registered keys in table order.
QStringList registeredKeys();

// Creates the default data folder named in `defaults` when nothing exists
// at its path yet. Absent or empty path: nothing. Never fails visibly.
void ensureDefaultFolderExists(Defaults& defaults);

} // namespace AppDefaults

} // namespace quorvane
