/*
 * Carries a termination signal out of the handler, where Qt must not be called, into the event
 * loop. The handler writes the signal number as one byte to end 0 of a socket pair; a notifier on
 * end 1 reads it and emits the Qt signal. A handler gets no object pointer, so the pair is global
 * and only one watcher may exist at a time.
 */
#include "app/UnixSignalWatcher.h"

#include "platform/Log.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvane {
namespace {
int g_pipe[2] = {-1, -1};
}

UnixSignalWatcher::UnixSignalWatcher(QObject* parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0) {
        logFailure(QStringLiteral("watch termination signals"), QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignalWatcher::readPending);

    struct sigaction action {};
    action.sa_handler = &UnixSignalWatcher::handle;
    sigemptyset(&action.sa_mask);
    // Lets interrupted system calls such as read() resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

UnixSignalWatcher::~UnixSignalWatcher()
{
    // The default actions come back before the ends close, so that a late signal does not make the
    // handler write to a closed descriptor.
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        std::signal(sig, SIG_DFL);
    for (int& fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

// Only async-signal-safe work here: one byte into the socket.
void UnixSignalWatcher::handle(int signalNumber)
{
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] ssize_t written = ::write(g_pipe[0], &byte, 1);
}

void UnixSignalWatcher::readPending()
{
    char byte = 0;
    // One byte per call is enough: the notifier fires again while bytes remain, so SIGTERM
    // followed by SIGINT gives 15, then 2.
    if (::read(g_pipe[1], &byte, 1) == 1)
        Q_EMIT terminationRequested(static_cast<unsigned char>(byte));
}

} // namespace quorvane
