/*
 * Plays a small web server on the test's own event loop. A test calls listen(), scripts paths with
 * the route helpers, and lets the client connect. Bytes from a socket collect in a buffer until
 * the header is complete; the request is then recorded and answered from the drips or the routes,
 * with 404 for an unscripted path. Except for drips, the connection closes after one answer.
 */
#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <map>

namespace quorvane::test {

// An HTTP server on 127.0.0.1 for the remote import tests. Each route answers
// raw bytes (the method is passed in, so HEAD and GET can differ), or drips
// its body one byte at a time and never ends. Every request is recorded.
class ScriptedHttpServer : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray userAgent;
    };
    using Route = std::function<QByteArray(const QByteArray& method)>;

    ScriptedHttpServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                m_open.append(socket);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { handle(socket); });
            }
        });
    }
    ~ScriptedHttpServer() override
    {
        // The pointers turn null when Qt deletes a socket, so only those still alive are aborted.
        for (const auto& socket : m_open)
            if (socket)
                socket->abort();
    }

    // Port 0 lets the system pick a free port, so test runs side by side do not collide. url()
    // needs this call first.
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString url(const QByteArray& path) const
    {
        // The path is filled in last, so a percent sequence within it is not taken for a
        // placeholder.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QString::fromUtf8(path));
    }

    // Scripting a path again replaces its earlier answer.
    void route(const QByteArray& path, Route answer) { m_routes[path] = std::move(answer); }
    void ok(const QByteArray& path, const QByteArray& type, const QByteArray& body, bool withLength = true)
    {
        route(path, [type, body, withLength](const QByteArray& method) {
            QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nConnection: close\r\n";
            // Without the length, the closing connection is the only mark of the body's end.
            if (withLength)
                head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
            // HEAD announces the length of the full body but sends none of it.
            return head + "\r\n" + (method == "HEAD" ? QByteArray() : body);
        });
    }
    // Each extra header must bring its own line ending, because Content-Length follows directly.
    void status(const QByteArray& path, int code, const QByteArray& extraHeaders = {})
    {
        route(path, [code, extraHeaders](const QByteArray&) {
            return "HTTP/1.1 " + QByteArray::number(code) + " X\r\n" + extraHeaders
                + "Content-Length: 0\r\nConnection: close\r\n\r\n";
        });
    }
    void redirect(const QByteArray& path, const QByteArray& location)
    {
        status(path, 302, "Location: " + location + "\r\n");
    }
    // Headers, then one byte every few milliseconds, for ever.
    void drip(const QByteArray& path) { m_drips.insert({path, true}); }

    const QList<Request>& requests() const { return m_requests; }
    int count(const QByteArray& method, const QByteArray& path) const
    {
        int n = 0;
        for (const Request& request : m_requests)
            n += request.method == method && request.path == path;
        return n;
    }
    int drippedBytes() const { return m_dripped; }

private:
    void handle(QTcpSocket* socket)
    {
        // A request may arrive in pieces, so what came earlier is kept per socket until the blank
        // line shows up.
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.clear();
        // value() gives empty strings for missing parts, so a malformed request line ends in the
        // 404 below.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        Request request{requestLine.value(0), requestLine.value(1), {}};
        for (const QByteArray& line : lines)
            if (line.toLower().startsWith("user-agent:"))
                request.userAgent = line.mid(11).trimmed();
        m_requests.append(request);

        // Drips are looked up first, so they win over a route for the same path.
        if (m_drips.count(request.path)) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n\r\n\x89PNG\r\n\x1a\n");
            // The timer belongs to the socket and dies with it.
            auto* timer = new QTimer(socket);
            QPointer<QTcpSocket> guard(socket);
            connect(timer, &QTimer::timeout, socket, [this, guard] {
                if (guard) {
                    guard->write("x");
                    ++m_dripped;
                }
            });
            timer->start(5);
            // Returning here skips the disconnect below, which would end the drip.
            return;
        }
        const auto found = m_routes.find(request.path);
        if (found == m_routes.end()) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        } else {
            socket->write(found->second(request.method));
        }
        // Qt sends the bytes already written before it closes the connection.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    std::map<QByteArray, Route> m_routes;
    std::map<QByteArray, bool> m_drips;
    QList<Request> m_requests;
    QList<QPointer<QTcpSocket>> m_open;
    std::map<QTcpSocket*, QByteArray> m_buffers;
    int m_dripped = 0;
};

} // namespace quorvane::test
