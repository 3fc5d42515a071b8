#pragma once

#include "import/RemoteFetcher.h"

#include <QObject>
#include <QPointF>
#include <QUrl>

#include <functional>
#include <optional>

namespace quorvane {

class ModalAlertRunner;
class QuorvaneViewModel;

// A pasted web address becomes an image card (a downloaded image, or a
// picture of the page) or, when it names neither, a text card of the pasted
// text. Network and file work stay off the main thread's critical path;
// a result for a board that was replaced meanwhile is dropped.
class RemoteImport final : public QObject {
    Q_OBJECT

public:
    struct ImagePayload {
        QByteArray data;
        std::optional<QString> contentType;
    };
    enum class Kind { image, webPage, unsupported };
    struct Classification {
        Kind kind = Kind::unsupported;
        ImagePayload payload;
    };
    // Takes a page address and answers its picture, or none.
    using PageCapture = std::function<void(const QUrl&, std::function<void(std::optional<ImagePayload>)>)>;

    RemoteImport(QuorvaneViewModel& board, ModalAlertRunner& alerts, std::function<quint64()> boardGeneration,
                 std::function<QString()> mediaFolder, PageCapture capture = {}, Scheduler* scheduler = nullptr,
                 QObject* parent = nullptr);

    RemoteFetcher& fetcher() { return m_fetcher; }
    ModalAlertRunner& alerts() { return m_alerts; }
    // A picture of the page at the address, through the page capture.
    void capturePage(const QUrl& url, std::function<void(std::optional<ImagePayload>)> done) { m_capture(url, std::move(done)); }

    void handlePastedRemoteURL(const QUrl& url, const QString& originalText, std::optional<QPointF> atCanvasPoint);
    // HEAD first; GET when HEAD says nothing useful; never fails.
    void resolveRemotePasteContent(const QUrl& url, std::function<void(Classification)> done);

    // The file extension for downloaded bytes: from the content type (a
    // fixed table), else the address when it is short and alphanumeric,
    // else the magic bytes ("img" when none match).
    static QString preferredImageExtension(const QUrl& url, const std::optional<QString>& contentType,
                                           const QByteArray& data);
    static QString remoteFilename(const QUrl& url, const std::optional<QString>& contentType, const QByteArray& data);

    void createRemoteImageCard(const ImagePayload& payload, const QUrl& source, std::optional<QPointF> atCanvasPoint,
                               std::optional<QUrl> capturedPage);

signals:
    // After each paste has made its card (or decided on none).
    void pasteFinished();

private:
    void getAndClassify(const QUrl& url, std::function<void(Classification)> done);

    QuorvaneViewModel& m_board;
    ModalAlertRunner& m_alerts;
    std::function<quint64()> m_generation;
    std::function<QString()> m_mediaFolder;
    PageCapture m_capture;
    RemoteFetcher m_fetcher;
};

} // namespace quorvane
