/*
 * Checks when the toolbar family (toolbar, controls island, side panel and badge) is on screen,
 * and how its bars are animated, cut and clickable. Tests feed hover, dock, anchor and mode
 * changes into the manager, step the scheduler past the delays, and read visibility back. The rule
 * numbers in comments and messages give the order in which the conditions win: a lower number
 * beats a higher one. The last tests depend on windowSystem.compositor, which is set before the
 * manager is made because the bars take their look from it then.
 */
#include "WindowTestFixture.h"
#include "support/ManualClock.h"

#include "views/chrome/FloatingToolbar.h"
#include "views/chrome/SymbolIcons.h"
#include "windows/PanelWindows.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>

using namespace quorvane;
using quorvane::test::WindowManagerTest;

namespace {

// Adds two readings of the toolbar that plain widget calls would get wrong: whether it can really
// be seen, and where its bar is without the shadow.
class ToolbarRuleTest : public WindowManagerTest {
protected:
    // Visibility alone is not enough: during a drag the window stays visible with an alpha of 0.
    bool toolbarShown() const { return manager->toolbarWindow()->isVisible() && manager->toolbarWindow()->alpha() > 0; }
    // The bar inside the toolbar window's shadow, in y-up space.
    QRectF barFrame() const
    {
        // The frame is y-up, so its y is the lower edge and is raised by the bottom margin, not
        // the top one.
        const QRectF f = manager->frameOf(manager->toolbarWindow());
        const QMargins m = FloatingToolbar::frameStyle(false).shadowMargins();
        return QRectF(f.x() + m.left(), f.y() + m.bottom(), f.width() - m.left() - m.right(),
                      f.height() - m.top() - m.bottom());
    }
};

} // namespace

TEST_F(ToolbarRuleTest, TheToolbarShowsOnHoverAndGoesTwoTenthsAfterTheLastDeparture)
{
    WindowManager& wm = makeWithWindow();
    EXPECT_FALSE(toolbarShown()) << "rule 13: nothing hovered";
    wm.dock().setDockHovered(true);
    EXPECT_TRUE(toolbarShown());
    EXPECT_TRUE(wm.sidebarControlsWindow()->isVisible());
    // In y-up space the bar's bottom() is its upper edge and the band's top() its lower edge, so
    // the two facing edges are compared.
    EXPECT_EQ(barFrame().bottom(), frame().top() - 2) << "2 points below the top band (y-up)";
    wm.dock().setDockHovered(false);
    // Half of the 0.2 seconds pass before the pointer reaches the toolbar. The 0.3 after that
    // would run out the first delay if the new hover had not called it off.
    scheduler.advance(0.1);
    wm.panels().setToolbarHovered(true);
    scheduler.advance(0.3);
    EXPECT_TRUE(toolbarShown()) << "crossing from the band to the toolbar keeps it";
    wm.panels().setToolbarHovered(false);
    // 0.19 and then 0.02 more, 0.21 in all, place the end of the delay between the two checks.
    scheduler.advance(0.19);
    EXPECT_TRUE(toolbarShown());
    scheduler.advance(0.02);
    EXPECT_FALSE(toolbarShown());
}

// Walks through the rules on one manager, so each step must undo its own condition or the next
// rule would be hidden behind it.
TEST_F(ToolbarRuleTest, RulesInOrder)
{
    WindowManager& wm = makeWithWindow();
    pointer.state.position = QPoint(600, 100); // over the top band
    wm.dock().setDockHovered(true);
    ASSERT_TRUE(toolbarShown());

    // 10: a drag turns the family invisible in place.
    window->move(window->pos() + QPoint(1, 0));
    EXPECT_TRUE(wm.isDraggingWindow());
    EXPECT_TRUE(wm.toolbarWindow()->isVisible());
    EXPECT_EQ(wm.toolbarWindow()->alpha(), 0.0);
    scheduler.advance(0.1);
    EXPECT_TRUE(toolbarShown()) << "opaque again after the drag";

    // 6: canvas mode hides everything.
    wm.toggleCanvasMode();
    EXPECT_FALSE(wm.toolbarWindow()->isVisible());
    wm.toggleCanvasMode();
    scheduler.advance(0.1);

    // 5: another desktop hides it only with "ShowOnAllDesktops" off.
    windowSystem.otherDesktop.insert(quint32(window->winId()));
    // A changed setting or desktop is not noticed by itself in this test; the rules are run again
    // by hand.
    wm.panels().updateToolbarVisibility();
    EXPECT_TRUE(toolbarShown()) << "every desktop shows it: the desktop is not consulted";
    defaults->set(SettingsKeys::showOnAllDesktops, false);
    wm.panels().updateToolbarVisibility();
    EXPECT_FALSE(wm.toolbarWindow()->isVisible());
    // Left in place, the other desktop would keep the toolbar hidden and mask the rules that
    // follow.
    windowSystem.otherDesktop.clear();

    // 12: KeepToolbarOpen holds it without hover, but not over a collapsed dock.
    wm.dock().setDockHovered(false);
    defaults->set(SettingsKeys::keepToolbarOpen, true);
    wm.panels().updateToolbarVisibility();
    EXPECT_TRUE(toolbarShown());
    wm.dock().setDockCollapsed(true);
    scheduler.runPending();
    wm.panels().updateToolbarVisibility();
    EXPECT_FALSE(toolbarShown()) << "rule 9 comes first";

    // 4: a hidden main window takes the family with it.
    wm.dock().setDockCollapsed(false);
    // The dock is opened and hovered again, so that hiding the main window is the one reason left
    // for the toolbar to go.
    scheduler.advance(0.1);
    wm.dock().setDockHovered(true);
    window->hide();
    wm.panels().updateToolbarVisibility();
    EXPECT_FALSE(wm.toolbarWindow()->isVisible());
}

TEST_F(ToolbarRuleTest, AnEdgeMoveKeepsTheToolbarAwayUntilTheBandIsBack)
{
    WindowManager& wm = makeWithWindow();
    wm.dock().setDockHovered(true);
    wm.setAnchor(WindowAnchor::Right);
    EXPECT_FALSE(wm.toolbarWindow()->isVisible()) << "rule 7";
    // Long enough for the band to arrive, after which the toolbar is no longer deferred.
    scheduler.advance(2);
    EXPECT_FALSE(wm.panels().deferToolbarUntilSidebarVisible());
    // A fresh arrival of the pointer, off and then on, brings the toolbar up at the new edge.
    wm.dock().setDockHovered(false);
    wm.dock().setDockHovered(true);
    EXPECT_TRUE(toolbarShown());
    // On the right edge the toolbar stands to the left of the band, so the bar's right side faces
    // the band's left one.
    EXPECT_EQ(barFrame().right(), frame().left() - 2) << "beside the right band";
}

TEST_F(ToolbarRuleTest, SidePanelsKeepTheirViewUntilTheKindChanges)
{
    WindowManager& wm = makeWithWindow();
    // Counts how often the factory is asked for a view; a second call for the same kind would
    // throw away what the user had set in the panel.
    int made = 0;
    ToolbarViews views;
    views.sidePanel = [&](SidebarPanelKind) {
        ++made;
        auto* label = new QLabel(QStringLiteral("panel"));
        label->setFixedSize(300, 200);
        return label;
    };
    wm.setToolbarViews(views);
    wm.dock().setDockHovered(true);
    wm.panels().toggleSidebarPanel(SidebarPanelKind::Explorer);
    EXPECT_TRUE(wm.explorerPanelWindow()->isVisible());
    EXPECT_EQ(made, 1);
    // Repositioning lays out the open panel again, which is where a needless new view would come
    // from.
    wm.updateToolbarPosition();
    wm.updateToolbarPosition();
    EXPECT_EQ(made, 1) << "the same kind keeps its view";
    wm.panels().toggleSidebarPanel(SidebarPanelKind::Sort);
    EXPECT_EQ(wm.panels().activeSidebarPanel(), SidebarPanelKind::Sort);
    EXPECT_EQ(made, 2);
    // Toggling the kind that is already active closes the panel.
    wm.panels().toggleSidebarPanel(SidebarPanelKind::Sort);
    EXPECT_FALSE(wm.panels().activeSidebarPanel());
    EXPECT_FALSE(wm.explorerPanelWindow()->isVisible());
}

TEST_F(ToolbarRuleTest, ClosingTheSidePanelWithThePointerOnTheToolbarSchedulesNoHide)
{
    WindowManager& wm = makeWithWindow();
    // The pointer counts as on the toolbar throughout, so neither the panel's hover nor its
    // closing is a departure that may start the hide delay.
    wm.panels().setToolbarHovered(true);
    wm.setSidebarPanelPresented(SidebarPanelKind::Filter);
    wm.setSidebarPanelHovered(true);
    EXPECT_FALSE(wm.panels().hasPendingToolbarHide()) << "a panel's hover is recorded, not reported";
    wm.setSidebarPanelPresented(std::nullopt);
    EXPECT_FALSE(wm.panels().hasPendingToolbarHide());
}

TEST_F(ToolbarRuleTest, TheBadgeMarksACollapsedDockAndStaysDuringLoading)
{
    WindowManager& wm = makeWithWindow();
    EXPECT_FALSE(wm.panels().badgeWindow()->isVisible());
    wm.dock().setDockCollapsed(true);
    scheduler.runPending();
    EXPECT_TRUE(wm.panels().badgeWindow()->isVisible());
    // Centred on the top edge of the visible frame: 640 - 35 = 605, and 770 - 24 = 746.
    EXPECT_EQ(manager->frameOf(wm.panels().badgeWindow()), QRectF(605, 746, 70, 24));
    wm.dock().revealDockFromBadgeClick();
    EXPECT_FALSE(wm.panels().badgeWindow()->isVisible()) << "hidden while the band shows";
}

TEST_F(ToolbarRuleTest, ARightClickOnTheBadgeShowsTheDockBackgroundMenu)
{
    WindowManager& wm = makeWithWindow();
    wm.dock().setDockCollapsed(true);
    // The badge appears on a scheduled turn, not inside setDockCollapsed().
    scheduler.runPending();
    ASSERT_TRUE(wm.panels().badgeWindow()->isVisible());
    QList<QPoint> shown;
    wm.setDockBackgroundMenu([&shown](QPoint at) { shown << at; });

    // A right click on the badge's own view reaches the window around it.
    QWidget* target = wm.panels().badgeWindow();
    if (auto* panel = qobject_cast<PanelWindow*>(wm.panels().badgeWindow()); panel && panel->content())
        target = panel->content();
    // The first point is local to the widget, the second global; the global one must arrive at the
    // menu callback.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(3, 3), QPoint(613, 20));
    QApplication::sendEvent(target, &click);
    // sendEvent() returns after the event is handled, so an empty list here proves that the menu
    // was put off.
    EXPECT_TRUE(shown.isEmpty()) << "shown on the next turn, outside the badge's event";
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, QList<QPoint>{QPoint(613, 20)});

    // Canvas mode has no dock: no menu.
    wm.toggleCanvasMode();
    scheduler.runPending();
    QContextMenuEvent again(QContextMenuEvent::Mouse, QPoint(3, 3), QPoint(613, 20));
    QApplication::sendEvent(wm.panels().badgeWindow(), &again);
    QCoreApplication::processEvents();
    // The count stays at the one menu from before.
    EXPECT_EQ(shown.size(), 1);
}

// The bridge watch keeps the toolbar up while the pointer crosses the gap to the band. Floating,
// it must stop and its hover flag be cleared, or a stale hover could hold the toolbar.
TEST_F(ToolbarRuleTest, FloatingHidesTheFamilyAndStopsTheBridgeWatch)
{
    WindowManager& wm = makeWithWindow();
    wm.dock().setDockHovered(true);
    ASSERT_TRUE(wm.panels().bridgeMonitorRunning());
    wm.setSidebarMode(SidebarMode::Floating);
    EXPECT_FALSE(wm.panels().bridgeMonitorRunning());
    EXPECT_FALSE(wm.panels().toolbarBridgeIsHovered());
    EXPECT_FALSE(wm.toolbarWindow()->isVisible());
}

TEST_F(ToolbarRuleTest, ThePositionMenuListsTheEdgesAndMovesTheDock)
{
    windowSystem.compositor = false;
    WindowManager& wm = makeWithWindow();
    // The caller owns the menu that makePositionMenu() returns.
    std::unique_ptr<QMenu> menu(wm.panels().makePositionMenu());
    EXPECT_EQ(menu->title(), QStringLiteral("Display Position"));
    ASSERT_EQ(menu->actions().size(), 4);
    QStringList titles;
    for (QAction* action : menu->actions()) {
        titles << action->text();
        EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
        // A symbol that is not found still gives an icon that is not null, so the drawn pixels are
        // compared with the fallback's in the same colour and size.
        EXPECT_NE(action->icon().pixmap(16).toImage(),
                  SymbolIcons::icon(SymbolIcons::fallbackName(), menu->palette().color(QPalette::WindowText))
                      .pixmap(16)
                      .toImage())
            << "a symbol of its own, not the placeholder";
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Top"), QStringLiteral("Bottom"), QStringLiteral("Left"),
                                   QStringLiteral("Right")}));
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    // Index 2 is Left, as the titles above establish; the dock reaches it after the scheduled
    // move.
    menu->actions()[2]->trigger();
    scheduler.advance(2);
    EXPECT_EQ(wm.currentAnchor(), WindowAnchor::Left);
}

TEST_F(ToolbarRuleTest, ThePositionMenuShowsACheckMarkOnTheCurrentEdgeOnly)
{
    // The style draws no check mark beside an item's icon, only the icon of
    // its state: the current edge's icon must show the mark when on.
    windowSystem.compositor = false;
    WindowManager& wm = makeWithWindow();
    for (WindowAnchor current : {WindowAnchor::Top, WindowAnchor::Bottom, WindowAnchor::Left, WindowAnchor::Right}) {
        wm.setAnchor(current);
        // The menu is built after the move has ended, as its checked entry is fixed from the
        // current edge at that time.
        scheduler.advance(2);
        std::unique_ptr<QMenu> menu(wm.panels().makePositionMenu());
        // Drawn in the menu's own text colour and at the size used below, since the images are
        // compared pixel by pixel.
        const QImage mark =
            SymbolIcons::icon(QStringLiteral("checkmark"), menu->palette().color(QPalette::WindowText)).pixmap(16).toImage();
        for (QAction* action : menu->actions()) {
            // Each action carries its edge as the anchor's string, which does not depend on the
            // title shown.
            const bool isCurrent = action->data().toString() == toString(current);
            SCOPED_TRACE(action->text().toStdString() + " with the dock at " + toString(current).toStdString());
            EXPECT_EQ(action->isChecked(), isCurrent);
            const QImage drawn = action->icon().pixmap(QSize(16, 16), QIcon::Normal,
                                                       action->isChecked() ? QIcon::On : QIcon::Off).toImage();
            // Works both ways: the current edge must show the mark, and the other three must not.
            EXPECT_EQ(drawn == mark, isCurrent);
        }
    }
}

TEST_F(ToolbarRuleTest, TheOpenPositionMenuHoldsTheToolbarItCameFrom)
{
    WindowManager& wm = makeWithWindow();
    wm.panels().setToolbarHovered(true);
    ASSERT_TRUE(toolbarShown());
    wm.panels().presentPositionMenu();
    // The menu opens on a scheduled turn that is already due, so a step of zero time is enough.
    scheduler.advance(0);
    QMenu* menu = nullptr;
    // The menu is looked up among the application's top-level widgets, as presentPositionMenu()
    // hands nothing back here.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<QMenu*>(widget); candidate && candidate->isVisible())
            menu = candidate;
    ASSERT_TRUE(menu) << "the position menu open";
    // The pointer leaves the toolbar for the menu.
    wm.panels().setToolbarHovered(false);
    // Five times the usual delay of 0.2 seconds: the open menu has to suspend the hide, not just
    // lengthen it.
    scheduler.advance(1);
    EXPECT_TRUE(toolbarShown()) << "the toolbar stays while its menu is up";
    // Closing the menu starts the normal delay, since the pointer is no longer on the toolbar.
    menu->close();
    scheduler.advance(0.3);
    EXPECT_FALSE(toolbarShown()) << "and goes once the menu closed with the pointer elsewhere";
}

namespace {

// Counts the hides a window goes through: shown again at once still blinks.
class HideCounter : public QObject {
public:
    // The window does not own the counter. Hides are counted from here on, so it is made after the
    // toolbar has come up.
    explicit HideCounter(QWidget* window) { window->installEventFilter(this); }
    int hides = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            ++hides;
        // The event is passed on, so that counting does not change how the window behaves.
        return false;
    }
};

} // namespace

// Runs dismissToolbarImmediately() over five starts. The toolbar may stay only if it is set to be
// kept open and the dock is not collapsed; the last case has the setting on and still hides,
// because the collapsed dock comes before it. Where it stays, it must do so without a single hide,
// as a quick hide and show would be seen as a blink.
TEST_F(ToolbarRuleTest, AToolbarButtonsDismissalLeavesAToolbarKeptOpenOnTheScreen)
{
    struct Case {
        const char* what;
        bool keepOpen;
        SidebarMode mode;
        bool collapsed;
        bool staysShown;
    };
    const Case cases[] = {
        {"hover only, docked", false, SidebarMode::Dock, false, false},
        {"hover only, floating", false, SidebarMode::Floating, false, false},
        {"kept open, docked", true, SidebarMode::Dock, false, true},
        {"kept open, floating", true, SidebarMode::Floating, false, true},
        {"kept open over a collapsed dock, shown by hover", true, SidebarMode::Dock, true, false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh settings file: the window state saved by a case is no start for the next.
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings-%1.json").arg(++round)), &scheduler);
        // Written before the manager is made, so that it starts with the case's value.
        defaults->set(SettingsKeys::keepToolbarOpen, c.keepOpen);
        WindowManager& wm = makeWithWindow();
        if (c.mode == SidebarMode::Floating) {
            wm.setSidebarMode(SidebarMode::Floating);
            scheduler.advance(1);
        }
        if (c.collapsed) {
            wm.dock().setDockCollapsed(true);
            scheduler.advance(1);
        }
        // Hover and an open side panel are the state in which a button of the toolbar is pressed;
        // in the collapsed case hover alone has the toolbar up.
        wm.panels().setToolbarHovered(true);
        wm.setSidebarPanelPresented(SidebarPanelKind::Sort);
        ASSERT_TRUE(toolbarShown());
        ASSERT_TRUE(wm.explorerPanelWindow()->isVisible());
        HideCounter toolbarHides(wm.toolbarWindow());
        HideCounter controlsHides(wm.sidebarControlsWindow());

        wm.dismissToolbarImmediately();
        EXPECT_FALSE(wm.panels().activeSidebarPanel()) << "the side panel closes either way";
        EXPECT_FALSE(wm.explorerPanelWindow()->isVisible());
        EXPECT_FALSE(wm.toolbarIsHovered());
        EXPECT_EQ(toolbarShown(), c.staysShown);
        EXPECT_EQ(wm.sidebarControlsWindow()->isVisible(), c.staysShown);
        // Both directions are checked: no hide at all where the toolbar stays, and at least one
        // where it goes.
        EXPECT_EQ(toolbarHides.hides == 0 && controlsHides.hides == 0, c.staysShown) << "no blink on the way";
        // The pointer leaves the hidden toolbar: nothing brings it back or takes it away.
        wm.panels().setToolbarHovered(false);
        scheduler.advance(1);
        EXPECT_EQ(toolbarShown(), c.staysShown);
        // The manager goes before the window it was made with, and both before the next round
        // replaces the settings.
        manager.reset();
        window.reset();
    }
}

TEST_F(ToolbarRuleTest, AToolbarKeptOpenStillGoesForAnEdgeMoveAndTheCanvas)
{
    defaults->set(SettingsKeys::keepToolbarOpen, true);
    WindowManager& wm = makeWithWindow();
    // Shown with no hover at all, so what hides it below can be put down to the edge move and the
    // canvas.
    ASSERT_TRUE(toolbarShown());

    wm.setAnchor(WindowAnchor::Right);
    EXPECT_FALSE(wm.toolbarWindow()->isVisible()) << "away while the band moves";
    EXPECT_FALSE(wm.sidebarControlsWindow()->isVisible());
    scheduler.advance(2);
    EXPECT_TRUE(toolbarShown()) << "back beside the band at its new edge, without hover";
    EXPECT_EQ(barFrame().right(), frame().left() - 2);

    wm.toggleCanvasMode();
    EXPECT_FALSE(wm.toolbarWindow()->isVisible());
    EXPECT_FALSE(wm.sidebarControlsWindow()->isVisible());
}

#include "platform/time/Clock.h"

namespace {

// The cast takes for granted that the window is a PanelWindow, so pass the toolbar window and
// nothing else. A content of another type gives null, which the tests check for.
FloatingToolbar* barOf(ManagedWindow* toolbarWindow)
{
    return qobject_cast<FloatingToolbar*>(static_cast<PanelWindow*>(toolbarWindow)->content());
}

// The shared clock stands still in these tests until moved by hand.
class SharedManualClock {
public:
    // Clock keeps just a pointer, so the destructor has to take it back before the member clock is
    // gone.
    SharedManualClock() { Clock::setShared(&clock); }
    ~SharedManualClock() { Clock::setShared(nullptr); }
    ManualClock clock;
};

} // namespace

TEST_F(ToolbarRuleTest, TheBarSpringsInOnlyWhenItComesOnScreenWithACompositor)
{
    SharedManualClock time;
    windowSystem.compositor = true;
    WindowManager& wm = makeWithWindow();
    wm.dock().setDockHovered(true);
    ASSERT_TRUE(toolbarShown());
    FloatingToolbar* bar = barOf(wm.toolbarWindow());
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isRevealing());
    EXPECT_EQ(bar->revealProgress(), 0.0);

    // Two times have to move: the shared clock sets how far the spring has come, and the
    // scheduler's step of one frame makes the bar read it.
    time.clock.advance(0.1);
    scheduler.advance(1.0 / 60.0);
    const double progress = bar->revealProgress();
    EXPECT_GT(progress, 0.3);
    // Hovering the bar while it is up does not start it over.
    wm.panels().setToolbarHovered(true);
    // The shared clock has not moved since the last reading, so an exact match is right; a restart
    // would have put the value back to 0.
    EXPECT_EQ(bar->revealProgress(), progress);

    // 1.1 seconds after the start the spring is over and the next frame settles it at exactly 1.
    time.clock.advance(1.0);
    scheduler.advance(1.0 / 60.0);
    EXPECT_FALSE(bar->isRevealing());
    EXPECT_EQ(bar->revealProgress(), 1.0);
}

TEST_F(ToolbarRuleTest, WithoutACompositorTheBarAppearsInItsEndStateAtOnce)
{
    windowSystem.compositor = false;
    WindowManager& wm = makeWithWindow();
    wm.dock().setDockHovered(true);
    ASSERT_TRUE(toolbarShown());
    FloatingToolbar* bar = barOf(wm.toolbarWindow());
    ASSERT_NE(bar, nullptr);
    // No frame has been stepped, so the end state was set at the moment of showing.
    EXPECT_FALSE(bar->isRevealing());
    EXPECT_EQ(bar->revealProgress(), 1.0);
}

#include "views/chrome/SidebarControlsIsland.h"

namespace {

// The drawn bar of a toolbar-family window, in the window's coordinates.
QRect barIn(const PanelWindow& window)
{
    // The bar's rectangle is relative to the content and is moved by the content's place in the
    // window. Without a content, or with one of neither type, the result is empty.
    const QWidget* content = window.content();
    QRect bar;
    if (const auto* toolbar = qobject_cast<const FloatingToolbar*>(content))
        bar = toolbar->barRect();
    else if (const auto* island = qobject_cast<const SidebarControlsIsland*>(content))
        bar = island->barRect();
    return content ? bar.translated(content->pos()) : QRect();
}

// Runs `check` on each toolbar-family window with its drawn bar.
template<typename Check>
void forEachBar(WindowManager& wm, Check check)
{
    // The emptiness check keeps a window without a known bar from passing unnoticed. A failed
    // ASSERT leaves just this helper, or just the callback when it stands there; the test itself
    // goes on.
    for (ManagedWindow* window : {wm.toolbarWindow(), wm.sidebarControlsWindow()}) {
        auto* panel = static_cast<PanelWindow*>(window);
        const QRect bar = barIn(*panel);
        ASSERT_FALSE(bar.isEmpty()) << window->windowTitle().toStdString();
        SCOPED_TRACE(window->windowTitle().toStdString());
        check(panel, bar);
    }
}

} // namespace

TEST_F(ToolbarRuleTest, WithoutACompositorEachBarIsCutToItsOwnRoundedFrame)
{
    windowSystem.compositor = false;
    WindowManager& wm = makeWithWindow();
    wm.dock().setDockHovered(true);
    ASSERT_TRUE(toolbarShown());
    forEachBar(wm, [&](PanelWindow* panel, const QRect& bar) {
        const QRegion mask = panel->mask();
        EXPECT_EQ(mask.boundingRect(), bar);
        EXPECT_TRUE(mask.contains(bar.center()));
        // The lower corners are cut like the upper ones, row for row.
        auto firstInRow = [&](int y) {
            // Gives how many pixels are cut off at the left of a row, or -1 if the mask has
            // nothing in it. An uncut corner gives 0.
            for (int x = bar.left(); x <= bar.right(); ++x)
                if (mask.contains(QPoint(x, y)))
                    return x - bar.left();
            return -1;
        };
        // Row 0 pairs the first pixel row with the last, and so on inward; these are widget
        // coordinates, y-down.
        for (int row = 0; row < 14; ++row)
            EXPECT_EQ(firstInRow(bar.top() + row), firstInRow(bar.bottom() - row)) << "row " << row;
        // An uncut rectangle would also pass the row comparison, with 0 everywhere. This makes
        // sure that the corner is really cut.
        EXPECT_GT(firstInRow(bar.bottom()), 5);
        // The opaque window draws no shadow: below the bar the window keeps
        // its own background instead of a grey band that shows at the corners.
        const QImage picture = panel->grab().toImage();
        // Four pixels under the bar, within the margin that would hold the shadow if it were
        // drawn.
        const QPoint below(bar.center().x(), bar.bottom() + 4);
        EXPECT_EQ(picture.pixelColor(below), panel->palette().color(QPalette::Window)) << "shadow drawn";
    });
}

// The bars were made opaque; a compositor that came later does not make them see-through.
TEST_F(ToolbarRuleTest, ACompositorThatComesLaterLeavesEachBarCutToItsFrameAtEveryEdge)
{
    windowSystem.compositor = false;
    WindowManager& wm = makeWithWindow();
    wm.dock().setDockHovered(true);
    ASSERT_TRUE(toolbarShown());
    windowSystem.compositor = true;
    // The bar turns from horizontal to vertical, back and to vertical again, so a cut kept from
    // the previous edge would not fit.
    for (const WindowAnchor anchor : {WindowAnchor::Right, WindowAnchor::Top, WindowAnchor::Left}) {
        wm.setAnchor(anchor);
        scheduler.advance(2);
        wm.dock().setDockHovered(false);
        wm.dock().setDockHovered(true);
        ASSERT_TRUE(toolbarShown());
        SCOPED_TRACE(int(anchor));
        forEachBar(wm, [&](PanelWindow* panel, const QRect& bar) {
            EXPECT_EQ(panel->mask().boundingRect(), bar) << "the cut follows the bar's new size";
            // The mask already limits both drawing and clicks, so no separate input region may be
            // set; one left from an earlier edge would have the wrong shape.
            EXPECT_TRUE(windowSystem.inputRegions.value(ManagedWindow::liveId(panel)).isEmpty())
                << "clicks follow the cut";
        });
    }
}

TEST_F(ToolbarRuleTest, WithACompositorTheShadowLetsClicksThroughToTheWindowBeside)
{
    windowSystem.compositor = true;
    WindowManager& wm = makeWithWindow();
    wm.dock().setDockHovered(true);
    ASSERT_TRUE(toolbarShown());
    forEachBar(wm, [&](PanelWindow* panel, const QRect& bar) {
        ManagedWindow* window = panel;
        // The opposite of the case without a compositor: a mask would cut the shadow off, so the
        // input region alone limits the clicks.
        EXPECT_TRUE(panel->mask().isEmpty()) << "the shadow is drawn";
        const quint32 id = ManagedWindow::liveId(window);
        ASSERT_NE(id, 0u);
        const QRegion input = windowSystem.inputRegions.value(id);
        EXPECT_EQ(input.boundingRect(), bar);
        // One pixel to the left of the bar is shadow, so a click there has to reach the window
        // behind.
        EXPECT_FALSE(input.contains(QPoint(bar.left() - 1, bar.center().y()))) << "the shadow takes no clicks";

        // Blocked, nothing takes clicks; unblocked, the island takes them again.
        window->setBlocked(true);
        EXPECT_TRUE(windowSystem.clickThrough.contains(id));
        window->setBlocked(false);
        EXPECT_FALSE(windowSystem.clickThrough.contains(id));
        EXPECT_EQ(windowSystem.inputRegions.value(id).boundingRect(), bar);
    });
}
