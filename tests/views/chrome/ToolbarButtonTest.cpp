/*
 * Exercises the toolbar's and the sidebar's icon buttons: what a click triggers and in which
 * order, and how colour and fill follow the enabled, hovered and active states. Clicks and pointer
 * events are sent to the widgets directly, and fills are judged from single pixels of the painted
 * button.
 */
#include "views/chrome/SidebarIconButton.h"
#include "views/chrome/ToolbarButton.h"

#include "ChromeTestSupport.h"

#include "views/chrome/PanelTheme.h"

#include <QTest>

using namespace quorvane;
using quorvane::test::RecordingToolbarHost;

namespace {

class ToolbarButtonTest : public quorvane::test::ChromeSettingsTest {};

} // namespace

TEST_F(ToolbarButtonTest, DismissesTheToolbarBeforeItsActionRuns)
{
    RecordingToolbarHost host;
    host.hovered = true;
    bool toolbarGoneWhenActionRan = false;
    // The action looks at the host while it runs, which proves that the dismissal has already
    // taken effect by then and was not merely requested first.
    ToolbarButton button(QStringLiteral("gear"), [&] {
        host.calls << QStringLiteral("action");
        toolbarGoneWhenActionRan = !host.hovered;
    }, &host);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("dismiss"), QStringLiteral("action")}));
    EXPECT_TRUE(toolbarGoneWhenActionRan);

    host.calls.clear();
    button.setDismissToolbarOnClick(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("action")});
}

TEST_F(ToolbarButtonTest, DisabledIsGrayAndIgnoresClicksUnlessACustomColourIsGiven)
{
    setAppearance(QStringLiteral("Light"));
    int runs = 0;
    // No host is passed here; a button works without a toolbar to dismiss.
    ToolbarButton button(QStringLiteral("eye"), [&] { ++runs; });
    EXPECT_EQ(button.symbolColor(), PanelTheme::lightPanelPrimaryText());
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(button.symbolColor(), QColor(142, 142, 147));
    // The button is still disabled at this point, so the custom colour takes precedence over the
    // gray as well.
    button.setCustomColor(QColor(Qt::red));
    EXPECT_EQ(button.symbolColor(), QColor(Qt::red));
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(button.size(), QSize(28, 28));
}

TEST_F(ToolbarButtonTest, HoverFillFollowsThePointerAndTheTheme)
{
    ToolbarButton button(QStringLiteral("plus"), {});
    button.setAttribute(Qt::WA_TranslucentBackground); // alone, it would be a window with a filled background
    button.setEnabled(false); // the fill shows over a disabled button too
    setAppearance(QStringLiteral("Light"));
    // A point near the left edge at half of the 28 pixel height lies outside the plus, so it shows
    // the fill alone, and with no hover that is fully transparent.
    EXPECT_EQ(quorvane::test::pixelAt(&button, {2, 14}).alpha(), 0);
    quorvane::test::sendEnter(&button);
    ASSERT_TRUE(button.isHovered());
    const QColor lightFill = quorvane::test::pixelAt(&button, {3, 14});
    EXPECT_NEAR(lightFill.alphaF(), 0.08, 0.01);
    EXPECT_EQ(lightFill.red(), 0);
    // The theme changes while the pointer stays over the button, so the fill must be worked out
    // anew when painting: black at 0.08 in light, white at 0.15 in dark. The tolerance of 0.01
    // covers alpha being stored in steps of 1/255.
    setAppearance(QStringLiteral("Dark"));
    const QColor darkFill = quorvane::test::pixelAt(&button, {3, 14});
    EXPECT_NEAR(darkFill.alphaF(), 0.15, 0.01);
    EXPECT_EQ(darkFill.red(), 255);
    quorvane::test::sendLeave(&button);
    EXPECT_EQ(quorvane::test::pixelAt(&button, {3, 14}).alpha(), 0);
}

TEST_F(ToolbarButtonTest, SidebarIconButtonKeepsItsFillWhileActiveAndReportsHover)
{
    int runs = 0;
    SidebarIconButton button(QStringLiteral("arrow.up.arrow.down"), QStringLiteral("Sort"), [&] { ++runs; });
    button.setAttribute(Qt::WA_TranslucentBackground);
    QList<bool> reported;
    QObject::connect(&button, &SidebarIconButton::hoveredChanged, [&](bool h) { reported << h; });
    EXPECT_EQ(button.toolTip(), QStringLiteral("Sort"));
    button.setActive(true);
    quorvane::test::sendEnter(&button);
    quorvane::test::sendLeave(&button);
    EXPECT_EQ(reported, (QList<bool>{true, false}));
    // The pointer has left, so the fill now rests on the active state alone and goes once that is
    // cleared below.
    EXPECT_TRUE(button.showsFill());
    EXPECT_GT(quorvane::test::pixelAt(&button, {3, 14}).alpha(), 0);
    button.setActive(false);
    EXPECT_FALSE(button.showsFill());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
}
