#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace quorvane {

class WindowSystem;

// What kind of session the application runs in, and so where the pixels of
// a capture come from: read straight from the X server (X11), through the
// desktop's screenshot portal (XWayland, where other programs' windows are
// out of reach), or nowhere. Asked afresh each time: a portal may start or
// stop while the application runs.
class SessionProbe {
public:
    enum class Session { x11, xwayland, none };
    enum class Route { direct, portal, none };

    // Every fact comes through here, so that tests fake an XWayland session.
    struct Facts {
        std::function<bool()> hasXDisplay;        // an X server answers
        std::function<bool()> xwaylandExtension;  // it calls itself XWAYLAND
        std::function<QByteArray(const char* name)> environment;
        std::function<bool()> canReadScreen;      // a pixel of the root can be read
        std::function<bool()> portalScreenshot;   // a portal offers Screenshot

        // The X server through `windows` (none: no X server), the process
        // environment and the session bus.
        static Facts live(const WindowSystem* windows);
    };

    explicit SessionProbe(Facts facts);

    Session session() const;
    Route captureRoute() const;
    // Why a capture cannot happen, or how it happens when the portal takes
    // the pictures; empty for a plain X11 session.
    QString captureNote() const;

private:
    Facts m_facts;
};

} // namespace quorvane
