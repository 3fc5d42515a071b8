/*
 * Checks two linked decisions: which kind of session is running and where captures should then
 * come from, and how a rectangle of the desktop is cut out of a portal's picture. The probe gets
 * its facts through replaceable functions, so a table of made-up sessions can drive it without a
 * display. The portal grabber serves grabs from a picture handed to it beforehand, together with
 * the desktop rectangle that picture covers.
 */
#include "platform/capture/PortalScreenGrabber.h"
#include "platform/capture/SessionProbe.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

struct Session {
    bool display = true;
    bool extension = false;
    const char* waylandDisplay = "";
    bool readable = true;
    bool portal = false;
};

SessionProbe probeOf(const Session& s)
{
    SessionProbe::Facts facts;
    // Each function keeps its own copy of the Session, since the probe may call it after this
    // function has returned and the caller's object is gone.
    facts.hasXDisplay = [s] { return s.display; };
    facts.xwaylandExtension = [s] { return s.extension; };
    facts.environment = [s](const char* name) {
        // Any other variable reads as empty, so the environment of the machine running the test
        // has no influence.
        return QByteArray(name) == "WAYLAND_DISPLAY" ? QByteArray(s.waylandDisplay) : QByteArray();
    };
    facts.canReadScreen = [s] { return s.readable; };
    facts.portalScreenshot = [s] { return s.portal; };
    return SessionProbe(facts);
}

TEST(SessionProbeTest, TheSessionDecidesWhereCapturesComeFrom)
{
    using S = SessionProbe::Session;
    using R = SessionProbe::Route;
    struct Case {
        const char* name;
        Session facts;
        S session;
        R route;
        const char* note; // a part of the note; "" for none
    };
    // The facts stand in the order display, extension, WAYLAND_DISPLAY, readable, portal. On
    // XWayland the portal is chosen even if the screen can be read; on plain X11 it is used only
    // when reads are refused.
    const Case cases[] = {
        {"plain X11", {}, S::x11, R::direct, ""},
        {"X11 with a portal", {true, false, "", true, true}, S::x11, R::direct, ""},
        {"XWayland by its extension", {true, true, "", false, true}, S::xwayland, R::portal, "portal"},
        {"XWayland by WAYLAND_DISPLAY", {true, false, "wayland-0", true, true}, S::xwayland, R::portal, "portal"},
        {"XWayland without a portal", {true, true, "", false, false}, S::xwayland, R::none, "no screenshot portal"},
        {"blank WAYLAND_DISPLAY", {true, false, "  ", true, false}, S::x11, R::direct, ""},
        {"X11 refusing reads", {true, false, "", false, false}, S::x11, R::none, "refused"},
        {"X11 refusing reads, a portal", {true, false, "", false, true}, S::x11, R::portal, "portal"},
        {"no X server", {false, false, "wayland-0", false, true}, S::none, R::none, "X11 display"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SessionProbe probe = probeOf(c.facts);
        EXPECT_EQ(probe.session(), c.session);
        EXPECT_EQ(probe.captureRoute(), c.route);
        // An empty note in the table demands an empty note from the probe, not just any text.
        if (*c.note)
            EXPECT_TRUE(probe.captureNote().contains(QLatin1String(c.note))) << probe.captureNote().toStdString();
        else
            EXPECT_TRUE(probe.captureNote().isEmpty());
    }
}

TEST(PortalScreenGrabberTest, RectanglesOfTheScreenMapOntoThePortalsPicture)
{
    struct Case {
        QRect rect;
        QRect desktop;
        QSize picture;
        QRect part;
    };
    // At one and a half, the left edge 1 * 1.5 = 1.5 goes down to 1 and the right edge 4 * 1.5 is
    // 6, giving a width of 5. With the desktop at -100, x = 90 becomes 190 and only 10 of the 40
    // columns fit. An empty desktop gives an empty part.
    const Case cases[] = {
        {QRect(10, 20, 30, 40), QRect(0, 0, 700, 300), QSize(700, 300), QRect(10, 20, 30, 40)},
        // A desktop scaled twice over: every pixel is kept.
        {QRect(10, 20, 30, 40), QRect(0, 0, 700, 300), QSize(1400, 600), QRect(20, 40, 60, 80)},
        // One and a half: outer edges rounded outward.
        {QRect(1, 1, 3, 3), QRect(0, 0, 100, 100), QSize(150, 150), QRect(1, 1, 5, 5)},
        // A desktop not starting at 0, and a rectangle past its edge.
        {QRect(90, 90, 40, 40), QRect(-100, 0, 200, 100), QSize(200, 100), QRect(190, 90, 10, 10)},
        {QRect(0, 0, 10, 10), QRect(), QSize(200, 100), QRect()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortalScreenGrabber::pictureRect(c.rect, c.desktop, c.picture), c.part) << c.rect.x() << "," << c.rect.y();

    PortalScreenGrabber grabber;
    // Without a picture there is nothing to cut from, so a grab is an error.
    EXPECT_FALSE(grabber.grab(QRect(0, 0, 10, 10)).ok());
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.setPixelColor(40, 20, QColor(0xFF, 0x57, 0x33));
    grabber.setPicture(picture, QRect(0, 0, 100, 50));
    // The picture has two pixels per desktop unit, so (20, 10) lands on the marked pixel (40, 20)
    // and 2x2 becomes 4x4.
    const Result<QImage> part = grabber.grab(QRect(20, 10, 2, 2));
    ASSERT_TRUE(part.ok());
    EXPECT_EQ(part->size(), QSize(4, 4));
    EXPECT_EQ(part->pixelColor(0, 0), QColor(0xFF, 0x57, 0x33));
    EXPECT_FALSE(grabber.grab(QRect(200, 200, 5, 5)).ok());
    // A picture of the desktop does not serve single windows: grabbing one fails and the list
    // stays empty.
    EXPECT_FALSE(grabber.grabWindow(42).ok());
    EXPECT_TRUE(grabber.windows(0).isEmpty());
    grabber.clear();
    EXPECT_FALSE(grabber.hasPicture());
}

} // namespace
