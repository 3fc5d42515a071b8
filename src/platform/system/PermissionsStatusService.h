#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace quorvane {

class Defaults;
class WindowSystem;

// Which permissions the application needs and whether it has them, in
// Linux's terms: on X11 any client may read the screen, so screen capture
// is granted; under XWayland only the desktop's screenshot portal can
// read it, and without one nobody can grant that; folders are probed by
// writing a small file.
class PermissionsStatusService : public QObject {
    Q_OBJECT
public:
    enum class Kind { screenRecording, filesAndFolders };
    enum class State { granted, needsPermission, notRequired, unavailable };

    struct ScreenAccess {
        State state = State::notRequired;
        QString reason; // why it is unavailable, or how it works when granted
    };

    // Every outside operation, so that tests put their own in.
    struct Dependencies {
        std::function<ScreenAccess()> screenAccess;
        std::function<QString()> defaultDataFolderPath;
        std::function<bool()> enableBackup;
        std::function<QString()> captureDestinationRaw;
        std::function<QString()> captureSaveFolderPath;
        std::function<QString()> picturesDirectoryPath;
        std::function<bool(const QString&)> probeReadWriteAccess;

        // The settings store and the window system are not owned (nullptr:
        // the shared settings; no window system: screen capture unavailable).
        static Dependencies live(Defaults* defaults = nullptr, const WindowSystem* windows = nullptr);
    };

    // Refreshes once at creation.
    explicit PermissionsStatusService(Dependencies dependencies, QObject* parent = nullptr);

    void refresh();
    // needsPermission when the kind was never computed.
    State state(Kind kind) const;
    QMap<Kind, State> states() const { return m_states; }
    // Why screen capture is unavailable, or how it goes through the portal.
    QString screenRecordingReason() const { return m_screenReason; }
    bool hasMonitoredFolders() const { return m_hasMonitoredFolders; }
    // Always false: no folder is guarded by a privacy setting on Linux.
    bool filesAndFoldersNeedsSystemPrivacy() const { return m_needsSystemPrivacy; }
    // The folder whose probe failed in the last refresh, empty when none did.
    QString failingFolder() const { return m_failingFolder; }

    // The file probe: lists the folder (the parent of a path that is not a
    // folder), writes, reads back and deletes a small file.
    static bool probeFolder(const QString& path);
    static inline const QString probePrefix = QStringLiteral(".quorvane_access_probe_");

signals:
    void statesChanged();

private:
    struct MonitoredFolder {
        QString path;
        bool isProtected = false;
    };
    QList<MonitoredFolder> monitoredFolders() const;

    Dependencies m_deps;
    QMap<Kind, State> m_states;
    QString m_screenReason;
    QString m_failingFolder;
    bool m_hasMonitoredFolders = false;
    bool m_needsSystemPrivacy = false;
};

} // namespace quorvane
