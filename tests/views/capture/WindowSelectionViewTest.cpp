/*
 * Checks how a window is picked for capture, first through the static hit test and size filter,
 * then through a live view with a made-up pointer. Window frames are in native pixels while the
 * pointer is in the view's own points, and the CaptureScreen given to setWindows() links the two.
 * The view reads the pointer through a callback, so a test changes its variable and then calls
 * pointerMoved() to have the view look again.
 */
#include "views/capture/WindowSelectionView.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// xeyes in front of xlogo, which it partly covers.
const CapturableWindow eyes{2, QRect(150, 150, 100, 100), QStringLiteral("xeyes"), 0};
const CapturableWindow logo{1, QRect(100, 100, 300, 300), QStringLiteral("xlogo"), 0};

TEST(WindowSelection, TheFrontMostWindowUnderThePointWins)
{
    const QList<CapturableWindow> frontFirst = {eyes, logo};
    struct Case {
        QPoint at;
        std::optional<quint32> window;
    };
    // The frame of xlogo starts at 100 and is 300 wide, so 399 is its last pixel and 400 is
    // already outside. At (200, 200) both windows match and the earlier one in the list wins.
    for (const Case& c : {Case{{200, 200}, 2}, Case{{120, 120}, 1}, Case{{399, 399}, 1}, Case{{400, 400}, {}},
                          Case{{10, 10}, {}}}) {
        const auto found = WindowSelectionView::windowAt(frontFirst, c.at);
        EXPECT_EQ(found ? std::optional<quint32>(found->id) : std::nullopt, c.window) << c.at.x() << "," << c.at.y();
    }
}

TEST(WindowSelection, OnlyWindowsMoreThanFiftyPointsEachWayAreOffered)
{
    const QList<CaptureScreen> screens = {CaptureScreen{QRectF(0, 0, 1000, 800), 1.0, QPoint()},
                                          CaptureScreen{QRectF(1000, 0, 500, 400), 2.0, QPoint(1000, 0)}};
    // Frames are native and are measured in points of their screen: 101 / 2 = 50.5 is offered, 100
    // / 2 = 50 is not, as the limit itself is excluded.
    const QList<CapturableWindow> all = {
        {1, QRect(0, 0, 40, 300), "thin", 0},
        {2, QRect(0, 0, 51, 51), "small", 0},
        {3, QRect(0, 0, 50, 300), "fifty", 0},
        {4, QRect(1100, 0, 101, 300), "ratio two: 50.5 points", 0},
        {5, QRect(1100, 0, 100, 300), "ratio two: 50 points", 0},
    };
    QList<quint32> offered;
    for (const auto& w : WindowSelectionView::offeredWindows(all, screens))
        offered << w.id;
    EXPECT_EQ(offered, (QList<quint32>{2, 4}));
}

TEST(WindowSelection, TheViewHighlightsAtOnceAndReportsTheClickedWindow)
{
    WindowSelectionView view;
    view.resize(800, 600);
    QPointF pointer(200, 200);
    view.setPointerSource([&pointer] { return pointer; });
    // No pointerMoved() follows: setWindows() has to look up the window under a resting pointer by
    // itself.
    view.setWindows({eyes, logo}, CaptureScreen{QRectF(0, 0, 800, 600), 1.0, QPoint()});
    ASSERT_TRUE(view.hoveredWindow());
    EXPECT_EQ(view.hoveredWindow()->id, 2u);

    QSignalSpy selected(&view, &WindowSelectionView::windowSelected);
    QSignalSpy cancelled(&view, &WindowSelectionView::cancelled);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(200, 200));
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0][0].value<CapturableWindow>().id, 2u);

    pointer = QPointF(600, 500);
    view.pointerMoved();
    EXPECT_FALSE(view.hoveredWindow());
    // Both windows end before (600, 500), and a click that hits no window counts as a cancel.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(600, 500));
    EXPECT_EQ(cancelled.size(), 1);

    pointer = QPointF(200, 200);
    view.pointerMoved();
    const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The highlight is blue over the window, inside its border too.
    EXPECT_GT(shot.pixelColor(200, 200).blue(), shot.pixelColor(200, 200).red());
    // The frame of xeyes starts at x 150, so 151 lies within the border, which is drawn in the
    // plain colour.
    EXPECT_EQ(shot.pixelColor(151, 200), QColor(0, 122, 255));

    // Without a compositor: the frozen screen under the veil, never black.
    QImage frozen(800, 600, QImage::Format_RGB32);
    frozen.fill(QColor(200, 200, 200));
    view.setFrozenPicture(frozen);
    const QImage painted = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // (700, 500) is outside both windows, so only the veil changes it: 200 * 0.7 = 140, give or
    // take rounding.
    EXPECT_NEAR(painted.pixelColor(700, 500).red(), 200 * 0.7, 2);
    EXPECT_EQ(shot.isNull(), false);
}

TEST(WindowSelection, OnASecondScreenEachOverlayHighlightsItsOwnPart)
{
    // The second screen starts at native x 1000 with ratio 2; a window
    // spanning both screens is found from either overlay.
    WindowSelectionView second;
    second.resize(500, 400);
    QPointF pointer(10, 10); // local points: native (1020, 20)
    second.setPointerSource([&pointer] { return pointer; });
    // It covers native x 900 to 1299. The later move to local 160 also proves the scaling: without
    // the ratio it would be 1160, still inside the window.
    const CapturableWindow spanning{9, QRect(900, 0, 400, 200), "spanning", 0};
    second.setWindows({spanning}, CaptureScreen{QRectF(1000, 0, 500, 400), 2.0, QPoint(1000, 0)});
    ASSERT_TRUE(second.hoveredWindow());
    EXPECT_EQ(second.hoveredWindow()->id, 9u);
    pointer = QPointF(160, 10); // native 1320: past the window
    second.pointerMoved();
    EXPECT_FALSE(second.hoveredWindow());
}

} // namespace
