/*
 * Works out whether the screen can be captured and whether the folders named in the settings can
 * be written to. Each refresh asks the injected dependencies again, probes the monitored folders
 * in order, stores the results in members and then emits statesChanged. The getters only return
 * what the last refresh stored, so a changed setting shows up after the next one.
 */
#include "platform/system/PermissionsStatusService.h"

#include "platform/capture/SessionProbe.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/x11/WindowSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <dirent.h>

#include <algorithm>

namespace quorvane {

namespace {

QString standardized(const QString& path)
{
    // Purely textual cleaning: "/a/b/../c/" becomes "/a/c", and symbolic links are not resolved.
    // Relative paths count from the process's current folder.
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

} // namespace

PermissionsStatusService::Dependencies PermissionsStatusService::Dependencies::live(Defaults* defaults,
                                                                                     const WindowSystem* windows)
{
    // The store is looked up at each call, and the lambdas keep the bare pointers, so the settings
    // and window system passed in must outlive them.
    auto settings = [defaults]() -> Defaults& { return defaults ? *defaults : Defaults::standard(); };
    auto text = [settings](const QString& key) {
        return [settings, key] { return settings().stringValue(key).value_or(QString()); };
    };
    Dependencies d;
    // Builds a new probe on every call, so a refresh sees the session as it is then.
    d.screenAccess = [windows]() -> ScreenAccess {
        // The same probe the capture entry points ask.
        const SessionProbe probe(SessionProbe::Facts::live(windows));
        switch (probe.captureRoute()) {
        case SessionProbe::Route::direct:
            return {State::granted, QString()};
        case SessionProbe::Route::portal:
            return {State::granted, probe.captureNote()};
        case SessionProbe::Route::none:
            break;
        }
        return {State::unavailable, probe.captureNote()};
    };
    d.defaultDataFolderPath = text(SettingsKeys::defaultDataFolder);
    d.enableBackup = [settings] { return settings().boolValue(SettingsKeys::enableBackup); };
    d.captureDestinationRaw = text(SettingsKeys::captureDestination);
    d.captureSaveFolderPath = text(SettingsKeys::captureSaveFolder);
    d.picturesDirectoryPath = [] {
        const QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation);
        return dirs.isEmpty() ? QString() : dirs.first();
    };
    d.probeReadWriteAccess = &PermissionsStatusService::probeFolder;
    return d;
}

PermissionsStatusService::PermissionsStatusService(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
    // The signal of this first refresh comes before anyone can connect; the creator reads the
    // states directly instead.
    refresh();
}

PermissionsStatusService::State PermissionsStatusService::state(Kind kind) const
{
    return m_states.value(kind, State::needsPermission);
}

QList<PermissionsStatusService::MonitoredFolder> PermissionsStatusService::monitoredFolders() const
{
    QList<MonitoredFolder> folders;
    // No location is guarded by a privacy setting here, so nothing is protected.
    const QString data = m_deps.defaultDataFolderPath().trimmed();
    if (m_deps.enableBackup() && !data.isEmpty())
        folders.append({standardized(data), false});
    // The capture folder matters only when captures go to a folder; any other destination leaves
    // just the data folder, if there is one.
    if (m_deps.captureDestinationRaw().trimmed() != QLatin1String("folder"))
        return folders;
    QString capture = m_deps.captureSaveFolderPath().trimmed();
    if (capture.isEmpty())
        capture = m_deps.picturesDirectoryPath().trimmed();
    if (!capture.isEmpty()) {
        const QString path = standardized(capture);
        // Saving captures into the data folder must not probe it twice. Both paths are
        // standardized, so "/data/" and "/data" compare equal.
        const bool already = std::any_of(folders.begin(), folders.end(),
                                         [&](const MonitoredFolder& f) { return f.path == path; });
        if (!already)
            folders.append({path, false});
    }
    return folders;
}

void PermissionsStatusService::refresh()
{
    const ScreenAccess screen = m_deps.screenAccess();
    m_screenReason = screen.reason;

    const QList<MonitoredFolder> folders = monitoredFolders();
    m_hasMonitoredFolders = !folders.isEmpty();
    m_needsSystemPrivacy = std::any_of(folders.begin(), folders.end(),
                                       [](const MonitoredFolder& f) { return f.isProtected; });
    // Cleared first, so that a folder that failed earlier is not reported after it recovers.
    m_failingFolder.clear();
    State files = State::notRequired;
    // Stops at the first failure, so failingFolder names the data folder when both would fail.
    for (const MonitoredFolder& folder : folders) {
        if (!m_deps.probeReadWriteAccess(folder.path)) {
            files = State::needsPermission;
            m_failingFolder = folder.path;
            break;
        }
    }
    // Working folders that no privacy setting guards need no permission, hence notRequired rather
    // than granted.
    if (files != State::needsPermission && m_hasMonitoredFolders)
        files = m_needsSystemPrivacy ? State::granted : State::notRequired;

    // Everything is stored before the signal goes out, so a slot that calls the getters sees one
    // consistent refresh.
    m_states = {{Kind::screenRecording, screen.state}, {Kind::filesAndFolders, files}};
    emit statesChanged();
}

bool PermissionsStatusService::probeFolder(const QString& path)
{
    const QString standard = standardized(path);
    const QFileInfo info(standard);
    // Goes up one level only. For a missing /a/b/c the probe runs in /a/b, and it fails if that is
    // missing as well.
    const QString folder = info.isDir() ? standard : info.absolutePath();
    QDir dir(folder);
    bool listed = false;
    // Listing needs the read permission, which is separate from the write permission tested below;
    // a folder may grant one without the other.
    if (DIR* handle = ::opendir(QFile::encodeName(folder).constData())) {
        listed = true;
        ::closedir(handle);
    }

    // The random part keeps the probe from overwriting an existing file or clashing with another
    // probe in the same folder.
    const QString probe = dir.filePath(probePrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    const QByteArray bytes = QByteArrayLiteral("quorvane-probe");
    QSaveFile out(probe);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return false;
    QFile in(probe);
    // From here on the probe file exists, so each way out removes it.
    if (!in.open(QIODevice::ReadOnly)) {
        QFile::remove(probe);
        return false;
    }
    const QByteArray back = in.readAll();
    in.close();
    QFile::remove(probe);
    return listed && back == bytes;
}

} // namespace quorvane
