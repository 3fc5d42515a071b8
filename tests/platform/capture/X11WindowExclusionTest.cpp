/*
 * Checks two ways of keeping windows out of a capture on a real X server. Without a compositing
 * manager, X11WindowExclusion cuts the windows out of the screen itself and later restores their
 * shapes. With one running, the grabber's own leaveOut builds a picture lacking them while the
 * screen goes on showing them. Both tests stack foreign windows of known colours, wait until the
 * screen shows them, then compare single pixels before, during and after the exclusion.
 */
#include "platform/capture/X11ScreenGrabber.h"
#include "platform/capture/X11WindowExclusion.h"

#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <utility>

using namespace quorvane;

namespace {

// Windows cut out of the screen and given their shapes back, under openbox
// on a private X server, with foreign windows of known pixels.
class X11WindowExclusionTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        if (qgetenv("QT_QPA_PLATFORM") != "xcb" || QStandardPaths::findExecutable("display").isEmpty()
            || QStandardPaths::findExecutable("xeyes").isEmpty())
            GTEST_SKIP() << "needs the private X display, ImageMagick and xeyes";
        ASSERT_TRUE(grabber.isValid());
        ASSERT_TRUE(exclusion.isValid());
    }
    void TearDown() override
    {
        // Shapes go back while the foreign windows still exist, so this comes before the processes
        // are killed. It also covers a test that stopped at a failed assertion between leaveOut
        // and putBack.
        exclusion.putBack();
        for (auto& p : processes) {
            p->kill();
            p->waitForFinished(5000);
        }
    }

    // A foreign window, once shown where the window manager put it.
    std::optional<CapturableWindow> show(const QString& program, const QStringList& arguments, const QString& title)
    {
        auto process = std::make_unique<QProcess>();
        process->start(program, arguments);
        if (!process->waitForStarted(10000))
            return std::nullopt;
        // Kept from here on, even if no window turns up, so that TearDown ends the program.
        processes.push_back(std::move(process));
        std::optional<CapturableWindow> last;
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            std::optional<CapturableWindow> now;
            for (const CapturableWindow& w : grabber.windows(0))
                if (w.title.contains(title))
                    now = w;
            // Two looks in a row, 50 ms apart, must agree on the frame; the first sighting alone
            // may precede the window manager's placement.
            if (now && last && now->frame == last->frame)
                return now;
            last = now;
            // Our own Qt windows may be up at the same time and need their events handled to be
            // painted.
            QCoreApplication::processEvents();
            QThread::msleep(50); // a foreign program's start-up, not a timer of ours
        }
        return std::nullopt;
    }
    QColor screenAt(QPoint at) const
    {
        const Result<QImage> pixel = grabber.grab(QRect(at, QSize(1, 1)));
        // A failed grab gives an invalid colour, which equals none of the test colours, so a wait
        // goes on and an expectation fails.
        return pixel.ok() ? pixel->pixelColor(0, 0) : QColor();
    }
    template <typename Predicate>
    bool waitUntil(Predicate done)
    {
        // The condition is tried before the deadline is looked at, so one that already holds
        // returns true without a pause.
        QDeadlineTimer deadline(20000);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents();
            QThread::msleep(20); // foreign programs draw when they get to it
        }
        return true;
    }
    QString solid(const QString& name, const QColor& colour, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString file = path(name);
        // The function returns a value, which rules out the ASSERT macros; a failed save is
        // recorded and the test goes on.
        EXPECT_TRUE(image.save(file));
        return file;
    }

    X11ScreenGrabber grabber;
    X11WindowExclusion exclusion;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(X11WindowExclusionTest, ACutWindowShowsWhatLiesBeneathAndComesBackWithItsOwnShape)
{
    const QColor orange(0xFF, 0x57, 0x33), blue(0x33, 0x66, 0xCC);
    const auto below = show(QStringLiteral("display"),
                            {"-title", "below", "-geometry", "+100+100", solid("below.png", orange, QSize(400, 300))},
                            QStringLiteral("below"));
    ASSERT_TRUE(below);
    // Held contents: what lies beneath is on the screen the moment the cut is made.
    grabber.holdWindowContents(true);
    const auto above = show(QStringLiteral("display"),
                            {"-title", "above", "-geometry", "+200+150", solid("above.png", blue, QSize(100, 80))},
                            QStringLiteral("above"));
    ASSERT_TRUE(above);
    // xeyes is shaped: outside its eyes the window shows what is under it.
    const auto eyes = show(QStringLiteral("xeyes"), {"-geometry", "120x120+300+200"}, QStringLiteral("xeyes"));
    ASSERT_TRUE(eyes);
    // Both upper windows are asked to lie within the 400x300 orange one: blue spans 200 to 300
    // across and xeyes 300 to 420, inside 100 to 500. Orange is therefore what any hole in them
    // must show.
    const QPoint inAbove = above->frame.center();
    const QPoint eyeCorner = eyes->frame.topLeft() + QPoint(2, 2);
    // A quarter across and half way down, (30, 60) in a 120x120 frame, falls in the left eye. The
    // check against orange below confirms that the point is a painted part.
    const QPoint eyeMiddle = eyes->frame.topLeft() + QPoint(eyes->frame.width() / 4, eyes->frame.height() / 2);
    ASSERT_TRUE(waitUntil([&] { return screenAt(inAbove) == blue && screenAt(eyeCorner) == orange; }));
    const QColor eyeColour = screenAt(eyeMiddle);
    ASSERT_NE(eyeColour, orange);

    // One id is repeated and one is 0: neither may stop the cut, nor spoil the shape that putBack
    // restores.
    exclusion.leaveOut({above->id, eyes->id, above->id, 0});
    EXPECT_TRUE(exclusion.isLeavingOut());
    // Read at once, without waiting: the cut must have reached the server when leaveOut returns,
    // and the held contents supply the orange with no repaint by its program.
    EXPECT_EQ(screenAt(inAbove), orange);
    EXPECT_EQ(screenAt(eyeMiddle), orange);

    exclusion.putBack();
    EXPECT_FALSE(exclusion.isLeavingOut());
    EXPECT_EQ(screenAt(inAbove), blue);
    // Waited for, unlike the plain window above, so the eyes may take a moment to show again.
    ASSERT_TRUE(waitUntil([&] { return screenAt(eyeMiddle) == eyeColour; }));
    // The shaped window kept its shape, the plain one its rectangle.
    EXPECT_EQ(screenAt(eyeCorner), orange);
    // A pixel next to the corner is blue again, which a restored rectangle gives and a rounded or
    // partial shape would not.
    EXPECT_EQ(screenAt(above->frame.topLeft() + QPoint(1, 1)), blue);
    grabber.holdWindowContents(false);
}

// The same under xcompmgr, with the desktop's colour alone or with a
// background pixmap published on the root as desktop programs do.
class CompositedExclusionTest : public X11WindowExclusionTest, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override
    {
        // The base part ends the compositing manager first; only then does closing the connection
        // free the background pixmap it may be using.
        X11WindowExclusionTest::TearDown();
        if (background)
            xcb_disconnect(background);
    }
    // A root-sized pixmap in _XROOTPMAP_ID, `left` and `right` halves; it
    // lives as long as the connection that made it.
    void publishBackground(const QColor& left, const QColor& right)
    {
        background = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(background));
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(background)).data;
        const xcb_pixmap_t pixmap = xcb_generate_id(background);
        xcb_create_pixmap(background, screen->root_depth, pixmap, screen->root, screen->width_in_pixels,
                          screen->height_in_pixels);
        // Two halves: the picture's background cannot come from one sample.
        const xcb_gcontext_t gc = xcb_generate_id(background);
        const quint16 half = screen->width_in_pixels / 2;
        // The left half has to come first: x == 0 is the pass that creates the graphics context,
        // and the second pass only changes its colour. On a 1280 wide root the halves start at 0
        // and 640.
        for (const auto& [colour, x] : {std::pair{left, 0}, std::pair{right, int(half)}}) {
            // rgb() carries alpha in its top byte; the mask leaves the 24 colour bits as the pixel
            // value.
            const quint32 pixel = colour.rgb() & 0xFFFFFF;
            if (x == 0)
                xcb_create_gc(background, gc, pixmap, XCB_GC_FOREGROUND, &pixel);
            else
                xcb_change_gc(background, gc, XCB_GC_FOREGROUND, &pixel);
            const xcb_rectangle_t area{qint16(x), 0, half, screen->height_in_pixels};
            xcb_poly_fill_rectangle(background, pixmap, gc, 1, &area);
        }
        const char name[] = "_XROOTPMAP_ID";
        // The 0 lets the server create the atom if no program has done so yet, and the length
        // leaves out the terminating zero.
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            background, xcb_intern_atom(background, 0, sizeof(name) - 1, name), nullptr);
        ASSERT_TRUE(atom);
        xcb_change_property(background, XCB_PROP_MODE_REPLACE, screen->root, atom->atom, XCB_ATOM_PIXMAP, 32, 1,
                            &pixmap);
        std::free(atom);
        // The reply itself is not needed. The server handles a connection's requests in order, so
        // once it arrives the pixmap is painted and the property is set.
        std::free(xcb_get_input_focus_reply(background, xcb_get_input_focus(background), nullptr));
    }

    // Stays null in the colour variant, which TearDown relies on to know whether there is a
    // connection to close.
    xcb_connection_t* background = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Background, CompositedExclusionTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "pixmap" : "colour"; });

TEST_P(CompositedExclusionTest, GrabsLeaveOurWindowsOutWhileTheScreenShowsThem)
{
    if (QStandardPaths::findExecutable("xcompmgr").isEmpty())
        GTEST_SKIP() << "needs xcompmgr";
    const QColor orange(0xFF, 0x57, 0x33), blue(0x33, 0x66, 0xCC), green(0x00, 0xAA, 0x00), purple(0x60, 0x20, 0x80),
        teal(0x20, 0x80, 0x80);
    // Done before the compositing manager starts, so that the background is already there when it
    // first looks.
    if (GetParam())
        publishBackground(purple, teal);
    auto compositor = std::make_unique<QProcess>();
    compositor->start(QStringLiteral("xcompmgr"), QStringList());
    ASSERT_TRUE(compositor->waitForStarted(10000));
    processes.push_back(std::move(compositor));
    // A started process is not yet a working manager, so the test waits until the grabber sees it
    // in charge.
    ASSERT_TRUE(waitUntil([&] { return grabber.compositingManagerRuns(); }));

    const auto below = show(QStringLiteral("display"),
                            {"-title", "below", "-geometry", "+100+100", solid("below.png", orange, QSize(400, 300))},
                            QStringLiteral("below"));
    ASSERT_TRUE(below);
    // Ours: over the orange window and beyond it, over the bare desktop.
    QWidget ours;
    ours.setWindowTitle(QStringLiteral("ours"));
    ours.setAutoFillBackground(true);
    QPalette palette = ours.palette();
    palette.setColor(QPalette::Window, blue);
    ours.setPalette(palette);
    // Asked to span 400 to 700 across while the orange window ends near 500, so one part covers
    // orange and the rest the bare desktop.
    ours.setGeometry(400, 200, 300, 150);
    ours.show();
    std::optional<CapturableWindow> own;
    // Each round stores the latest frame, so the positions derived from it later are those at
    // which blue was really seen.
    ASSERT_TRUE(waitUntil([&] {
        for (const CapturableWindow& w : grabber.windows(0))
            if (w.id == quint32(ours.winId()))
                own = w;
        return own && screenAt(own->frame.center()) == blue;
    }));
    // A foreign window above ours, and xeyes, shaped, over a corner of it.
    const auto above = show(QStringLiteral("display"),
                            {"-title", "above", "-geometry", QStringLiteral("+%1+%2").arg(own->frame.x() + 20).arg(own->frame.y() + 20),
                             solid("above.png", green, QSize(60, 40))},
                            QStringLiteral("above"));
    ASSERT_TRUE(above);
    // Its corner is placed 60 pixels in from our lower right corner, so about a quarter of the
    // 120x120 window lies over ours.
    const auto eyes = show(QStringLiteral("xeyes"),
                           {"-geometry", QStringLiteral("120x120+%1+%2").arg(own->frame.right() - 60).arg(own->frame.bottom() - 60)},
                           QStringLiteral("xeyes"));
    ASSERT_TRUE(eyes);

    const QRect mine = own->frame;
    // Ten pixels inside the orange window's right edge and forty beyond it: two points in our
    // window with different things beneath. The assertion after them guards against a window
    // manager that placed the windows otherwise.
    const QPoint overOrange(below->frame.right() - 10, mine.center().y());
    const QPoint overDesktop(below->frame.right() + 40, mine.center().y());
    const QPoint inAbove = above->frame.center();
    const QPoint eyeCorner = eyes->frame.topLeft() + QPoint(2, 2);
    ASSERT_TRUE(mine.contains(overOrange) && mine.contains(overDesktop) && mine.contains(eyeCorner));
    ASSERT_TRUE(waitUntil([&] { return screenAt(overOrange) == blue && screenAt(inAbove) == green; }));
    // The colour is taken from the screen, not assumed, and compared with the same spot in the
    // picture later.
    const QColor eyeMiddle = screenAt(eyes->frame.center());
    // The desktop as the compositing manager shows it, where no window is.
    const QColor desktop = screenAt(grabber.rootRect().topRight() + QPoint(-5, 5));
    if (GetParam()) {
        ASSERT_EQ(desktop, teal);
    }
    // With the pixmap, the expected colour depends on the half of the root a point is in; without
    // it, one sample holds for the whole desktop.
    const auto backgroundAt = [&](QPoint p) {
        return !GetParam() ? desktop : p.x() < grabber.rootRect().width() / 2 ? purple : teal;
    };

    grabber.leaveOut({quint32(ours.winId())});
    // The margin of 50 brings in surroundings of our window too, so a shifted or too large cut
    // would show.
    const Result<QImage> picture = grabber.grab(mine.adjusted(-50, -50, 50, 50));
    ASSERT_TRUE(picture.ok()) << picture.errorString().toStdString();
    // Turns a screen position into one in the picture: the corner of our window is at (50, 50)
    // because of the margin.
    const auto at = [&](QPoint p) { return picture->pixelColor(p - mine.topLeft() + QPoint(50, 50)); };
    EXPECT_EQ(at(overOrange), orange);
    EXPECT_EQ(at(overDesktop), backgroundAt(overDesktop));
    EXPECT_EQ(at(inAbove), green);
    EXPECT_EQ(at(eyes->frame.center()), eyeMiddle);
    // Outside its eyes xeyes shows what lies beneath: no longer ours.
    EXPECT_EQ(at(eyeCorner), backgroundAt(eyeCorner));
    // Single points could miss a leftover strip, so every pixel is compared with our blue; none of
    // the other chosen colours equals it.
    for (int y = 0; y < picture->height(); ++y)
        for (int x = 0; x < picture->width(); ++x)
            ASSERT_NE(picture->pixelColor(x, y), blue) << x << "," << y;

    // The screen still shows ours, read on a connection of its own.
    X11ScreenGrabber screen;
    // leaveOut was called on the other grabber alone, so blue here shows that its list neither
    // hides the window nor affects this one.
    const Result<QImage> shown = screen.grab(QRect(overOrange, QSize(1, 1)));
    ASSERT_TRUE(shown.ok());
    EXPECT_EQ(shown->pixelColor(0, 0), blue);

    // An empty list ends the exclusion, and the same grabber reads our window again at once.
    grabber.leaveOut({});
    EXPECT_EQ(screenAt(overOrange), blue);
}

} // namespace
