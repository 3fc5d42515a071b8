#include "platform/system/CanberraSoundPlayer.h"

#include "platform/Log.h"

#include <canberra.h>

namespace quorvane {

CanberraSoundPlayer::CanberraSoundPlayer() = default;

CanberraSoundPlayer::~CanberraSoundPlayer()
{
    // The context stays open on purpose: the ALSA driver plays on threads
    // that outlive ca_context_destroy, which unloads the driver under them
    // (a crash moments later). One player lives as long as the process.
    if (m_context)
        ca_context_cancel(m_context, 0);
}

bool CanberraSoundPlayer::ensureContext()
{
    if (m_context)
        return true;
    if (m_failed)
        return false;
    int rc = ca_context_create(&m_context);
    if (rc == CA_SUCCESS) {
        rc = ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, "Quorvane",
                                     CA_PROP_APPLICATION_ID, "quorvane", nullptr);
    }
    if (rc == CA_SUCCESS)
        rc = ca_context_open(m_context);
    if (rc != CA_SUCCESS) {
        logFailure(QStringLiteral("open the sound output"), QString::fromUtf8(ca_strerror(rc)));
        if (m_context)
            ca_context_destroy(m_context);
        m_context = nullptr;
        m_failed = true;
        m_lastResult = rc;
        return false;
    }
    return true;
}

bool CanberraSoundPlayer::play(const QString& name)
{
    if (!ensureContext())
        return false;
    const QByteArray id = name.toUtf8();
    m_lastResult = ca_context_play(m_context, 0, CA_PROP_EVENT_ID, id.constData(), nullptr);
    // An unknown name is the caller's business; a broken device is logged once.
    if (m_lastResult != CA_SUCCESS && m_lastResult != CA_ERROR_NOTFOUND && !m_loggedPlayFailure) {
        m_loggedPlayFailure = true;
        logFailure(QStringLiteral("play the sound %1").arg(name), QString::fromUtf8(ca_strerror(m_lastResult)));
    }
    return m_lastResult == CA_SUCCESS;
}

void CanberraSoundPlayer::beep()
{
    play(QStringLiteral("bell"));
}

} // namespace quorvane
