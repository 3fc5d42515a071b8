/*
 * Works out the session, then the capture route, then a sentence for the user, each step built on
 * the one before. The answers rest on the functions in Facts, and an unset function counts as a
 * no. No result is stored, so a later call can answer differently.
 */
#include "platform/capture/SessionProbe.h"

#include "platform/capture/PortalCapture.h"
#include "platform/x11/WindowSystem.h"

namespace quorvane {

// The functions keep the bare pointer, so `windows` must outlive the probe and its copies of them;
// null is allowed and reads as no X server.
SessionProbe::Facts SessionProbe::Facts::live(const WindowSystem* windows)
{
    Facts facts;
    facts.hasXDisplay = [windows] { return windows != nullptr; };
    facts.xwaylandExtension = [windows] { return windows && windows->isXWayland(); };
    facts.environment = [](const char* name) { return qgetenv(name); };
    facts.canReadScreen = [windows] { return windows && windows->canReadScreen(); };
    facts.portalScreenshot = [] { return PortalCapture::hasScreenshot(); };
    return facts;
}

SessionProbe::SessionProbe(Facts facts) : m_facts(std::move(facts)) {}

SessionProbe::Session SessionProbe::session() const
{
    // Asked first: without an X server the session is none, even when WAYLAND_DISPLAY is set.
    if (!m_facts.hasXDisplay || !m_facts.hasXDisplay())
        return Session::none;
    // Either sign will do: some XWayland builds lack the extension, and a
    // Wayland session always names its display.
    const bool wayland = (m_facts.xwaylandExtension && m_facts.xwaylandExtension())
        || (m_facts.environment && !m_facts.environment("WAYLAND_DISPLAY").trimmed().isEmpty());
    return wayland ? Session::xwayland : Session::x11;
}

SessionProbe::Route SessionProbe::captureRoute() const
{
    // A function, so that the portal is asked only where its answer matters: an X11 session with a
    // readable screen never gets that far.
    const auto portal = [this] { return m_facts.portalScreenshot && m_facts.portalScreenshot(); };
    switch (session()) {
    case Session::x11:
        if (m_facts.canReadScreen && m_facts.canReadScreen())
            return Route::direct;
        return portal() ? Route::portal : Route::none;
    // canReadScreen is not consulted here, since a readable root would still lack other programs'
    // windows.
    case Session::xwayland:
        return portal() ? Route::portal : Route::none;
    case Session::none:
        break;
    }
    return Route::none;
}

QString SessionProbe::captureNote() const
{
    const Session kind = session();
    switch (captureRoute()) {
    case Route::direct:
        return {};
    case Route::portal:
        return QStringLiteral("Captures and colour picks go through the desktop's screenshot portal, which may ask "
                              "before each one.");
    case Route::none:
        break;
    }
    // No route is left, and the session tells which reason applies.
    switch (kind) {
    case Session::none:
        return QStringLiteral("Screen capture needs an X11 display.");
    case Session::xwayland:
        return QStringLiteral("Under Wayland, other applications' windows cannot be read, and the desktop offers no "
                              "screenshot portal.");
    case Session::x11:
        break;
    }
    // Reached only on X11, once both the direct read and the portal have failed.
    return QStringLiteral("The X server refused to let the screen be read, and the desktop offers no screenshot "
                          "portal.");
}

} // namespace quorvane
