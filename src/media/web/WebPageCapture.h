#pragma once

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineView>

#include <functional>
#include <memory>
#include <optional>

class QWebEngineProfile;
class QImage;

namespace quorvane {

class Clock;
class Scheduler;

// Encoded image bytes of a captured page and their MIME type
// ("image/png", "image/jpeg" or "image/tiff").
struct WebCapturePayload {
    QByteArray data;
    QString mimeType;
};

using WebCaptureCallback = std::function<void(const std::optional<WebCapturePayload>&)>;

// Renders one web page in an off-the-record 1600x900 view that is never on
// screen, waits until it has loaded and settled, and snapshots the viewport.
// One capture per object; it deletes itself after reporting. Main thread.
class WebPageCapture : public QObject {
    Q_OBJECT
public:
    static constexpr int viewportWidth = 1600;
    static constexpr int viewportHeight = 900;
    static constexpr double loadTimeout = 15.0;
    static constexpr double stabilizationTimeout = 2.5;
    static constexpr double readinessPollInterval = 0.2;
    static constexpr double finalSettleDelay = 0.4;
    // A view grabbed before the web process handed it a frame is blank: it is
    // grabbed again after as long as the settling wait, at most this often.
    static constexpr int blankGrabRetries = 10;
    static inline const QByteArray userAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)";
    // Where the view's window would lie: past the virtual screen.
    static constexpr QPoint offScreen{-30000, -30000};
    static inline const QString styleElementID = QStringLiteral("quorvane-web-capture-style");

    // scheduler/clock: nullptr means the shared ones.
    explicit WebPageCapture(const QUrl& url, Scheduler* scheduler = nullptr, Clock* clock = nullptr,
                            QObject* parent = nullptr);
    ~WebPageCapture() override;

    // Runs the capture once; `done` gets the payload, or none when the page
    // could not be loaded or snapshotted. Only http and https are loaded.
    void capture(WebCaptureCallback done);

    // The image as a payload: PNG, else JPEG at quality 97, else TIFF.
    static std::optional<WebCapturePayload> encodePayload(const QImage& image);
    static bool isCapturableAddress(const QUrl& url);

    // Test hooks: the view while a capture runs, and its profile.
    QWebEngineView* webView() const { return m_webView; }
    QWebEngineProfile* profile() const { return m_profile; }

signals:
    // The stages, for tests and progress: "loading", "stabilizing", "snapshot".
    void stageChanged(const QString& stage);

private:
    void setupHostWindow();
    void waitForLoad();
    void loadTimedOut();
    void finishLoading(bool success);
    void stabilizePageForSnapshot();
    void pollReadiness();
    void runAnimationFrameScript();
    void snapshotViewport();
    void grabViewport();
    void complete(std::optional<WebCapturePayload> payload);
    void cleanup();

    QUrl m_url;
    Scheduler* m_scheduler;
    Clock* m_clock;
    QWebEngineProfile* m_profile = nullptr;
    QPointer<QWebEngineView> m_webView;
    WebCaptureCallback m_done;
    bool m_didResumeLoad = false;
    bool m_finished = false;
    bool m_started = false;
    double m_stabilizeStart = 0.0;
    int m_blankGrabs = 0;
    quint64 m_pendingTimer = 0;
    // Bumped by every step, so that a script answer or timer of an earlier
    // step (or of a finished capture) is dropped.
    quint64 m_step = 0;
};

} // namespace quorvane
