/*
 * Exercises RootView over a fake set of shell windows, with a manual clock and scheduler and a
 * board that has no store. The tests set fields on the fake and publish them, post notices through
 * the notification center, or send enter events straight to a widget. They then read the result
 * from the widgets, the cards, the settings, or the calls and sounds that were recorded. The
 * minimum width rules are checked separately from a table, without building a view.
 */
#include "FakeShellWindows.h"
#include "support/ManualClock.h"
#include "support/ManualScheduler.h"

#include "app/MainLayout.h"
#include "app/RootView.h"
#include "models/QorCard.h"
#include "platform/analytics/UsageSignals.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/settings/Defaults.h"
#include "platform/store/StoreUndoManager.h"
#include "platform/system/SoundEffects.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "support/NullServices.h"
#include "support/CaseNames.h"
#include "support/TempDir.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/chrome/SymbolIcons.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QPropertyAnimation>

#include <cstdlib>

namespace quorvane::test {
namespace {

// Keeps the requested effects in order instead of playing them, so a test can compare the whole
// sequence.
class RecordingSounds final : public SoundEffectsService {
public:
    void play(SoundEffect effect) override { played.push_back(effect); }
    std::vector<SoundEffect> played;
};

// Members are destroyed in reverse order of declaration, so the view goes first, while the board,
// windows, undo manager and settings it was given pointers to still exist. Keep view last when
// adding members.
class RootViewFixture : public TempDirTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the settings file is placed under the test's
        // temporary directory.
        TempDirTest::SetUp();
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings.json")), &scheduler);
        // The recorder has to be set before services() is called for the board's constructor
        // below.
        boardServices.sounds = &sounds;
        board = std::make_unique<QuorvaneViewModel>(nullptr, *defaults, center, scheduler, clock, usage,
                                                    boardServices.services());
    }

    // Cards kept in memory (no store): an image, a comment and a text card.
    void addCards()
    {
        // Tests pick cards by position: cards[0] is the image, cards[1] the comment and cards[2]
        // the text card. Call this once per test, since a second call would append to the list and
        // insert the first three again.
        for (auto [type, name] : {std::pair{CardType::image, "photo"}, std::pair{CardType::comment, "remark"},
                                  std::pair{CardType::text, "notes.md"}}) {
            auto card = QorCard::create(type, QByteArray("x"));
            card->setName(QString::fromLatin1(name));
            cards.push_back(card);
        }
        board->insertCards(cards, QStringLiteral("test"));
        board->rebuildVisibleCardCaches();
    }

    // The fixture owns the view, and it is returned without being shown. Tests that need the
    // first-show behaviour call show() themselves, after setting any handlers.
    RootView& makeView()
    {
        RootView::Dependencies deps;
        deps.board = board.get();
        deps.windows = &windows;
        deps.defaults = defaults.get();
        deps.notifications = &center;
        deps.undo = &undo;
        view = std::make_unique<RootView>(deps);
        view->resize(320, 600);
        return *view;
    }

    ManualClock clock;
    // Takes the clock's address, so the clock is declared above it.
    ManualScheduler scheduler{&clock};
    NotificationCenter center;
    UsageSignals usage;
    std::unique_ptr<Defaults> defaults;
    RecordingSounds sounds;
    NullBoardServices boardServices;
    std::unique_ptr<QuorvaneViewModel> board;
    StoreUndoManager undo{&center, &scheduler};
    FakeShellWindows windows;
    QuorvaneViewModel::CardList cards;
    std::unique_ptr<RootView> view;
};

// One row of the table: the window state to set on the fake, and the minimum width expected for
// it.
struct WidthCase {
    const char* name;
    SidebarMode mode;
    bool collapsed;
    bool hovered;
    bool resizing;
    int expected;
};

class MinimumWidthCases : public ::testing::TestWithParam<WidthCase> {};

TEST_P(MinimumWidthCases, Width)
{
    FakeShellWindows windows;
    windows.mode = GetParam().mode;
    windows.dockCollapsed = GetParam().collapsed;
    windows.dockHovered = GetParam().hovered;
    windows.resizing = GetParam().resizing;
    EXPECT_EQ(RootView::minimumContentWidth(windows), GetParam().expected);
}

// Resizing outranks the rest: the last row is collapsed and hovered, which alone gives 70, yet it
// expects 20. Without resizing, 20 applies just to a collapsed dock that is not hovered.
INSTANTIATE_TEST_SUITE_P(Cases, MinimumWidthCases,
                         ::testing::Values(WidthCase{"Floating", SidebarMode::Floating, false, false, false, 70},
                                           WidthCase{"DockedExpanded", SidebarMode::Dock, false, false, false, 70},
                                           WidthCase{"DockedCollapsed", SidebarMode::Dock, true, false, false, 20},
                                           WidthCase{"DockedCollapsedHovered", SidebarMode::Dock, true, true, false, 70},
                                           WidthCase{"ResizingFloating", SidebarMode::Floating, false, false, true, 20},
                                           WidthCase{"ResizingDocked", SidebarMode::Dock, false, true, true, 20}),
                         CaseName());

TEST_F(RootViewFixture, TheSidebarListLeavesOutCommentAndGroupCards)
{
    addCards();
    QStringList names;
    // Three cards go in and two names come out; the comment card is the one dropped.
    for (const auto& card : sidebarCardList(board->sidebarCards()))
        names << card->name();
    EXPECT_EQ(names.size(), 2);
    EXPECT_FALSE(names.contains(QStringLiteral("remark")));
}

TEST_F(RootViewFixture, FirstShowLoadsTheBoardAndMarksTheLaunchSuccessful)
{
    RootView& root = makeView();
    int appeared = 0;
    // The handlers are set before show(), as the first one is expected to run during it.
    root.setAppearHandlers([&appeared] { ++appeared; }, {});
    EXPECT_FALSE(defaults->boolValue(QStringLiteral("lastLaunchSuccessful")));
    root.show();
    EXPECT_TRUE(root.hasAppeared());
    EXPECT_TRUE(defaults->boolValue(QStringLiteral("lastLaunchSuccessful")));
    EXPECT_EQ(appeared, 1);
}

TEST_F(RootViewFixture, CanvasModeHidesTheContent)
{
    RootView& root = makeView();
    root.show();
    windows.canvasMode = true;
    // Changing a field on the fake is not enough for a view that is already showing; publish()
    // announces the new state.
    windows.publish();
    EXPECT_FALSE(root.mainLayout()->isVisible());
    windows.canvasMode = false;
    windows.publish();
    EXPECT_TRUE(root.mainLayout()->isVisible());
}

TEST_F(RootViewFixture, TheWindowRulesStayOnWhileTheCanvasStandsInForTheHiddenWindow)
{
    RootView& root = makeView();
    bool rulesOn = false;
    root.setAppearHandlers([&rulesOn] { rulesOn = true; }, [&rulesOn] { rulesOn = false; });
    root.show();
    ASSERT_TRUE(rulesOn);

    // Entering canvas mode hides the main window, and the root view with it.
    windows.canvasMode = true;
    // There is no publish() here, so the view has to look at the current canvas mode when it is
    // hidden. That is why the flag is set before hide() and cleared before show().
    root.hide();
    EXPECT_TRUE(rulesOn);
    windows.canvasMode = false;
    root.show();
    EXPECT_TRUE(rulesOn);

    // Hidden for any other reason, the rules go.
    root.hide();
    EXPECT_FALSE(rulesOn);
}

TEST_F(RootViewFixture, GrayscaleActsOnlyOnASidebarCardNamedByTheNotice)
{
    addCards();
    makeView();
    // A notice without a card must change nothing. If it did toggle the image, the later notice
    // would toggle it back, and the last check would fail.
    center.post(NotificationNames::toggleGrayscale);
    center.postObject(NotificationNames::toggleGrayscale, cards[1]->id()); // the comment
    EXPECT_FALSE(cards[1]->isGrayscale());
    center.postObject(NotificationNames::toggleGrayscale, cards[0]->id());
    EXPECT_TRUE(cards[0]->isGrayscale());
}

TEST_F(RootViewFixture, DeletingTheSelectedCardClosesThePreview)
{
    addCards();
    makeView();
    board->setSelectedCardID(cards[0]->id());
    // An unselected card goes first, because the recorded calls pile up: once closePreview is in
    // the list, its absence can no longer be checked.
    center.postObject(NotificationNames::deleteCard, cards[2]->id());
    EXPECT_TRUE(cards[2]->trashedAt().has_value());
    EXPECT_EQ(board->selectedCardID(), cards[0]->id());
    EXPECT_FALSE(windows.calls.contains(QStringLiteral("closePreview")));

    center.postObject(NotificationNames::deleteCard, cards[0]->id());
    EXPECT_TRUE(cards[0]->trashedAt().has_value());
    EXPECT_FALSE(board->selectedCardID());
    EXPECT_TRUE(windows.calls.contains(QStringLiteral("closePreview")));
    // Each delete asks for the delete sound.
    EXPECT_EQ(sounds.played, (std::vector<SoundEffect>{SoundEffect::cardDeleted, SoundEffect::cardDeleted}));
}

TEST_F(RootViewFixture, DeletingAnAlreadyTrashedSelectedCardStillClearsTheSelection)
{
    addCards();
    makeView();
    // A minute before the clock's present time, so a second trashing that stamped the card again
    // would show up as a different date.
    const QDateTime trashedAt = clock.now().addSecs(-60);
    board->moveCardsToTrash({cards[0]}, std::nullopt, trashedAt);
    // Selected after the move to the trash, so the selection is sure to be there when the notice
    // arrives.
    board->setSelectedCardID(cards[0]->id());
    center.postObject(NotificationNames::deleteCard, cards[0]->id());
    EXPECT_EQ(cards[0]->trashedAt(), trashedAt);
    EXPECT_FALSE(board->selectedCardID());
    EXPECT_TRUE(windows.calls.contains(QStringLiteral("closePreview")));
}

TEST_F(RootViewFixture, TheFloatingStripFadesInWhileThePointerIsOver)
{
    RootView& root = makeView();
    root.show();
    MainLayout* layout = root.mainLayout();
    // The strip counts as visible and takes up its height above the grid even at opacity 0; the
    // pointer changes its opacity, not the layout.
    EXPECT_TRUE(layout->dragStrip()->isVisible());
    EXPECT_EQ(layout->grid()->geometry().top(), MainLayout::dragStripHeight);
    EXPECT_EQ(layout->stripOpacity(), 0.0);

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(layout, &enter);
    EXPECT_TRUE(layout->isHovering());
    // The animation's settings are read instead of waiting for it to run. findChild returns the
    // first match, so another property animation under the layout could be picked up here by
    // mistake.
    auto* fade = layout->findChild<QPropertyAnimation*>();
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->duration(), 200);
    EXPECT_EQ(fade->endValue().toDouble(), 1.0);

    windows.mode = SidebarMode::Dock;
    windows.publish();
    EXPECT_FALSE(layout->dragStrip()->isVisible());
    EXPECT_EQ(layout->grid()->geometry().top(), 0);
}

TEST_F(RootViewFixture, TheBoardFileOverlayShowsWhileABoardFileIsOverTheSidebar)
{
    RootView& root = makeView();
    root.show();
    EXPECT_FALSE(root.mainLayout()->dropOverlay()->isVisible());
    windows.qorDropTarget = true;
    windows.publish();
    EXPECT_TRUE(root.mainLayout()->dropOverlay()->isVisible());
    // The overlay covers the grid alone, leaving the drag strip above it free.
    EXPECT_EQ(root.mainLayout()->dropOverlay()->geometry(), root.mainLayout()->grid()->geometry());
}

// The overlay's symbol is the application's own download drawing, not a
// character the installed fonts may lack.
TEST_F(RootViewFixture, TheBoardFileOverlayDrawsTheDownloadSymbol)
{
    RootView& root = makeView();
    root.show();
    windows.qorDropTarget = true;
    windows.publish();
    QWidget* overlay = root.mainLayout()->dropOverlay();
    auto* symbol = overlay->findChild<QWidget*>(QStringLiteral("BoardFileDropSymbol"));
    ASSERT_NE(symbol, nullptr);
    const QImage shot = overlay->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const qreal dpr = shot.devicePixelRatio();
    const QImage drawing = SymbolIcons::pixmap(QStringLiteral("square.and.arrow.down"), 32, Qt::black, dpr)
                               .toImage()
                               .convertToFormat(QImage::Format_ARGB32);
    // The drawing is centred across the symbol widget and starts at its top. The position is
    // worked out in logical pixels and then scaled to the screenshot's: a widget 100 wide gives
    // (100 - 32) / 2 = 34, plus its offset in the overlay, all times the pixel ratio.
    const QPoint origin = symbol->mapTo(overlay, QPoint((symbol->width() - 32) / 2, 0)) * dpr;
    // A point near the corner, away from the symbol, gives the background to compare with.
    const QColor background = shot.pixelColor(2, 2);
    int inked = 0;
    int considered = 0;
    int matching = 0;
    for (int y = 0; y < drawing.height(); ++y) {
        for (int x = 0; x < drawing.width(); ++x) {
            const int alpha = drawing.pixelColor(x, y).alpha();
            if (alpha != 0 && alpha < 230)
                continue; // anti-aliased edges
            const QColor shown = shot.pixelColor(origin + QPoint(x, y));
            // Compares lightness by distance, not direction, so light text on dark and dark text
            // on light both count as ink.
            const bool ink = std::abs(shown.lightness() - background.lightness()) > 80;
            inked += alpha != 0;
            ++considered;
            // Counts agreement both ways: ink where the drawing is solid, and background where it
            // is empty. A filled box would fail on the empty pixels.
            matching += ink == (alpha != 0);
        }
    }
    // Guards against a blank drawing, which would match a blank overlay perfectly.
    ASSERT_GT(inked, 40);
    EXPECT_GE(matching, 0.97 * considered) << "the drawing's strokes, and nothing else, in the text colour";
}

TEST_F(RootViewFixture, HoveringACollapsedDockDoesNotMarkItHovered)
{
    RootView& root = makeView();
    root.show();
    // Not published: the enter handler has to read the dock state at the moment the pointer
    // arrives. Marking a collapsed dock as hovered would raise its minimum width from 20 to 70, as
    // the table above shows.
    windows.mode = SidebarMode::Dock;
    windows.dockCollapsed = true;
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&root, &enter);
    EXPECT_FALSE(windows.calls.contains(QStringLiteral("setDockHovered 1")));
    windows.dockCollapsed = false;
    // The same event with the dock expanded is recorded, which proves that the first one was
    // ignored because of the collapse and not because it failed to reach the view.
    QCoreApplication::sendEvent(&root, &enter);
    EXPECT_TRUE(windows.calls.contains(QStringLiteral("setDockHovered 1")));
}

} // namespace
} // namespace quorvane::test
