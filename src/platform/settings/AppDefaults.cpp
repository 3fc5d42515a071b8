/*
 * Holds the default values of the settings and creates the data folder they name. registered() and
 * registeredKeys() both read the one private table, so the keys and the values cannot drift apart.
 * ensureDefaultFolderExists works from the Defaults object it is given instead, so it follows the
 * path stored there.
 */
#include "platform/settings/AppDefaults.h"

#include "platform/Log.h"
#include "platform/files/AppPaths.h"
#include "platform/settings/Defaults.h"

#include <QDir>
#include <QFileInfo>

#include <utility>
#include <vector>

namespace quorvane::AppDefaults {
namespace {

// Shift plus Command, as modifier-flag masks.
constexpr qint64 kShiftCommand = 0x120000;

// A newly registered setting needs its row here. The type of each value matters, since QVariant
// keeps it: qint64(8) is stored as a 64-bit integer and 2.0 as a double, where a bare 8 or 2 would
// be stored as an int.
std::vector<std::pair<QString, QVariant>> table()
{
    using namespace SettingsKeys;
    return {
        {hideFromDock, false},
        {showMenuBarIcon, true},
        {launchAtLogin, false},
        {appearance, QStringLiteral("System")},
        {soundEffects, true},
        {zoomSensitivity, 2.0},
        {keepToolbarOpen, false},
        {showOnAllDesktops, true},
        {dockRevealMode, QStringLiteral("hover")},
        {alwaysOnTop, true},
        {sidebarThumbnailQuality, QStringLiteral("Medium")},
        {cmdHoverMagnify, true},
        {hoverZoomLevel, 10.0},
        {borderlessMode, false},
        {textCardPreview, true},
        {layoutGap, 0.0},
        {checkUpdatesAutomatically, true},
        {globalShortcutCanvasEnabled, true},
        {globalShortcutCanvasKeyCode, qint64(8)},
        {globalShortcutCanvasModifiers, kShiftCommand},
        {globalShortcutGhostEnabled, true},
        {globalShortcutGhostKeyCode, qint64(5)},
        {globalShortcutGhostModifiers, kShiftCommand},
        {globalShortcutAddFilesEnabled, true},
        {globalShortcutAddFilesKeyCode, qint64(31)},
        {globalShortcutAddFilesModifiers, kShiftCommand},
        {globalShortcutCaptureEnabled, true},
        {globalShortcutCaptureKeyCode, qint64(7)},
        {globalShortcutCaptureModifiers, kShiftCommand},
        {globalShortcutPickColorEnabled, true},
        {globalShortcutPickColorKeyCode, qint64(6)},
        {globalShortcutPickColorModifiers, kShiftCommand},
        {captureMode, QStringLiteral("region")},
        {captureDestination, QStringLiteral("sidebar")},
        {captureEditAfter, true},
        {captureHideApp, true},
        {magnifierZoomLevel, 10.0},
        {magnifierSize, 200.0},
        {smartViewerPixelPerfect, false},
        {annotationLineWidth, 3.0},
        {defaultDataFolder, AppPaths::defaultDataFolder()},
        {enableBackup, true},
    };
}

} // namespace

// QVariantMap sorts by key, so the table order is lost here; if a key stood in the table twice,
// the later row would win.
QVariantMap registered()
{
    QVariantMap map;
    for (auto& [key, value] : table())
        map.insert(key, value);
    return map;
}

// Reads the table rather than the map from registered(), whose keys would come out sorted.
QStringList registeredKeys()
{
    QStringList keys;
    for (auto& entry : table())
        keys.append(entry.first);
    return keys;
}

void ensureDefaultFolderExists(Defaults& defaults)
{
    const std::optional<QString> path = defaults.stringValue(SettingsKeys::defaultDataFolder);
    if (!path || path->isEmpty())
        return;
    // Anything already there, a file included, is left alone. A dangling
    // symbolic link counts as something there too.
    const QFileInfo info(*path);
    // exists() follows links and is false for one whose target is gone, hence the separate test
    // for a link.
    if (info.exists() || info.isSymLink())
        return;
    // The result goes to the log only; the caller gets no sign of a failure and must not assume
    // that the folder exists afterwards.
    const Result<void> created = AppPaths::ensureFolder(*path);
    if (created.ok())
        logInfo(QStringLiteral("Created default Quorvane folder at: ") + *path);
    else
        logFailure(QStringLiteral("create default folder"), created.errorString());
}

} // namespace quorvane::AppDefaults
