#include "platform/capture/X11ScreenGrabber.h"

#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <unistd.h>

using namespace quorvane;

namespace {

// Four known colours, one per quadrant.
const QColor quadrantColours[4] = {QColor(0xFF, 0x57, 0x33), QColor(0x33, 0x66, 0xCC), QColor(0x00, 0xAA, 0x00),
                                   QColor(0xFF, 0xFF, 0xFF)};

QImage quadrants(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, quadrantColours[(y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1)]);
    return image;
}

bool samePixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            if ((x.pixel(col, row) & 0xFFFFFF) != (y.pixel(col, row) & 0xFFFFFF))
                return false;
    return true;
}

// `rect` of the root as plain GetImage gives it, on a connection of our own.
QImage rawPixels(const QRect& rect)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(rect.x()), int16_t(rect.y()),
                      uint16_t(rect.width()), uint16_t(rect.height()), ~0u),
        nullptr);
    QImage image;
    if (reply && xcb_get_image_data_length(reply) >= rect.width() * rect.height() * 4) {
        image = QImage(rect.size(), QImage::Format_RGB32);
        for (int y = 0; y < rect.height(); ++y)
            std::memcpy(image.scanLine(y), xcb_get_image_data(reply) + y * rect.width() * 4, size_t(rect.width()) * 4);
    }
    std::free(reply);
    xcb_disconnect(c);
    return image;
}

// Every stored pixel, the byte Qt takes for alpha included, is opaque.
bool storedOpaque(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] >> 24) != 0xFF)
                return false;
    }
    return true;
}

class X11ScreenGrabberTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        if (qgetenv("QT_QPA_PLATFORM") != "xcb" || QStandardPaths::findExecutable("display").isEmpty())
            GTEST_SKIP() << "needs the private X display and ImageMagick";
        ASSERT_TRUE(grabber.isValid());
    }
    void TearDown() override
    {
        for (auto& p : m_processes) {
            p->kill();
            p->waitForFinished(5000);
        }
    }

    // Starts a foreign program and waits until it shows a window titled `title`.
    std::optional<CapturableWindow> show(const QString& program, const QStringList& arguments, const QString& title)
    {
        auto process = std::make_unique<QProcess>();
        process->start(program, arguments);
        if (!process->waitForStarted(10000))
            return std::nullopt;
        m_processes.push_back(std::move(process));
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            for (const CapturableWindow& w : grabber.windows(0))
                if (w.title.contains(title))
                    return settled(w.id);
            QThread::msleep(20); // a foreign program's start-up, not a timer of ours
        }
        return std::nullopt;
    }

    // The window once its position stops changing (the window manager places it).
    std::optional<CapturableWindow> settled(quint32 id)
    {
        std::optional<CapturableWindow> last;
        for (int i = 0; i < 200; ++i) {
            std::optional<CapturableWindow> now;
            for (const CapturableWindow& w : grabber.windows(0))
                if (w.id == id)
                    now = w;
            if (now && last && now->frame == last->frame)
                return now;
            last = now;
            QThread::msleep(50);
        }
        return last;
    }

    QString picture(const QString& name, const QImage& image)
    {
        const QString file = path(name);
        EXPECT_TRUE(image.save(file));
        return file;
    }

    X11ScreenGrabber grabber;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_F(X11ScreenGrabberTest, ARegionOverAForeignWindowHasItsExactPixels)
{
    const QImage source = quadrants(240, 160);
    auto window = show("display", {"-title", "capture-probe", "-geometry", "+200+150",
                                   picture("probe.png", source)}, "capture-probe");
    ASSERT_TRUE(window);
    // On a busy machine the program may still be sizing its window to the picture.
    QDeadlineTimer sized(30000);
    while (window && window->frame.size() != source.size() && !sized.hasExpired())
        window = settled(window->id);
    ASSERT_TRUE(window);
    ASSERT_EQ(window->frame.size(), source.size());

    // The foreign program draws its first expose when it gets to it.
    Result<QImage> region = grabber.grab(window->frame);
    QDeadlineTimer drawn(30000);
    while (region.ok() && !samePixels(*region, source) && !drawn.hasExpired()) {
        QThread::msleep(20);
        region = grabber.grab(window->frame);
    }
    ASSERT_TRUE(region.ok()) << region.errorString().toStdString();
    EXPECT_TRUE(samePixels(*region, source));
    // Copied into a translucent image as it is (the loupe does), it stays opaque.
    QImage tile(region->size(), QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    {
        QPainter painter(&tile);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, *region);
    }
    EXPECT_EQ(tile.pixelColor(10, 10), quadrantColours[0]);
    const Result<QImage> alone = grabber.grabWindow(window->id);
    ASSERT_TRUE(alone.ok()) << alone.errorString().toStdString();
    EXPECT_TRUE(samePixels(*alone, source));

    // One pixel of each colour, through a grab that reaches past the screen.
    const QRect root = grabber.rootRect();
    const Result<QImage> edge = grabber.grab(root.adjusted(-50, -50, 50, 50));
    ASSERT_TRUE(edge.ok());
    EXPECT_EQ(edge->size(), root.size());
    const QPoint at = window->frame.topLeft() + QPoint(10, 10);
    EXPECT_EQ(edge->pixelColor(at), quadrantColours[0]);
    EXPECT_FALSE(grabber.grab(QRect(root.right() + 10, 0, 5, 5)).ok());
}

TEST_F(X11ScreenGrabberTest, GrabsAreTheServersPixelsStoredOpaque)
{
    const QImage source = quadrants(240, 160);
    const auto window = show("display", {"-title", "exact-probe", "-geometry", "+200+150",
                                         picture("exact.png", source)}, "exact-probe");
    ASSERT_TRUE(window);
    QDeadlineTimer drawn(30000);
    while (!samePixels(rawPixels(window->frame), source) && !drawn.hasExpired())
        QThread::msleep(20); // the foreign program draws when it gets to it
    ASSERT_TRUE(samePixels(rawPixels(window->frame), source));

    const QRect root = grabber.rootRect();
    const QRect frame = window->frame;
    struct Case {
        const char* what;
        QRect asked;
        QRect expected;
    };
    const Case cases[] = {
        {"the whole screen", root, root},
        {"the window", frame, frame},
        {"an odd rectangle across its edge", QRect(frame.x() - 13, frame.y() + 7, 101, 57),
         QRect(frame.x() - 13, frame.y() + 7, 101, 57)},
        {"past the screen's corner", QRect(root.right() - 40, root.bottom() - 30, 100, 100),
         QRect(root.right() - 40, root.bottom() - 30, 41, 31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result<QImage> grabbed = grabber.grab(c.asked);
        ASSERT_TRUE(grabbed.ok()) << grabbed.errorString().toStdString();
        EXPECT_EQ(grabbed->format(), QImage::Format_RGB32);
        EXPECT_EQ(grabbed->size(), c.expected.size());
        EXPECT_TRUE(samePixels(*grabbed, rawPixels(c.expected)));
        EXPECT_TRUE(storedOpaque(*grabbed));
    }
}

TEST_F(X11ScreenGrabberTest, APictureKeepsItsPixelsThroughLaterGrabsAndAfterItsGrabber)
{
    const QImage source = quadrants(200, 120);
    const auto window = show("display", {"-title", "kept-probe", "-geometry", "+300+200",
                                         picture("kept.png", source)}, "kept-probe");
    ASSERT_TRUE(window);
    // The viewer may size its window to the picture a while after it first
    // stood still on a busy machine: its frame is read again until it shows it.
    QRect frame = window->frame;
    QDeadlineTimer drawn(30000);
    while (!samePixels(rawPixels(frame), source) && !drawn.hasExpired()) {
        QThread::msleep(20);
        for (const CapturableWindow& w : grabber.windows(0))
            if (w.id == window->id)
                frame = w.frame;
    }
    ASSERT_TRUE(samePixels(rawPixels(frame), source)) << "the picture never showed whole in its window";

    QImage kept;
    {
        X11ScreenGrabber own;
        ASSERT_TRUE(own.isValid());
        const Result<QImage> first = own.grab(frame);
        ASSERT_TRUE(first.ok());
        kept = *first;
        // Grabs of other pixels of the same size, one after another and on
        // two threads at once (as the screens of a flow are frozen), each
        // get pixels of their own.
        const QRect elsewhere(frame.topLeft() + QPoint(frame.width() / 2, frame.height() / 2), frame.size());
        const QImage expected = rawPixels(elsewhere.intersected(own.rootRect()));
        std::atomic<bool> allExact = true;
        const auto grabSome = [&] {
            for (int i = 0; i < 10; ++i) {
                const Result<QImage> other = own.grab(elsewhere);
                if (!other.ok() || !samePixels(*other, expected))
                    allExact = false;
            }
        };
        std::thread worker(grabSome);
        grabSome();
        worker.join();
        EXPECT_TRUE(allExact);
        EXPECT_TRUE(samePixels(kept, source));
    }
    // Its grabber and connection are gone; the picture stays as it was.
    EXPECT_TRUE(samePixels(kept, source));
    EXPECT_TRUE(storedOpaque(kept));
}

TEST_F(X11ScreenGrabberTest, WindowsComeFrontMostFirstWithoutOurOwn)
{
    const auto logo = show("xlogo", {"-geometry", "300x300+100+100"}, "xlogo");
    ASSERT_TRUE(logo);
    const auto probe = show("display", {"-title", "front-probe", "-geometry", "+150+150",
                                        picture("front.png", quadrants(100, 100))}, "front-probe");
    ASSERT_TRUE(probe);

    QWidget own;
    own.setWindowTitle(QStringLiteral("our own window"));
    own.resize(120, 80);
    own.show();
    QDeadlineTimer deadline(10000);
    bool listed = false;
    while (!listed && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        for (const CapturableWindow& w : grabber.windows(0))
            listed = listed || w.title == own.windowTitle();
    }
    ASSERT_TRUE(listed);

    const QList<CapturableWindow> others = grabber.windows(::getpid());
    for (const CapturableWindow& w : others)
        EXPECT_NE(w.title, own.windowTitle()) << "our own window is offered";
    ASSERT_GE(others.size(), 2);
    // The probe was mapped last, above xlogo: it comes first.
    qsizetype probeAt = -1, logoAt = -1;
    for (qsizetype i = 0; i < others.size(); ++i) {
        if (others[i].id == probe->id)
            probeAt = i;
        if (others[i].id == logo->id)
            logoAt = i;
    }
    ASSERT_GE(probeAt, 0);
    ASSERT_GE(logoAt, 0);
    EXPECT_LT(probeAt, logoAt);
    EXPECT_EQ(others[logoAt].frame.size(), QSize(300, 300));
}

TEST_F(X11ScreenGrabberTest, AWindowThatIsGoneIsAnError)
{
    const auto window = show("xlogo", {"-geometry", "100x100+10+10"}, "xlogo");
    ASSERT_TRUE(window);
    m_processes.back()->kill();
    m_processes.back()->waitForFinished(5000);
    QDeadlineTimer deadline(10000);
    Result<QImage> gone = grabber.grabWindow(window->id);
    while (gone.ok() && !deadline.hasExpired()) {
        QThread::msleep(20);
        gone = grabber.grabWindow(window->id);
    }
    EXPECT_FALSE(gone.ok());
}

} // namespace

TEST_F(X11ScreenGrabberTest, AHeldWindowComesOutWholeUnderAnotherOne)
{
    EXPECT_TRUE(grabber.usesSharedMemory());
    ASSERT_TRUE(grabber.hasComposite());
    const QImage source = quadrants(200, 160);
    const auto covered = show("display", {"-title", "covered-probe", "-geometry", "+200+150",
                                          picture("covered.png", source)}, "covered-probe");
    ASSERT_TRUE(covered);
    // xlogo mapped later sits on top of the probe's right half.
    const auto cover = show("xlogo", {"-geometry", "150x150+300+200"}, "xlogo");
    ASSERT_TRUE(cover);
    ASSERT_TRUE(covered->frame.intersects(cover->frame));

    // The screen shows xlogo over the probe (once xlogo has drawn).
    QDeadlineTimer drawn(30000);
    Result<QImage> screen = grabber.grab(covered->frame);
    while (screen.ok() && samePixels(*screen, source) && !drawn.hasExpired()) {
        QThread::msleep(20); // xlogo draws when it gets to it
        screen = grabber.grab(covered->frame);
    }
    ASSERT_TRUE(screen.ok());
    EXPECT_FALSE(samePixels(*screen, source));

    grabber.holdWindowContents(true);
    EXPECT_TRUE(grabber.isHoldingWindowContents());
    // The probe paints its covered part into its own pixmap when it gets to it.
    QDeadlineTimer whole(30000);
    Result<QImage> held = grabber.grabWindow(covered->id);
    while (held.ok() && !samePixels(*held, source) && !whole.hasExpired()) {
        QThread::msleep(20);
        held = grabber.grabWindow(covered->id);
    }
    ASSERT_TRUE(held.ok()) << held.errorString().toStdString();
    EXPECT_TRUE(samePixels(*held, source));
    // The screen itself still shows xlogo on top.
    screen = grabber.grab(covered->frame);
    ASSERT_TRUE(screen.ok());
    EXPECT_FALSE(samePixels(*screen, source));
    grabber.holdWindowContents(false);
    EXPECT_FALSE(grabber.isHoldingWindowContents());
}
