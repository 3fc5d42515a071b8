/*
 * Tests register responses by path, start listening and hand out addresses from url(). Incoming
 * bytes are gathered per socket until the blank line that ends the headers; then the request is
 * recorded and its route looked up, with 404 for an unknown path. It runs on Qt signals, so the
 * owning thread must process events for anything to be answered.
 */
#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <map>

namespace quorvane::test {

// A tiny HTTP server on 127.0.0.1 for web tests: fixed routes, every request
// recorded. Routes answer with a full response, or with nothing (the request
// hangs) or with a partial one that never ends.
class LocalHttpServer : public QObject {
public:
    struct Request {
        QByteArray path;
        QByteArray userAgent;
    };
    enum class Kind { Complete, Silent, Unfinished };
    struct Route {
        Kind kind = Kind::Complete;
        QByteArray response; // the raw bytes sent
    };

    LocalHttpServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                m_open.append(socket);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { handle(socket); });
            }
        });
    }
    ~LocalHttpServer() override
    {
        // Silent and unfinished routes leave their sockets open, so they are cut off here. The
        // guarded pointers read as null for sockets already deleted.
        for (const auto& socket : m_open)
            if (socket)
                socket->abort();
    }

    // Port 0 lets the system choose a free port, so url() gives a usable address only after this
    // has succeeded.
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

    void addPage(const QByteArray& path, const QByteArray& html)
    {
        m_routes[path] = {Kind::Complete, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                          "Connection: close\r\nContent-Length: "
                                              + QByteArray::number(html.size()) + "\r\n\r\n" + html};
    }
    void addRedirect(const QByteArray& path, const QByteArray& location)
    {
        m_routes[path] = {Kind::Complete, "HTTP/1.1 302 Found\r\nLocation: " + location
                                              + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
    }
    void addSilent(const QByteArray& path) { m_routes[path] = {Kind::Silent, {}}; }
    void addUnfinished(const QByteArray& path)
    {
        // The header promises 100000 bytes but only 25 of the body follow and the socket stays
        // open, so the client goes on waiting.
        m_routes[path] = {Kind::Unfinished, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                            "Content-Length: 100000\r\n\r\n<html><body>Still loading"};
    }

    const QList<Request>& requests() const { return m_requests; }
    bool received(const QByteArray& path) const
    {
        for (const Request& request : m_requests)
            if (request.path == path)
                return true;
        return false;
    }

private:
    void handle(QTcpSocket* socket)
    {
        // Headers may arrive in several pieces; the buffer keeps them between calls until the
        // blank line is found.
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.clear();
        // "GET /page HTTP/1.1" yields "/page" as its second part. value() gives an empty array for
        // a malformed line where indexing would run out of range.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        Request request{requestLine.value(1), {}};
        for (const QByteArray& line : lines)
            if (line.toLower().startsWith("user-agent:"))
                request.userAgent = line.mid(11).trimmed();
        // Recorded before the route lookup, so requests that hang or end in 404 are counted too.
        m_requests.append(request);

        const auto route = m_routes.find(request.path);
        if (route == m_routes.end()) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        if (route->second.kind == Kind::Silent)
            return;
        socket->write(route->second.response);
        // disconnectFromHost() lets the pending bytes go out before closing, so the response is
        // not cut short.
        if (route->second.kind == Kind::Complete)
            socket->disconnectFromHost();
    }

    QTcpServer m_server;
    std::map<QByteArray, Route> m_routes;
    QList<Request> m_requests;
    QList<QPointer<QTcpSocket>> m_open;
    std::map<QTcpSocket*, QByteArray> m_buffers;
};

} // namespace quorvane::test
