#pragma once

#include "platform/time/Scheduler.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace quorvane {

// One HEAD or GET of a pasted web address, streamed with limits: at most 10
// redirects and only to http or https, an overall deadline besides the
// inactivity time-out, a declared length over the cap refused before any
// body arrives, a body cap, and an early stop once the first bytes are
// neither an image nor an HTML page. The answer arrives on the thread that
// called, once.
class RemoteFetcher final : public QObject {
    Q_OBJECT

public:
    static inline const QByteArray userAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)";

    struct Limits {
        int maxRedirects = 10;
        qint64 maxImageBytes = qint64(128) << 20;
        qint64 sniffBytes = 2048;
        double overallDeadlineSeconds = 60;
        int inactivityTimeoutMs = 30000;
    };

    struct Response {
        bool ok = false;          // a 2xx or 3xx answer, within the limits
        int status = 0;
        std::optional<QString> contentType; // normalised: first part, trimmed, lower case
        QByteArray body;          // GET only; for pages only the first bytes
        bool isImage = false;     // the body starts like an image
        bool looksLikeHTML = false;
        QString error;
    };

    enum class Method { head, get };

    // scheduler: the overall deadline's clock; nullptr means the shared one.
    explicit RemoteFetcher(Scheduler* scheduler = nullptr, QObject* parent = nullptr);
    ~RemoteFetcher() override;

    void setLimits(const Limits& limits) { m_limits = limits; }
    const Limits& limits() const { return m_limits; }

    void fetch(const QUrl& url, Method method, std::function<void(Response)> done);

    // The MIME type's first part, trimmed and lower-cased; none when empty.
    static std::optional<QString> normalizedContentType(const QString& header);
    // The first 2048 bytes decode as UTF-8 and hold "<!doctype html",
    // "<html", "<head" or "<body" in any letter case.
    static bool looksLikeHTML(const QByteArray& bytes);
    // Magic numbers of the image formats the board shows.
    static bool startsLikeImage(const QByteArray& bytes);

private:
    struct Transfer;
    void start(const std::shared_ptr<Transfer>& transfer, const QUrl& url);

    Scheduler& m_scheduler;
    QNetworkAccessManager* m_network;
    Limits m_limits;
};

} // namespace quorvane
