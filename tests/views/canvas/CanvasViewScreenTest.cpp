/*
 * Drives the whole canvas view off screen-level events and checks what ends up painted, stacked,
 * selected or scheduled. The fixture builds the view from scripted services: a window state the
 * tests flip, a paste hook that records points, and a thumbnail hook that records card counts.
 * Most tests create cards, call load(), show the view, change state, then settle() before reading
 * pixels or geometry, because layout and painting arrive through the event loop. Alpha checks
 * render into a transparent image, so translucency can be read as numbers. The tests at the end
 * leave the view out and exercise the cursor art and the thumbnail progress panel on their own.
 */
#include "views/canvas/CanvasViewFixture.h"

#include "platform/notifications/NotificationNames.h"
#include "platform/system/AppearanceController.h"
#include "support/ManualScheduler.h"
#include "views/canvas/CanvasCropEditor.h"
#include "views/canvas/CanvasRotationCursors.h"
#include "views/canvas/CanvasStatusOverlays.h"
#include "views/canvas/CanvasThumbnailProgress.h"
#include "views/canvas/CanvasToolbar.h"
#include "views/canvas/CanvasWindowState.h"
#include "views/canvas/CommentCanvasEditor.h"
#include "views/canvas/CommentStyleToolbar.h"
#include "views/canvas/QuickMenuOverlay.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTest>

namespace quorvane::test {
namespace {

// Stands in for the real window state. The getters read plain fields, so a test decides the
// answers, and set() is the way to have listeners told about a change.
class ScriptedWindowState final : public CanvasWindowState {
public:
    bool isGhostMode() const override { return ghost; }
    bool showsGhostIndicator() const override { return indicator; }
    bool isSeeThrough() const override { return seeThrough; }
    // Both flags are stored before the signal goes out, so a listener that reads back sees the new
    // pair and not half of it. The signal is sent even when neither value differs.
    void set(bool ghostMode, bool showIndicator)
    {
        ghost = ghostMode;
        indicator = showIndicator;
        emit changed();
    }
    bool ghost = false;
    bool indicator = false;
    // Tests write this field directly and no signal follows, so a change shows only when the view
    // asks again, such as on a repaint or on entering a new window.
    bool seeThrough = true;
};

// The canvas screen: what lies over the cards and in which order, the
// faded translucent stack, and the receivers acting on the whole screen.
class CanvasScreen : public CanvasViewTest {
protected:
    // Builds the view from the current state of the fixture, so cards, picture colour and
    // see-through setting are put in place before the call. A test that needs a different order
    // around show() builds the view itself.
    void showScreen()
    {
        CanvasView::Services services;
        services.settings = defaults.get();
        services.images = &images;
        services.scheduler = &scheduler;
        services.window = &window;
        // Stands in for the paste: it records the canvas point it is given and answers with the
        // ids of the cards supposedly inserted. The answer is read when the paste happens, so a
        // test may set it after the view is built.
        services.pasteAt = [this](QPointF point) {
            pastes.push_back(point);
            return pasteAnswer;
        };
        // The number of cards handed over is kept, one entry per start, so the vector's size
        // counts the passes and an entry gives a pass's card count.
        services.restartThumbnailPass = [this](const std::vector<CardPtr>& cards) { passes.push_back(cards.size()); };
        view = std::make_unique<CanvasView>(*vm, vm->canvasState(), services);
        view->resize(800, 600);
        view->show();
        settle();
    }
    // Zoomed and scrolled so that the view's centre (400, 300) is the canvas's (150, 150); a paste
    // answers with the one card it returns.
    CardPtr showScreenToPasteInto()
    {
        auto card = canvasCard(QStringLiteral("a"), CardType::image, {0, 0, 50, 50});
        load();
        // A view point is the canvas point times the scale plus the offset: 150 * 2 + 100 = 400
        // across and 150 * 2 + 0 = 300 down, the centre of an 800 by 600 view.
        vm->canvasState().setCanvasScale(2.0);
        vm->canvasState().setCanvasOffset({100, 0});
        showScreen();
        pasteAnswer = ids({card});
        return card;
    }
    // A frame as the translucent window gets it: transparent where nothing is painted.
    QImage translucentFrame()
    {
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it has to be cleared before the render, or the
        // alpha checks would read leftovers.
        image.fill(Qt::transparent);
        // Passing DrawChildren alone leaves out DrawWindowBackground, which render() includes by
        // default. With it the palette's background would be filled in first and hide the
        // transparency under test.
        view->render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    }
    // Qt stacks sibling widgets in the order of the parent's child list, later ones on top, so a
    // larger index means nearer the viewer. A widget that is not a child gives -1.
    int stackIndex(QWidget* w) const { return int(view->children().indexOf(w)); }
    // Pictures to look at, over a grey desktop as a compositor would show them.
    void savePicture(const QString& name)
    {
        QCoreApplication::processEvents(); // layouts settle
        QImage desktop(view->size(), QImage::Format_ARGB32_Premultiplied);
        desktop.fill(QColor(120, 140, 160));
        QPainter p(&desktop);
        p.drawImage(0, 0, translucentFrame());
        // The painter has to let go of the image before it is saved. The files are for looking at;
        // no test checks whether the save worked.
        p.end();
        const QString dir = QDir::temp().filePath(QStringLiteral("quorvane-canvas-screen"));
        QDir().mkpath(dir);
        desktop.save(QDir(dir).filePath(name));
    }

    ScriptedWindowState window;
    std::vector<QPointF> pastes;
    QSet<QUuid> pasteAnswer;
    std::vector<size_t> passes;
};

// The right card reaches down to y = 700 in a 600 high view and both cards start at y = 0 beneath
// the toolbar, so the default viewport does not show them properly. Framing is expected when it
// was asked for and the viewport still has offset 0 and scale 1; a moved or zoomed viewport counts
// as the user's and stays.
TEST_F(CanvasScreen, AFirstShowOverAnUntouchedViewportFramesCardsLyingUnderTheToolbar)
{
    const auto left = canvasCard(QStringLiteral("left"), CardType::image, {0, 0, 300, 200});
    const auto right = canvasCard(QStringLiteral("right"), CardType::image, {320, 0, 200, 700});
    load();
    const struct {
        const char* viewport;
        QSizeF offset;
        double scale;
        bool asked;
        bool framed;
    } cases[] = {
        {"untouched", {0, 0}, 1.0, true, true},
        {"moved", {10, 0}, 1.0, true, false},
        {"zoomed", {0, 0}, 0.5, true, false},
        {"untouched, framing not asked for", {0, 0}, 1.0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.viewport);
        // The view of the previous case goes first, so the offset and scale are set up while no
        // view is attached to the state.
        view.reset();
        vm->canvasState().setCanvasOffset(c.offset);
        vm->canvasState().setCanvasScale(c.scale);
        makeUnsettledView();
        if (c.asked)
            view->frameCardsWhenFirstShown();
        // The request to frame comes before show(), since it is the first showing that acts on it.
        view->show();
        settle();
        const CanvasState& state = vm->canvasState();
        if (!c.framed) {
            EXPECT_EQ(state.canvasOffset(), c.offset);
            EXPECT_EQ(state.canvasScale(), c.scale);
            continue;
        }
        // Framed at once, no animation to wait for: every card on screen, clear of the toolbar.
        EXPECT_FALSE(state.isProgrammaticViewportAnimating());
        // The part of the view below the toolbar, in view coordinates. The covered height is asked
        // of the toolbar, so the check follows its layout.
        const QRectF clear(0, view->toolbar().coveredHeight(), 800, 600 - view->toolbar().coveredHeight());
        for (const auto& card : {left, right}) {
            const QRectF frame = frameOf(card);
            // Maps the card from canvas to view coordinates: the corner is scaled and then shifted
            // by the offset, while the size is only scaled.
            const QRectF shown(frame.topLeft() * state.canvasScale()
                                   + QPointF(state.canvasOffset().width(), state.canvasOffset().height()),
                               frame.size() * state.canvasScale());
            EXPECT_TRUE(clear.contains(shown)) << card->name().toStdString();
        }
    }
}

// With no cards at the first showing there is nothing to frame. The request is held for an import
// that is already running and lapses otherwise, so that cards arriving much later do not move the
// viewport.
TEST_F(CanvasScreen, AFirstShowOverAnEmptyBoardFramesTheCardsOfAnImportStillRunningWhenTheyCome)
{
    load();
    const struct {
        const char* board;
        bool importing;
        bool framed;
    } cases[] = {
        {"importing", true, true},
        {"not importing: a later paste stays where it lands", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.board);
        view.reset();
        vm->canvasState().setCanvasOffset({0, 0});
        vm->canvasState().setCanvasScale(1.0);
        makeUnsettledView();
        view->frameCardsWhenFirstShown();
        // Set before show(), because the first showing is where the view finds out whether cards
        // are still on their way.
        vm->setIsImportingFiles(c.importing);
        view->show();
        settle();
        EXPECT_EQ(vm->canvasState().canvasScale(), 1.0) << "nothing to frame yet";
        // Fitting 3000 units into 800 pixels needs a scale of at most 800 / 3000, about 0.27. That
        // is why a scale under 0.5 below means framed, while an unframed board is still at 1.0.
        canvasCard(QStringLiteral("wide"), CardType::image, {0, 0, 3000, 400});
        load();
        vm->setIsImportingFiles(false);
        settle();
        EXPECT_EQ(vm->canvasState().canvasScale() < 0.5, c.framed) << vm->canvasState().canvasScale();
        // Empties the board again, since both cases share one model and the second has to start
        // without cards as well.
        for (const auto& card : vm->canvasCards())
            context()->remove(card);
        load();
    }
}

TEST_F(CanvasScreen, AFirstShowLeavesCardsAlreadyInViewWhereTheyAre)
{
    // The card spans 100 to 400 across and 200 to 400 down, inside the 800 by 600 view and below
    // the toolbar, so the request to frame has nothing to improve.
    canvasCard(QStringLiteral("clear"), CardType::image, {100, 200, 300, 200});
    load();
    makeUnsettledView();
    view->frameCardsWhenFirstShown();
    view->show();
    settle();
    EXPECT_EQ(vm->canvasState().canvasOffset(), QSizeF(0, 0));
    EXPECT_EQ(vm->canvasState().canvasScale(), 1.0);
}

TEST_F(CanvasScreen, ContextMenusAreDarkAndRoundedWhateverTheAppearance)
{
    // The palette belongs to the application and would leak into later tests. The guard puts it
    // back on leaving the test, also when an ASSERT returns early.
    const QPalette before = QApplication::palette();
    const auto restore = qScopeGuard([&before] { QApplication::setPalette(before); });
    QApplication::setPalette(AppearanceController::palette(ColorScheme::light));
    canvasCard(QStringLiteral("card"), CardType::image, {100, 100, 200, 150});
    load();
    showScreen();
    const auto dark = [](const QWidget& w) {
        return w.palette().color(QPalette::Window).lightnessF() < 0.3
            && w.palette().color(QPalette::WindowText).lightnessF() > 0.7;
    };
    // Symbols drawn for the dark menu: light strokes, never the light appearance's black.
    const auto lightSymbol = [](const QIcon& icon) {
        const QImage image = icon.pixmap(16).toImage();
        // Pixels at half alpha or less are skipped, so soft edges and the empty ground do not
        // count. An icon with no solid pixel leaves this at 0 and fails the check.
        float brightest = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y).alpha() > 128)
                    brightest = std::max(brightest, image.pixelColor(x, y).lightnessF());
            }
        }
        return brightest > 0.7f;
    };
    // The first point is empty canvas, the second the centre of the card: 100 + 200 / 2 = 200 and
    // 100 + 150 / 2 = 175. Both kinds of menu are covered this way.
    for (const QPointF at : {QPointF(600, 500), QPointF(200, 175)}) {
        SCOPED_TRACE(at.x());
        auto menu = view->buildContextMenu(at);
        ASSERT_TRUE(menu && !menu->isEmpty());
        EXPECT_TRUE(dark(*menu));
        const QAction* symbolled = nullptr;
        for (const QAction* action : menu->actions()) {
            if (!symbolled && !action->icon().isNull())
                symbolled = action;
            if (action->menu()) {
                EXPECT_TRUE(dark(*action->menu())) << action->text().toStdString();
            }
        }
        ASSERT_NE(symbolled, nullptr);
        EXPECT_TRUE(lightSymbol(symbolled->icon())) << symbolled->text().toStdString();
        // popup() returns at once, where exec() would block the test. The menu has to be laid out
        // and on screen before its mask is read.
        menu->popup(view->mapToGlobal(at.toPoint()));
        QCoreApplication::processEvents();
        // Two opposite corners are cut away, while the middle of the left edge belongs to the
        // shape, so the rounding stays at the corners. The centre check also fails for a menu
        // without a mask, as an empty region contains no point.
        const QRegion shape = menu->mask();
        EXPECT_FALSE(shape.contains(QPoint(0, 0)));
        EXPECT_FALSE(shape.contains(QPoint(menu->width() - 1, menu->height() - 1)));
        EXPECT_TRUE(shape.contains(menu->rect().center()));
        EXPECT_TRUE(shape.contains(QPoint(0, menu->height() / 2)));
        menu->close();
    }
}

TEST_F(CanvasScreen, OverlaysLieInTheirOrderAndAStyleBarMadeLaterTakesItsPlace)
{
    auto note = canvasCard(QStringLiteral("note"), CardType::comment, {100, 300, 200, 40});
    load();
    showScreen();
    // overlayStack() lists the overlays from bottom to top. Comparing neighbours with the child
    // list shows that the widgets really lie in the order the view reports.
    const auto expectAscending = [this] {
        const auto stack = view->overlayStack();
        for (size_t i = 1; i < stack.size(); ++i)
            EXPECT_LT(stackIndex(stack[i - 1]), stackIndex(stack[i])) << "at " << i;
    };
    const auto stack = view->overlayStack();
    ASSERT_EQ(stack.size(), 8u);
    EXPECT_EQ(stack[0], &view->quickMenu());
    EXPECT_EQ(stack[1], &view->toolbar());
    EXPECT_EQ(stack[2], &view->cropEditor());
    EXPECT_EQ(stack[3], &view->statusBadges());
    EXPECT_EQ(stack[4], &view->noteEditor());
    EXPECT_EQ(stack[5], &view->thumbnailProgress());
    EXPECT_EQ(stack[6], &view->ghostIndicator());
    EXPECT_EQ(stack[7], &view->importingOverlay());
    expectAscending();

    // Selecting a note brings its style bar into being. A new child widget starts on top of its
    // siblings, so the view has to move it down to sit between the note editor and the thumbnail
    // progress, which is entry 5.
    select({note});
    ASSERT_NE(view->commentStyleToolbar(), nullptr);
    const auto withBar = view->overlayStack();
    ASSERT_EQ(withBar.size(), 9u);
    EXPECT_EQ(withBar[5], view->commentStyleToolbar());
    expectAscending();
}

// A badge is 24 wide and two of them stand 6 apart: 24 + 6 + 24 = 54. The toolbar's left margin is
// 25 plus that width, giving 25, 49 or 79, so the name pill moves aside by just what the badges
// take.
TEST_F(CanvasScreen, BadgesFollowTheLockAndGhostModeAndTheIndicatorShowsForAMoment)
{
    showScreen();
    CanvasStatusBadges& badges = view->statusBadges();
    EXPECT_FALSE(badges.isVisible());

    struct Case {
        bool locked;
        bool ghost;
        bool visible;
        int width;
    };
    // The case with both off comes last, so it also shows that badges already on screen disappear
    // and the toolbar takes its margin back.
    const Case cases[] = {
        {true, false, true, 24},
        {false, true, true, 24},
        {true, true, true, 54},
        {false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.locked << c.ghost);
        vm->canvasState().setIsCanvasLocked(c.locked);
        window.set(c.ghost, false);
        EXPECT_EQ(badges.isVisible(), c.visible);
        EXPECT_EQ(badges.showsLock(), c.locked);
        EXPECT_EQ(badges.showsGhost(), c.ghost);
        if (c.visible) {
            EXPECT_EQ(badges.geometry(), QRect(15, 35, c.width, 24));
        }
        // The toolbar's name pill makes room for them.
        EXPECT_EQ(view->toolbar().layout()->contentsMargins().left(), 25 + c.width);
    }

    CanvasGhostIndicator& indicator = view->ghostIndicator();
    EXPECT_FALSE(indicator.isVisible());
    // The lock is on for the saved picture alone, so that both badges appear in it, and is taken
    // off before the checks on the indicator.
    vm->canvasState().setIsCanvasLocked(true);
    window.set(true, true);
    savePicture(QStringLiteral("badges-and-indicator.png"));
    vm->canvasState().setIsCanvasLocked(false);
    EXPECT_TRUE(indicator.isVisible());
    EXPECT_TRUE(indicator.ghostMode());
    EXPECT_EQ(indicator.geometry().center(), view->rect().center());
    // Showing the indicator and being in ghost mode are separate flags. Here the mode is already
    // off while the indicator still shows, as it does to announce that the mode has ended.
    window.set(false, true);
    EXPECT_FALSE(indicator.ghostMode());
    window.set(false, false);
    EXPECT_FALSE(indicator.isVisible());
}

TEST_F(CanvasScreen, CopyingImagesCoversTheWholeCanvasAndTakesItsClicks)
{
    auto card = canvasCard(QStringLiteral("a"), CardType::image, {100, 100, 200, 200});
    load();
    showScreen();
    CanvasImportingOverlay& overlay = view->importingOverlay();
    EXPECT_FALSE(overlay.isVisible());
    vm->setIsCopyingImages(true);
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.geometry(), view->rect());
    EXPECT_EQ(overlay.text(), QStringLiteral("Copying images…"));
    savePicture(QStringLiteral("copying-images.png"));
    // childAt() returns the deepest widget at the point, which may be a part of the overlay's
    // panel, so a descendant counts as a hit too. The point lies over the card, which must not get
    // the click.
    QWidget* hit = view->childAt(QPoint(150, 150));
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit == &overlay || overlay.isAncestorOf(hit));

    // At a faint canvas the overlay stays opaque: its panel's text is white.
    vm->canvasState().setCanvasOpacity(0.1);
    // The scan covers 200 by 100 pixels around the centre (400, 300), where the panel lies. One
    // fully opaque, nearly white pixel is enough: under a 0.1 fade the alpha would be about 26.
    const QImage frame = translucentFrame();
    bool whiteText = false;
    for (int y = 250; y < 350 && !whiteText; ++y)
        for (int x = 300; x < 500 && !whiteText; ++x)
            whiteText = qAlpha(frame.pixel(x, y)) == 255 && QColor(frame.pixel(x, y)).lightness() > 200;
    EXPECT_TRUE(whiteText);

    vm->setIsCopyingImages(false);
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_NE(view->childAt(QPoint(150, 150)), &overlay);
}

// The alphas are the ones at full opacity times the canvas opacity: the backdrop's 230 gives 115
// and 23, the card's 255 gives about 128 and 26. A card at the plain product shows that cards and
// backdrop fade as one picture; fading them separately would let the backdrop add to the card's
// alpha.
TEST_F(CanvasScreen, TheWholeStackFadesByTheCanvasOpacityOverAFaintBackdrop)
{
    canvasCard(QStringLiteral("a"), CardType::image, {100, 100, 200, 200});
    // Its style bar fits above it, clear of the picture the check reads.
    auto note = canvasCard(QStringLiteral("n"), CardType::comment, {430, 200, 200, 40});
    load();
    // The colour is set before the view exists, so the pictures it asks for arrive red and can be
    // told from the backdrop.
    images.autoColor = Qt::red;
    showScreen();
    select({note});
    struct Case {
        double opacity;
        int backdropAlpha;
        int cardAlpha;
    };
    const Case cases[] = {{1.0, 230, 255}, {0.5, 115, 128}, {0.1, 23, 26}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opacity);
        vm->canvasState().setCanvasOpacity(c.opacity);
        settle();
        const QImage frame = translucentFrame();
        savePicture(QStringLiteral("opacity-%1.png").arg(c.opacity));
        EXPECT_NEAR(qAlpha(frame.pixel(600, 500)), c.backdropAlpha, 2);
        EXPECT_NEAR(qAlpha(frame.pixel(200, 200)), c.cardAlpha, 2);
        // For this format pixel() returns the stored, premultiplied channels. At opacity 0.1 a
        // solid red therefore reads about 26 with green near 0, so the margin of 20 just holds and
        // a larger one would fail.
        EXPECT_GT(qRed(frame.pixel(200, 200)), qGreen(frame.pixel(200, 200)) + 20);
        // Uniform far from any card, whatever the viewport.
        EXPECT_EQ(frame.pixel(600, 500), frame.pixel(790, 590));
        // The overlays fade with the cards; copying images would stay
        // opaque, and the bars over a translucent background keep their strength.
        int faded = 0;
        for (QWidget* overlay : view->overlayStack()) {
            const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(overlay->graphicsEffect());
            // An overlay carries an opacity effect unless it is one of the two named here or has a
            // translucent background, and then just while the canvas is below full opacity. At 1.0
            // the effect has to be gone, not merely set to 1.
            const bool fades = overlay != &view->statusBadges() && overlay != &view->importingOverlay()
                && !overlay->testAttribute(Qt::WA_TranslucentBackground) && c.opacity < 1.0;
            EXPECT_EQ(effect != nullptr, fades) << overlay->metaObject()->className();
            if (effect) {
                EXPECT_DOUBLE_EQ(effect->opacity(), c.opacity);
                ++faded;
            }
        }
        if (c.opacity < 1.0) {
            EXPECT_GE(faded, 4); // quick menu, crop and note editors, progress, ghost indicator
        }
        // The toolbar is part of the stack but must not get an effect of its own: its parts fade
        // themselves, and an effect on the whole would apply the opacity a second time.
        EXPECT_EQ(view->toolbar().graphicsEffect(), nullptr);
        EXPECT_EQ(view->importingOverlay().graphicsEffect(), nullptr);
        // The floating toolbar fades pill by pill, its level bar as it paints.
        EXPECT_DOUBLE_EQ(view->toolbar().fade(), c.opacity);
        EXPECT_DOUBLE_EQ(view->toolbar().opacityIndicator()->fade(), c.opacity);
        // The pill is the label's parent widget, so this check depends on the name label sitting
        // directly inside its pill.
        const QWidget* namePill = view->toolbar().nameLabel()->parentWidget();
        const auto* pill = qobject_cast<QGraphicsOpacityEffect*>(namePill->graphicsEffect());
        EXPECT_EQ(pill != nullptr, c.opacity < 1.0);
        if (pill) {
            EXPECT_DOUBLE_EQ(pill->opacity(), c.opacity);
        }
    }
}

// A translucent background has to be requested before the native window is created, as its surface
// is chosen then. Moving into a window that is already up must therefore leave the attribute
// alone.
TEST_F(CanvasScreen, ACanvasWindowBecomesTranslucentOnlyBeforeItIsShown)
{
    QWidget fresh;
    showScreen();
    view->setParent(&fresh);
    EXPECT_TRUE(fresh.testAttribute(Qt::WA_TranslucentBackground));

    QWidget shown;
    shown.show();
    view->setParent(&shown);
    EXPECT_FALSE(shown.testAttribute(Qt::WA_TranslucentBackground));
    // The view is owned by the fixture's unique_ptr. Left as a child of the local window, it would
    // be deleted by that window's destructor and then once more by the pointer.
    view->setParent(nullptr);
}

// Whether the backdrop may be translucent is settled per window, not by the current answer of
// isSeeThrough(). The test turns that answer on while the old window is up and expects a change
// only after the view moves to a new one.
TEST_F(CanvasScreen, ACompositorThatStartsLaterSeesThroughOnlyOnceTheCanvasHasANewWindow)
{
    window.seeThrough = false;
    canvasCard(QStringLiteral("a"), CardType::image, {100, 100, 200, 200});
    load();
    images.autoColor = Qt::red;
    showScreen();
    QWidget opaque;
    opaque.resize(800, 600);
    view->setParent(&opaque);
    opaque.show();
    // setParent() hides the widget it moves, so the view has to be shown again explicitly even
    // though its new window is visible.
    view->show();
    settle();
    // Establishes the opaque start. Without it the check after the switch could pass for the wrong
    // reason.
    ASSERT_EQ(qAlpha(translucentFrame().pixel(600, 500)), 255);

    // The window made opaque cannot show what lies under it: translucent
    // pixels there would come out black.
    window.seeThrough = true;
    view->update();
    settle();
    EXPECT_EQ(qAlpha(translucentFrame().pixel(600, 500)), 255) << "the old window's backdrop stays opaque";

    QWidget fresh;
    fresh.resize(800, 600);
    // The view enters the window before that window is shown, which is the moment it can still ask
    // for translucency.
    view->setParent(&fresh);
    ASSERT_TRUE(fresh.testAttribute(Qt::WA_TranslucentBackground));
    fresh.show();
    view->show();
    settle();
    const QImage frame = translucentFrame();
    EXPECT_LT(qAlpha(frame.pixel(600, 500)), 255) << "the new window sees through";
    EXPECT_EQ(qAlpha(frame.pixel(200, 200)), 255) << "the card stays solid";
    view->setParent(nullptr);
}

TEST_F(CanvasScreen, WithoutACompositorTheCanvasIsOpaqueAndFadesIntoItsBackdrop)
{
    // Translucent pixels would show black (or what was on screen before);
    // the window paints its backdrop opaque instead.
    window.seeThrough = false;
    canvasCard(QStringLiteral("a"), CardType::image, {100, 100, 200, 200});
    load();
    images.autoColor = Qt::red;
    showScreen();
    QWidget fresh;
    view->setParent(&fresh);
    EXPECT_FALSE(fresh.testAttribute(Qt::WA_TranslucentBackground));
    // Leaving the local window makes the view a hidden top-level widget again, hence the new size
    // and show() before rendering.
    view->setParent(nullptr);
    view->resize(800, 600);
    view->show();
    settle();

    for (const double opacity : {1.0, 0.5, 0.1}) {
        SCOPED_TRACE(opacity);
        vm->canvasState().setCanvasOpacity(opacity);
        settle();
        const QImage frame = translucentFrame();
        const QColor backdrop = frame.pixelColor(600, 500);
        EXPECT_EQ(backdrop.alpha(), 255);
        EXPECT_EQ(frame.pixelColor(790, 590), backdrop);
        // The card fades into the backdrop, not into transparency.
        const QColor card = frame.pixelColor(200, 200);
        EXPECT_EQ(card.alpha(), 255);
        // Blends the card's full red of 255 over the opaque backdrop. A backdrop red of 55 at
        // opacity 0.5 would give 55 + 200 * 0.5 = 155; at 1.0 the formula gives 255, the plain
        // card.
        EXPECT_NEAR(card.red(), backdrop.red() + (255 - backdrop.red()) * opacity, 3);
    }
}

TEST_F(CanvasScreen, TheLockBadgeIsAWhitePadlockInItsBoxWithoutAPlate)
{
    auto card = canvasCard(QStringLiteral("locked"), CardType::image, {100, 100, 600, 450});
    card->setIsLocked(true);
    load();
    // A middle grey leaves room on both sides: the white padlock reads brighter than the card and
    // its shadow darker.
    images.autoColor = QColor(128, 128, 128);
    showScreen();
    ASSERT_EQ(view->layerTree().overlays().lockBadges.size(), 1u);
    const QRectF box = view->layerTree().overlays().lockBadges[0].second;
    // The points below are offsets from this box's centre, (524, 276). The first one, 25 pixels
    // down at (524, 301), falls on the padlock's body. If the badge's size or place changes, the
    // offsets have to be measured again.
    ASSERT_EQ(box, QRectF(404, 156, 240, 240));
    const QImage frame = view->renderFrame();
    const QPointF c = box.center();
    // The symbol's em square is 170/229.5 of the box; the padlock's body
    // fills its lower half.
    EXPECT_EQ(frame.pixelColor(c.toPoint() + QPoint(0, 25)), QColor(Qt::white));
    // Beside the padlock the card shows through, only faintly shaded: no
    // dark plate fills the box.
    for (const QPoint p : {QPoint(-80, 80), QPoint(80, 80), QPoint(-90, -60), QPoint(95, -90)}) {
        const QColor seen = frame.pixelColor(c.toPoint() + p);
        EXPECT_GT(seen.red(), 100) << p.x() << "," << p.y();
    }
    // The soft shadow hugs the padlock.
    EXPECT_LT(frame.pixelColor(c.toPoint() + QPoint(0, 76)).red(), 110);
}

TEST_F(CanvasScreen, SelectCanvasCardsKeepsOnlyCanvasCardsAndEndsEditingOfANoteLeftOut)
{
    auto a = canvasCard(QStringLiteral("a"), CardType::image, {0, 0, 50, 50});
    auto b = canvasCard(QStringLiteral("b"), CardType::image, {100, 0, 50, 50});
    auto note = canvasCard(QStringLiteral("n"), CardType::comment, {0, 100, 100, 30});
    load();
    showScreen();
    // Posts the list and waits, so the checks after a call see the finished selection.
    const auto post = [this](const QVariant& object) {
        vm->notifications().postObject(NotificationNames::selectCanvasCards, object);
        settle();
    };
    // The random id belongs to no card and is dropped. With two cards left there is no single
    // selected card, so selectedCardID() is empty; it is filled when exactly one remains, as in
    // the next step.
    post(QVariant::fromValue(QList<QUuid>{a->id(), b->id(), QUuid::createUuid()}));
    EXPECT_EQ(vm->selectedCardIDs(), ids({a, b}));
    EXPECT_FALSE(vm->selectedCardID().has_value());

    post(QVariant::fromValue(QList<QUuid>{b->id()}));
    EXPECT_EQ(vm->selectedCardIDs(), ids({b}));
    EXPECT_EQ(vm->selectedCardID(), b->id());

    // A payload of the wrong type is ignored and the selection stays. That differs from the last
    // step of this test, where a proper list without a known card clears the selection.
    post(QVariant(QStringLiteral("not a list")));
    EXPECT_EQ(vm->selectedCardIDs(), ids({b}));

    // Editing survives as long as the edited note is in the new selection, even alongside other
    // cards. The following post leaves it out, which ends the editing and leaves no edit request
    // behind.
    vm->canvasState().setEditingCommentID(note->id());
    post(QVariant::fromValue(QList<QUuid>{note->id(), a->id()}));
    EXPECT_EQ(vm->canvasState().editingCommentID(), note->id());
    post(QVariant::fromValue(QList<QUuid>{a->id()}));
    EXPECT_FALSE(vm->canvasState().editingCommentID().has_value());
    EXPECT_FALSE(vm->canvasState().commentEditRequest().has_value());

    post(QVariant::fromValue(QList<QUuid>{QUuid::createUuid()}));
    EXPECT_TRUE(vm->selectedCardIDs().isEmpty());
    EXPECT_FALSE(vm->selectedCardID().has_value());
}

TEST_F(CanvasScreen, PasteCommandPastesAtTheCentreAndSelectsWhatItInserted)
{
    const auto a = showScreenToPasteInto();
    vm->notifications().post(NotificationNames::pasteCommandTriggered);
    settle();
    ASSERT_EQ(pastes.size(), 1u);
    EXPECT_EQ(pastes.front(), QPointF(150, 150)); // view (400, 300)
    EXPECT_EQ(vm->selectedCardIDs(), ids({a}));

    // A hidden canvas must not react to the window's paste command, so the count stays at one.
    view->hide();
    vm->notifications().post(NotificationNames::pasteCommandTriggered);
    EXPECT_EQ(pastes.size(), 1u);
}

// Ctrl+V that reaches the canvas itself (no application key router took it)
// pastes where the window's command does, not under the pointer.
TEST_F(CanvasScreen, CtrlVOnTheCanvasPastesAtTheCentreWhereverThePointerIs)
{
    const auto a = showScreenToPasteInto();
    // The pointer is put at view (40, 500), which is canvas (-30, 250). A paste at the pointer
    // would be recorded there and could not be mistaken for the centre.
    QCursor::setPos(view->mapToGlobal(QPoint(40, 500)));
    QTest::keyClick(view.get(), Qt::Key_V, Qt::ControlModifier);
    settle();
    ASSERT_EQ(pastes.size(), 1u);
    EXPECT_EQ(pastes.front(), QPointF(150, 150)); // view (400, 300)
}

// The pass is started by showing the canvas, not by pictures arriving: one start for the first
// showing with both cards, none for later complete frames, and one more after hiding and showing
// again.
TEST_F(CanvasScreen, TheThumbnailPassStartsWhenTheCanvasIsShownBeforeItsPicturesAreIn)
{
    canvasCard(QStringLiteral("a"), CardType::image, {0, 0, 50, 50});
    canvasCard(QStringLiteral("b"), CardType::image, {60, 0, 50, 50});
    load();
    showScreen();
    view->renderFrame();
    ASSERT_EQ(passes.size(), 1u) << "started with no picture in yet";
    EXPECT_EQ(passes.front(), 2u);
    images.autoColor = Qt::blue;
    // The size is read afresh on each turn, so requests added while earlier ones are completed are
    // answered as well.
    for (size_t i = 0; i < images.requests.size(); ++i)
        images.complete(i, ScriptedCanvasImages::solid(Qt::blue, 64));
    settle();
    view->renderFrame();
    view->renderFrame();
    EXPECT_EQ(passes.size(), 1u) << "the complete frame starts nothing more";
    view->hide();
    settle();
    view->show();
    settle();
    EXPECT_EQ(passes.size(), 2u) << "each showing starts it";
}

TEST_F(CanvasScreen, TheThumbnailPassWaitsForTheFirstFrameAndStartsWithoutOneNeverPainted)
{
    // Nothing of the canvas's own shares the turn that puts its first frame
    // on screen; a canvas that is never painted still starts the pass.
    canvasCard(QStringLiteral("a"), CardType::image, {0, 0, 50, 50});
    load();
    for (const bool paints : {true, false}) {
        SCOPED_TRACE(paints ? "painted later" : "never painted");
        // Both cases share the vector, so the starts recorded by the first must not count for the
        // second.
        passes.clear();
        CanvasView::Services services;
        services.settings = defaults.get();
        services.images = &images;
        services.scheduler = &scheduler;
        services.window = &window;
        services.restartThumbnailPass = [this](const std::vector<CardPtr>& cards) { passes.push_back(cards.size()); };
        view = std::make_unique<CanvasView>(*vm, vm->canvasState(), services);
        view->resize(800, 600);
        // Painting is switched off before show(), which is why the view is built here and not by
        // showScreen(): there it would have had its chance to paint already.
        view->setUpdatesEnabled(false);
        view->show();
        QElapsedTimer clock;
        clock.start();
        // Runs the event loop for 60 ms of real time, giving a pass that does not wait for a frame
        // the chance to start and fail the check.
        while (clock.elapsed() < 60)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_TRUE(passes.empty()) << "started before any frame was painted";
        if (paints) {
            view->setUpdatesEnabled(true);
            // repaint() paints at once instead of queueing, so the first frame is certain to have
            // happened before the wait.
            view->repaint();
            settle();
            EXPECT_EQ(passes.size(), 1u) << "started once the first frame is painted";
            continue;
        }
        // A canvas never painted waits a moment, not for good; the bound is only a loaded machine's.
        while (passes.empty() && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_EQ(passes.size(), 1u);
    }
}

TEST_F(CanvasScreen, LeavingTheCanvasWritesAViewportAZoomStillHeldBack)
{
    showScreen();
    view->performZoom(0.5, QPointF(400, 300));
    ASSERT_TRUE(vm->canvasState().hasDeferredSave());
    // Read before the view goes away, to compare with what its destruction writes to the settings.
    // Until then the zoom's new scale exists in the state but its saving is put off.
    const double scale = vm->canvasState().canvasScale();
    view.reset();
    EXPECT_FALSE(vm->canvasState().hasDeferredSave());
    EXPECT_DOUBLE_EQ(defaults->doubleValue(QStringLiteral("CanvasScale")), scale);
}

TEST_F(CanvasScreen, RotationZonesShowOurMirroredArtAndHandlesTheirResizeCursors)
{
    auto card = canvasCard(QStringLiteral("a"), CardType::image, {100, 100, 100, 100});
    load();
    showScreen();
    select({card});
    const auto& overlays = view->layerTree().overlays();
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(overlays.rotationZones[size_t(k)]);
        move(overlays.rotationZones[size_t(k)]->center(), Qt::NoModifier, Qt::NoButton);
        EXPECT_EQ(view->cursor().shape(), Qt::BitmapCursor);
        EXPECT_EQ(view->cursor().hotSpot(), QPoint(6, 6));
        // The cursor's pixmap may come back in another pixel format, and images of different
        // formats do not compare equal, so it is converted first.
        EXPECT_EQ(view->cursor().pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  CanvasRotationCursors::cursorImage(k));
    }
    move(QPointF(150, 100), Qt::NoModifier, Qt::NoButton); // the top handle
    EXPECT_EQ(view->cursor().shape(), Qt::SizeVerCursor);
    // The card's corner is at (200, 100). Two pixels inside it the resize handle answers, not the
    // rotation zone.
    move(QPointF(198, 102), Qt::NoModifier, Qt::NoButton); // top right
    EXPECT_EQ(view->cursor().shape(), Qt::SizeBDiagCursor);
    move(QPointF(150, 150), Qt::NoModifier, Qt::NoButton);
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);

    // Where a zone and a handle area overlap, the zone wins.
    const QRectF zone = *overlays.rotationZones[1];
    const QRectF handle = *overlays.handleHitAreas[2];
    // Zones and handle areas are numbered differently: zone 1 meets handle area 2 at the top
    // right. The overlap must exist, or its centre would say nothing about which of them wins.
    const QRectF common = zone.intersected(handle);
    ASSERT_FALSE(common.isEmpty());
    move(common.center(), Qt::NoModifier, Qt::NoButton);
    EXPECT_EQ(view->cursor().shape(), Qt::BitmapCursor);
}

TEST(CanvasRotationCursorArt, CornersMirrorTheArtAndAWhiteHaloSurroundsIt)
{
    const QImage art = CanvasRotationCursors::art();
    ASSERT_EQ(art.size(), QSize(20, 20));
    const QString dir = QDir::temp().filePath(QStringLiteral("quorvane-canvas-screen"));
    QDir().mkpath(dir);
    // Saves the four cursors over grey, so that the white halo can be seen, and enlarged eight
    // times from 20 to 160 pixels.
    for (int k = 0; k < 4; ++k) {
        QImage shown(20, 20, QImage::Format_ARGB32_Premultiplied);
        shown.fill(QColor(90, 90, 90));
        QPainter p(&shown);
        p.drawImage(0, 0, CanvasRotationCursors::cursorImage(k));
        p.end();
        shown.scaled(160, 160).save(QDir(dir).filePath(QStringLiteral("rotation-cursor-%1.png").arg(k)));
    }
    // The art is drawn for corner 1. Corner 0 is its left-right mirror image, corner 2 its
    // top-bottom one and corner 3 both; mirrored() takes the horizontal flag first.
    EXPECT_EQ(CanvasRotationCursors::mirroredForCorner(art, 1), art);
    EXPECT_EQ(CanvasRotationCursors::mirroredForCorner(art, 0), art.mirrored(true, false));
    EXPECT_EQ(CanvasRotationCursors::mirroredForCorner(art, 2), art.mirrored(false, true));
    EXPECT_EQ(CanvasRotationCursors::mirroredForCorner(art, 3), art.mirrored(true, true));

    // A single dark pixel gets eight white neighbours and stays dark itself.
    QImage dot(5, 5, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::transparent);
    dot.setPixel(2, 2, qRgba(0, 0, 0, 255));
    const QImage halo = CanvasRotationCursors::outlined(dot);
    EXPECT_EQ(halo.pixel(2, 2), qRgba(0, 0, 0, 255));
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx || dy) {
                EXPECT_EQ(halo.pixel(2 + dx, 2 + dy), qRgba(255, 255, 255, 255)) << dx << "," << dy;
            }
        }
    }
    // Both points are two pixels from the dot, so they show that the halo is one pixel thick. The
    // 5 by 5 image leaves just enough room for that ring to stay empty.
    EXPECT_EQ(qAlpha(halo.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(halo.pixel(4, 2)), 0);
}

TEST(CanvasThumbnailProgressPanel, ACountChangeKeepsItsSizePlaceAndStackingAndANewTitleRefitsIt)
{
    QWidget canvas;
    canvas.resize(800, 600);
    CanvasThumbnailProgress progress(&canvas);
    // Created after the panel and so stacked above it. If a progress report raised the panel, the
    // order of the two in the child list would flip.
    QWidget above(&canvas); // an overlay the canvas keeps over the panel
    canvas.show();
    progress.setProgress(0, 15000, QStringLiteral("L4"));
    ASSERT_TRUE(progress.isVisible());
    const QRect first = progress.geometry();
    // QRect::bottom() is top + height - 1, the last row inside, which explains the extra 1 below
    // the margin.
    EXPECT_EQ(first.bottomLeft(), QPoint(CanvasThumbnailProgress::margin, 600 - CanvasThumbnailProgress::margin - 1));
    // The counts grow from one digit to five. The panel must have reserved room for the widest
    // count at the first report, or it would change size as the numbers grow.
    for (int completed : {1, 64, 999, 10000, 15000}) {
        SCOPED_TRACE(completed);
        progress.setProgress(completed, 15000, QStringLiteral("L4"));
        QCoreApplication::processEvents();
        EXPECT_EQ(progress.geometry(), first);
        EXPECT_EQ(progress.countLabel()->text(), QStringLiteral("%1 / 15000").arg(completed));
        const QLabel& count = *progress.countLabel();
        EXPECT_GE(count.width(), count.fontMetrics().horizontalAdvance(count.text())) << "the count is never cut";
        EXPECT_LT(canvas.children().indexOf(&progress), canvas.children().indexOf(&above))
            << "a progress report never lifts the panel over the overlays above it";
    }
    // A longer title does not fit the size kept so far, so here the panel has to grow. It grows
    // away from its corner: the bottom edge stays put.
    progress.setProgress(20, 15000, QStringLiteral("L3 and a longer name"));
    EXPECT_EQ(progress.titleLabel()->text(), QStringLiteral("Optimizing Assets (L3 and a longer name)..."));
    EXPECT_GE(progress.titleLabel()->width(),
              progress.titleLabel()->fontMetrics().horizontalAdvance(progress.titleLabel()->text()));
    EXPECT_EQ(progress.geometry().bottom(), first.bottom()) << "still in its corner";
    // A total of zero means there is no pass, and hides the panel.
    progress.setProgress(0, 0, {});
    EXPECT_FALSE(progress.isVisible());
}

// Whatever way the total grows while the panel shows (an undo bringing back
// thousands of cards, a large import), every text stays whole inside the
// panel's padding and clear of the bar.
TEST(CanvasThumbnailProgressPanel, TextsStayWholeAndClearOfTheBarAsTheTotalGrows)
{
    struct Step {
        int completed;
        int total;
        const char* label;
    };
    // The runs change total and label in different ways: small to large with new labels, 1 to
    // 100000 under one label, so that the total alone must cause the refit, and a large total that
    // shrinks and grows again.
    const std::vector<std::vector<Step>> runs = {
        {{0, 5, ""}, {3, 5, "L1"}, {0, 15000, "L4"}, {14999, 15000, "L4"}},
        {{0, 1, "L4"}, {0, 100000, "L4"}, {99999, 100000, "L4"}, {100000, 100000, "L4"}},
        {{0, 100000, ""}, {10, 100000, "L4"}, {0, 12, "L2"}, {0, 40000, "L3"}},
    };
    const auto savePicture = [](QWidget& canvas, const QString& name) {
        const QString dir = QDir::temp().filePath(QStringLiteral("quorvane-thumbnail-progress"));
        QDir().mkpath(dir);
        canvas.grab().save(QDir(dir).filePath(name));
    };
    int run = 0;
    for (const auto& steps : runs) {
        ++run;
        // A fresh canvas and panel per run, so sizes kept from an earlier run cannot hide a
        // missing refit.
        QWidget canvas;
        QPalette dim = canvas.palette();
        dim.setColor(QPalette::Window, QColor(40, 40, 44));
        canvas.setPalette(dim);
        canvas.setAutoFillBackground(true);
        canvas.resize(800, 600);
        CanvasThumbnailProgress progress(&canvas);
        canvas.show();
        for (const Step& step : steps) {
            SCOPED_TRACE(testing::Message() << "run " << run << ": " << step.completed << " / " << step.total << " "
                                            << step.label);
            progress.setProgress(step.completed, step.total, QString::fromLatin1(step.label));
            QCoreApplication::processEvents();
            ASSERT_TRUE(progress.isVisible());
            // The panel's padding is 12 at the sides and 10 above and below; its parts have to lie
            // within what remains.
            const QRect inside = progress.rect().adjusted(12, 10, -12, -10);
            const QRect bar = progress.bar()->geometry();
            const QLabel& count = *progress.countLabel();
            const QLabel& title = *progress.titleLabel();
            EXPECT_EQ(bar.width(), 120);
            EXPECT_FALSE(count.geometry().intersects(bar)) << "the count drawn over the bar";
            EXPECT_FALSE(title.geometry().intersects(bar));
            EXPECT_FALSE(title.geometry().intersects(count.geometry()));
            // The casts give the list's elements one common type, without which a braced list of
            // different widget pointers would not compile.
            for (const QWidget* part : {static_cast<const QWidget*>(progress.bar()), static_cast<const QWidget*>(&count),
                                        static_cast<const QWidget*>(&title)})
                EXPECT_TRUE(inside.contains(part->geometry())) << "cut at the panel's edge";
            for (const QLabel* label : {&count, &title})
                EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
                    << label->text().toStdString();
            EXPECT_EQ(progress.geometry().bottomLeft(),
                      QPoint(CanvasThumbnailProgress::margin, 600 - CanvasThumbnailProgress::margin - 1));
        }
        savePicture(canvas, QStringLiteral("run-%1.png").arg(run));
    }
}

// The panel follows the pass's reports as they come: its count a few times a
// second and each level it names long enough to read while the pass runs. A
// pass that is over, done or stopped short, takes the panel with it at once.
TEST(CanvasThumbnailProgressPanel, EachLevelStaysLongEnoughToBeSeenAndTheEndHidesAtOnce)
{
    struct Report {
        int completed;
        int total;
        const char* label;
    };
    // One step of a script: time moves on, the reports arrive together, and then the panel is
    // read. A moment without reports shows what the passing of time alone does to held-back
    // updates.
    struct Moment {
        double after;                 // seconds from the previous moment
        std::vector<Report> reports;  // within one turn
        const char* shows;            // "count | level"; empty: hidden
    };
    // In the second case L3 takes over from L4 within the first turn, but L2, coming 0.1 seconds
    // later, has to wait, and its count of 600 waits too: the panel still reads 200 / 600. The
    // report with total 0 then hides the panel without waiting for the hold to run out, and
    // nothing held back may bring it up again afterwards.
    const struct {
        const char* name;
        std::vector<Moment> moments;
    } cases[] = {
        {"the last levels walked within a turn, once every file is made",
         {{0, {{0, 600, "L4"}}, "0 / 600 | L4"},
          {0, {{64, 600, "L4"}}, "0 / 600 | L4"},
          {CanvasThumbnailProgress::countFrame, {}, "64 / 600 | L4"},
          {0.1, {{590, 600, "L4"}, {600, 600, "L4"}, {600, 600, "L3"}, {600, 600, "L2"}, {0, 0, "L2"}}, ""},
          {CanvasThumbnailProgress::levelHold, {}, ""},
          {2.0, {}, ""}}},
        {"a pass over while a level is held",
         {{0, {{0, 600, "L4"}, {200, 600, "L4"}, {200, 600, "L3"}}, "200 / 600 | L3"},
          {0.1, {{600, 600, "L3"}, {600, 600, "L2"}}, "200 / 600 | L3"},
          {0.1, {{0, 0, "L2"}}, ""},
          {CanvasThumbnailProgress::levelHold, {}, ""}}},
        {"a level that takes a while shows its count as it goes",
         {{0, {{0, 600, "L4"}, {200, 600, "L4"}, {200, 600, "L3"}}, "200 / 600 | L3"},
          {0.1, {{264, 600, "L3"}}, "200 / 600 | L3"},
          {CanvasThumbnailProgress::levelHold, {}, "264 / 600 | L3"},
          {0.3, {{328, 600, "L3"}}, "328 / 600 | L3"}}},
        {"a pass stopped short",
         {{0, {{0, 600, "L4"}}, "0 / 600 | L4"},
          {1.0, {{300, 600, "L4"}, {300, 600, "L3"}}, "300 / 600 | L3"},
          {0.1, {{0, 0, "L3"}}, ""},
          {2.0, {}, ""}}},
        {"a short pass, then the next one",
         {{0, {{0, 3, "L4"}, {3, 3, "L4"}, {0, 0, "L4"}}, ""},
          {0.5, {{0, 900, "L4"}}, "0 / 900 | L4"},
          {CanvasThumbnailProgress::levelHold, {}, "0 / 900 | L4"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Time moves only when the test advances it, so holds and count frames end at exact
        // moments. A new scheduler per case keeps timers left over from one from firing in the
        // next.
        ManualScheduler scheduler;
        QWidget canvas;
        canvas.resize(800, 600);
        CanvasThumbnailProgress progress(&canvas, &scheduler);
        canvas.show();
        int index = 0;
        for (const Moment& moment : c.moments) {
            SCOPED_TRACE(index++);
            // Time goes first: updates that fall due are shown before the new reports come in.
            scheduler.advance(moment.after);
            for (const Report& report : moment.reports)
                progress.report(report.completed, report.total, QString::fromLatin1(report.label));
            // Cuts the level out of the title: from "Optimizing Assets (L4)..." the part after the
            // bracket is "L4)...", and what precedes the closing one is "L4". A hidden panel gives
            // an empty string, which matches the empty expectation.
            const QString shown = progress.isVisible()
                ? progress.countLabel()->text() + QStringLiteral(" | ")
                    + progress.titleLabel()->text().section(u'(', 1).section(u')', 0, 0)
                : QString();
            EXPECT_EQ(shown.toStdString(), moment.shows);
        }
    }
}

} // namespace
} // namespace quorvane::test
