#pragma once

#include <QIcon>
#include <QKeySequence>
#include <QObject>

#include <functional>
#include <memory>

class QMenu;
class QTimer;
class QSystemTrayIcon;

namespace quorvane {

class TrayHost;

// The application's icon in the desktop's tray: screen capture, colour
// picking, the main window, the settings and quitting. Shown or removed by
// "ShowMenuBarIcon". There is no update item: nothing here checks for updates.
class TrayController final : public QObject {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> startCapture;
        std::function<void()> startPickColor;
        std::function<void()> showMainWindow;
        std::function<void()> openSettings;
        std::function<void()> quit;
        // The key a command of the menu answers to, by command id: the
        // command table's. None: no keys shown.
        std::function<QKeySequence(const QString& command)> keys;
    };
    // Whether a tray host runs: a question to the desktop, asked once a
    // second while the icon exists.
    using Availability = std::function<bool()>;

    // With no availability given: on X11 the tray host is followed by a
    // watcher, elsewhere Qt is asked.
    explicit TrayController(Actions actions, Availability available = {}, QObject* parent = nullptr);
    // Follows `host` (which outlives the controller) as it reports each
    // change. `otherTray` is asked only when an icon is made while `host`
    // sees none, for a tray it cannot see (a status notifier host on
    // D-Bus), and is then polled as above.
    TrayController(Actions actions, TrayHost& host, Availability otherTray, QObject* parent = nullptr);
    ~TrayController() override;

    // On: makes the icon and its menu unless they exist; off: removes them.
    void updateVisibility(bool visible);
    bool hasItem() const { return m_icon != nullptr; }
    // The icon is really shown: it exists and a tray host takes it. Only
    // then may the main window leave the taskbar. No round trip while a
    // watcher follows the host.
    bool isShown() const;
    QMenu* menu() const { return m_menu.get(); }
    // Tints the icon for a dark or light panel.
    void setDarkAppearance(bool dark);

    static constexpr int hostCheckMs = 1000;

    // The icon: the shipped tray SVG in the appearance's colour with an edge
    // in the opposite one, else a letter in a square.
    static QIcon makeIcon(bool dark);

signals:
    void visibilityChanged();

private:
    std::unique_ptr<QMenu> buildMenu();
    // The shape's alpha filled with one colour.
    static QImage tinted(const QImage& shape, const QColor& colour);

    void followHost(TrayHost* host);
    bool hostPresent() const;
    // While the icon exists: a tray host that goes or comes changes whether
    // it is really shown, and the taskbar rule must follow.
    void watchHost();
    void hostMayHaveChanged();

    Actions m_actions;
    Availability m_available;
    // Reports every change of the host; none: m_available is polled.
    TrayHost* m_host = nullptr;
    // The icon went to a tray m_host cannot see: polled as without one.
    bool m_otherTray = false;

    std::unique_ptr<QMenu> m_menu;
    QTimer* m_hostWatch = nullptr;
    bool m_wasShown = false;
    QSystemTrayIcon* m_icon = nullptr;
    bool m_dark = false;
};

} // namespace quorvane
