/*
 * Drives the quick menu that lies over the canvas view, by sending it Qt events and by changing
 * the canvas state. The fixture fills the state with options, a highlight and an active menu type,
 * and the tests read the outcome back from the state, from the overlay's visibility and from the
 * list of entries that ran. Keys go to the view while pointer events go straight to the overlay,
 * so both ways into the menu are covered. The last test leaves the fixture's entries aside and
 * checks the icons of the menus that the state builds itself.
 */
#include "views/canvas/CanvasViewFixture.h"

#include "viewmodels/canvas/CanvasMenu.h"
#include "views/canvas/QuickMenuOverlay.h"

#include <QDir>
#include <QKeyEvent>

namespace quorvane::test {
namespace {

class QuickMenu : public CanvasViewTest {
protected:
    void SetUp() override
    {
        CanvasViewTest::SetUp();
        makeView();
        // Qt reports a child widget as visible only while its ancestors are shown, so the view
        // goes up before a test asks about the overlay.
        view->show();
        settle();
    }
    // Three entries that count their runs; the middle one has no icon.
    void openMenu(int entries = 3)
    {
        // Takes 0 to 3 entries; a larger count would read past the two arrays below.
        std::vector<CanvasMenuOption> options;
        const char* icons[] = {"align.horizontal.left", "", "square.stack.3d.up"};
        const char* titles[] = {"Left", "Plain", "Stack"};
        // Each action captures its own copy of i, so runs holds the row numbers in the order they
        // ran.
        for (int i = 0; i < entries; ++i)
            options.push_back({QUuid::createUuid(), QString::fromLatin1(titles[i]), QString::fromLatin1(icons[i]),
                               [this, i] { runs.push_back(i); }});
        state().setMenuOptions(std::move(options));
        state().setMenuSelectionIndex(0);
        // Set last, so the options and the highlight are in place by the time the menu counts as
        // open.
        state().setActiveMenuType(CanvasMenuType::align);
    }
    CanvasState& state() { return vm->canvasState(); }
    QuickMenuOverlay& overlay() { return view->quickMenu(); }
    void key(int code)
    {
        // Sent to the view and not to the overlay, so the test also covers the view handing its
        // keys to the open menu.
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &event);
    }
    void hover(QPointF p)
    {
        QMouseEvent event(QEvent::MouseMove, p, overlay().mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&overlay(), &event);
    }
    void click(QPointF p)
    {
        // A press with no release after it: a row runs as soon as the button goes down.
        QMouseEvent event(QEvent::MouseButtonPress, p, overlay().mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&overlay(), &event);
    }
    std::vector<int> runs;
};

TEST_F(QuickMenu, AClosedMenuLetsClicksReachTheCanvasFromTheStart)
{
    makeUnsettledView();
    view->show(); // no change of the canvas state in between
    EXPECT_FALSE(overlay().isVisible());
    EXPECT_NE(view->childAt(400, 500), &overlay());
}

TEST_F(QuickMenu, NoMenuNoCatcherSoTheFirstClickReachesTheCanvas)
{
    // Shown with the canvas but never opened: nothing lies over the cards.
    EXPECT_FALSE(overlay().isVisible());
    EXPECT_NE(view->childAt(QPoint(400, 300)), &overlay());
    openMenu();
    EXPECT_EQ(view->childAt(QPoint(400, 300)), &overlay());
    // Clearing the type is enough to close the menu; the options need not be emptied.
    state().setActiveMenuType(std::nullopt);
    EXPECT_FALSE(overlay().isVisible());
}

TEST_F(QuickMenu, KeysWrapRunAndClose)
{
    openMenu();
    ASSERT_TRUE(overlay().isVisible());
    EXPECT_EQ(overlay().geometry(), view->rect());
    struct Step {
        int key;
        int index;
    };
    // With three rows and the highlight at 0, Up wraps to 2, Down wraps back to 0 and the next
    // Down gives 1. Space leaves the highlight at 1 and the menu open.
    for (const Step& step : {Step{Qt::Key_Up, 2}, Step{Qt::Key_Down, 0}, Step{Qt::Key_Down, 1}, Step{Qt::Key_Space, 1}}) {
        key(step.key);
        EXPECT_EQ(state().menuSelectionIndex(), step.index) << step.key;
    }
    EXPECT_TRUE(state().activeMenuType());
    key(Qt::Key_Return);
    EXPECT_EQ(runs, std::vector<int>{1});
    EXPECT_FALSE(state().activeMenuType());
    EXPECT_FALSE(overlay().isVisible());

    openMenu();
    key(Qt::Key_Escape);
    // Still the one run from Return above, so Escape closed the menu without running its
    // highlighted row.
    EXPECT_TRUE(runs.size() == 1);
    EXPECT_FALSE(state().activeMenuType());

    // A highlight outside the list runs nothing.
    openMenu();
    // The rows are 0 to 2, so Enter has to check the range before it looks up an option.
    state().setMenuSelectionIndex(7);
    key(Qt::Key_Enter);
    EXPECT_TRUE(runs.size() == 1);
}

TEST_F(QuickMenu, PointerHighlightsOnEnterAndClicksRunTheRowUnderIt)
{
    openMenu();
    const QDir dir(QDir::temp().filePath(QStringLiteral("quorvane-note-editor")));
    // Saving a picture does not create missing folders, so the folder is made first.
    QDir().mkpath(dir.path());
    hover(overlay().rowRect(2).center());
    EXPECT_EQ(state().menuSelectionIndex(), 2);
    view->grab().save(dir.filePath(QStringLiteral("quick-menu.png")));
    // Leaving the panel keeps the highlight; a key moved it, the pointer stays put.
    hover(QPointF(5, 5));
    EXPECT_EQ(state().menuSelectionIndex(), 2);
    key(Qt::Key_Up);
    // Both (5, 5) and (6, 6) lie off the panel, so the move must not undo the step from 2 to 1
    // that Up just made.
    hover(QPointF(6, 6));
    EXPECT_EQ(state().menuSelectionIndex(), 1);

    // The highlight is on row 1, so a run of 0 shows that a click goes by its position.
    click(overlay().rowRect(0).center()); // not the highlighted row
    EXPECT_EQ(runs, std::vector<int>{0});
    EXPECT_FALSE(state().activeMenuType());

    openMenu();
    click(QPointF(4, 300)); // the catcher
    EXPECT_EQ(runs, std::vector<int>{0});
    EXPECT_FALSE(state().activeMenuType());
}

TEST_F(QuickMenu, AnEmptyMenuShowsNothingAndLeavesTheKeysToTheCanvas)
{
    // The menu type is active here but there are no options, and that alone must keep the overlay
    // hidden.
    openMenu(0);
    EXPECT_FALSE(overlay().isVisible());
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // False tells the caller that the key was not used, which leaves Escape to the canvas.
    EXPECT_FALSE(overlay().handleKey(&event));
}

TEST_F(QuickMenu, EveryMenuIconHasAGlyph)
{
    auto a = canvasCard(QStringLiteral("a"));
    auto b = canvasCard(QStringLiteral("b"), CardType::image, {200, 0, 100, 100});
    load();
    int seen = 0;
    for (auto type : {CanvasMenuType::arrange, CanvasMenuType::normalize, CanvasMenuType::align}) {
        state().prepareMenu(type, vm->canvasCards(), ids({a, b}), a->id(), vm.get());
        for (const auto& option : state().menuOptions()) {
            ++seen;
            QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            // Declared after the image, so the painter is destroyed first; Qt needs the device to
            // outlive a painter that is active on it.
            QPainter p(&image);
            EXPECT_TRUE(QuickMenuOverlay::drawGlyph(p, option.icon, QRectF(0, 0, 16, 16), Qt::white))
                << option.icon.toStdString();
        }
    }
    // Without this count the test would also pass if the three menus came back empty.
    EXPECT_GE(seen, 17);
}

} // namespace
} // namespace quorvane::test
