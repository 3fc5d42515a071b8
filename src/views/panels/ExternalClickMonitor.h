#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace quorvane {

// Closes a presented panel when the user presses a mouse button in another
// application. Raw button presses from the root window arrive on a private
// X connection without being taken from anyone; a press is ours when the
// top-level window under the pointer is the root-level ancestor (window
// manager frames included) of one of our windows, popups included.
// On XWayland raw events cover X11 clients only, so losing the activation
// also counts as a click elsewhere there.
class ExternalClickMonitor final : public QObject {
    Q_OBJECT

public:
    using WindowList = std::function<std::vector<quint32>()>;

    // `ourWindows` defaults to the X ids of the application's visible
    // top-level widgets; `dismiss` runs queued, once per presentation.
    explicit ExternalClickMonitor(std::function<void()> dismiss, WindowList ourWindows = {},
                                  QObject* parent = nullptr);
    ~ExternalClickMonitor() override;

    // Installs the monitor while presented, removes it otherwise.
    void setPresented(bool presented);
    bool isPresented() const { return m_presented; }
    bool isMonitoring() const { return m_notifier != nullptr; }

signals:
    // Every raw press seen while monitoring, and whether it was on our windows.
    void pressSeen(bool ours);

private:
    bool install();
    void remove();
    void readEvents();
    bool pressIsOurs();

    std::function<void()> m_dismiss;
    WindowList m_ourWindows;
    bool m_presented = false;
    struct Connection;
    std::unique_ptr<Connection> m_connection;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace quorvane
