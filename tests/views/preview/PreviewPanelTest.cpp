/*
 * Drives a preview panel the way a person would, with mouse and key events sent to its widgets and
 * with posted notifications, then checks the card, the view model, the saved picture file and the
 * pixels the panel paints. The fixture writes a picture under a test folder, stores a card for it
 * and builds a panel around a recording host. What the panel reads while it is built, such as the
 * host's flags and the scheduler, is set before the panel is opened. Tests that look at or draw on
 * a picture wait for its display levels first, because loading finishes through the event loop.
 * Saving is asynchronous too: saveEdits() only starts it, and saveFinished brings the outcome.
 */
#include "media/store/ManagedMediaStore.h"
#include "viewmodels/model/ViewModelFixture.h"
#include "views/chrome/ChromeTooltip.h"
#include "views/chrome/SymbolIcons.h"
#include "views/preview/AnnotationOverlay.h"
#include "views/preview/AnnotationToolbar.h"
#include "views/preview/PreviewImageView.h"
#include "views/preview/PreviewInfoOverlay.h"
#include "views/preview/BackgroundColorPopup.h"
#include "views/preview/ExtractedPaletteTray.h"
#include "views/preview/OpacitySlider.h"
#include "views/preview/PaletteValueOverlay.h"
#include "views/preview/PreviewPanel.h"
#include "views/players/PlayerFixtures.h"
#include "media/animated/GifEngine.h"
#include "views/preview/PreviewToolbar.h"
#include "views/preview/ZoomPanView.h"
#include "views/chrome/SpringCurve.h"

#include <QApplication>
#include <QClipboard>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCursor>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <functional>

using namespace quorvane;

namespace {

// Plays the owner of the preview window. The panel sees it through PreviewPanelHost, while tests
// read and set the public fields directly, so a flag can be arranged before the panel is built or
// switched while it is open.
class RecordingPreviewHost final : public PreviewPanelHost {
public:
    // Counts the request and leaves the panel alive, so a test can go on looking at it afterwards.
    void closePreview() override { ++closeCalls; }
    bool isPerCard() const override { return perCard; }
    bool showsPreviewInfo() const override { return showsInfo; }
    void setShowsPreviewInfo(bool shows) override { showsInfo = shows; }
    void setPreviewTextInputActive(bool active) override { textInputActive = active; }
    bool isPreviewTextInputActive() const override { return textInputActive; }
    // Writes into the same list that a test's own observers may append to. Comparing the whole
    // list then proves the order of events, for example "dismiss" before "flip".
    void dismissToolbarImmediately() override { calls << QStringLiteral("dismiss"); }
    QStringList calls;
    int closeCalls = 0;
    // True stands for a card's own window, which can collapse to a tile and ignores hover peeks;
    // tests of the shared window set it to false.
    bool perCard = true;
    // Off by default. Tests that use the information overlay turn it on before they open the
    // panel.
    bool showsInfo = false;
    bool textInputActive = false;
};

// Gives each test one panel on top of the view model, notifications, alerts, clock and scheduler
// of the base fixture. The panel gets plain pointers to these, so it has to be gone before the
// base takes them down.
class PreviewPanelTest : public test::ViewModelTest {
protected:
    void SetUp() override
    {
        // The base goes first: path(), used on the next lines, comes from it.
        ViewModelTest::SetUp();
        ManagedMediaStore::setBaseFolderForTesting(path(QStringLiteral(".Quorvane_SUPPORT")));
        QDir().mkpath(path(QStringLiteral(".Quorvane_SUPPORT")));
    }
    void TearDown() override
    {
        // Destroyed while the view model and notifications still exist, since closing a panel can
        // still write a drafted note back to its card.
        panel.reset();
        // The folder is set on the class and not on an object, so without this call it would carry
        // over into the next test.
        ManagedMediaStore::setBaseFolderForTesting({});
        ViewModelTest::TearDown();
    }
    // Writes a one-colour PNG and stores a card that points at it. The default 400 x 300 is also
    // the panel's size, so at the fitted zoom a point in the view and a pixel in the file have the
    // same coordinates: (200, 150) is the centre of both.
    CardPtr imageCard(QSize size = {400, 300}, QColor fill = QColor(30, 90, 160))
    {
        auto card = makeCard(QStringLiteral("Photo"));
        // A fill that is not opaque needs a format with alpha. RGB32 would drop the transparency
        // before the file is written.
        QImage image(size, fill.alpha() < 255 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        image.fill(fill);
        // The name is made from the card's id, so two cards made in one test get a file each.
        const QString file = path(QStringLiteral(".Quorvane_SUPPORT/") +
                                  ManagedMediaStore::fileName(card->id(), QStringLiteral("png")));
        // EXPECT and not ASSERT, because a googletest ASSERT returns without a value and does not
        // compile in a function that returns one.
        EXPECT_TRUE(image.save(file));
        card->setSourceFilePath(file);
        card->setSourceFileName(QStringLiteral("Photo.png"));
        return storeCard(card);
    }
    // A panel that is already open is replaced. The new one is built before the assignment
    // destroys the old, so for a moment both exist and listen to the same notifications.
    void openPanel(const CardPtr& card) { panel = makePanel(card, host); }
    // Another preview of a card, beside the fixture's own (shown, 400 x 300).
    std::unique_ptr<PreviewPanel> makePanel(const CardPtr& card, PreviewPanelHost& panelHost)
    {
        // Apart from the openUrl function these are borrowed pointers into the fixture. The panel
        // owns none of them.
        PreviewPanelServices services;
        services.viewModel = vm.get();
        services.notifications = &notifications;
        services.defaults = defaults.get();
        services.saving.alerts = &alerts;
        // Addresses are collected in a list in place of starting a browser.
        services.openUrl = [this](const QUrl& url) { opened << url; };
        // Null unless a test has set panelScheduler, and read here once: setting it after the
        // panel is made has no effect on that panel.
        services.scheduler = panelScheduler;
        services.clock = &clock;
        auto made = std::make_unique<PreviewPanel>(card, panelHost, services);
        made->resize(400, 300);
        // Showing does not wait for the window to become active. Tests that need keyboard focus
        // activate the window and wait for that themselves.
        made->show();
        return made;
    }
    // A short stroke of the annotation tool in `target`, from `from` to 40, 20 further on.
    static void stroke(PreviewPanel& target, QPoint from)
    {
        // The events go straight to the zoom and pan view, in its own coordinates, so it does not
        // matter which window lies on top on the screen.
        QTest::mousePress(target.zoomPanView(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(target.zoomPanView(), from + QPoint(40, 20));
        QTest::mouseRelease(target.zoomPanView(), Qt::LeftButton, Qt::NoModifier, from + QPoint(40, 20));
    }
    static void waitForImageOf(PreviewPanel& target)
    {
        // A spy records what is emitted after its creation. With the levels already there no
        // further signal need come, and the wait would run its full 20 seconds and fail.
        if (!target.imageView()->hasPyramid()) {
            QSignalSpy ready(target.imageView(), &PreviewImageView::pyramidReady);
            // A failed ASSERT in a helper leaves the helper and not the test, so the test's next
            // checks still run and may fail as well.
            ASSERT_TRUE(ready.wait(20000));
        }
    }
    void hoverPanel()
    {
        // The event is delivered by hand and handled before sendEvent returns, so the hover
        // controls can be checked on the next line. The real cursor stays where it is.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QApplication::sendEvent(panel.get(), &enter);
    }
    void leavePanel()
    {
        // The counterpart of hoverPanel(): the panel is told that the pointer left, although the
        // cursor has not moved.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(panel.get(), &leave);
    }
    void waitForImage()
    {
        // The same wait for the fixture's own panel, which has to be open already.
        if (!panel->imageView()->hasPyramid()) {
            QSignalSpy ready(panel->imageView(), &PreviewImageView::pyramidReady);
            ASSERT_TRUE(ready.wait(20000));
        }
    }

    // Declared before the panel, so it is destroyed after it. The panel keeps a reference to its
    // host.
    RecordingPreviewHost host;
    QList<QUrl> opened;
    // The fixture's manual time, for tests that step animations.
    Scheduler* panelScheduler = nullptr;
    // The last member, hence the first to be destroyed if a test ends without TearDown having
    // reset it.
    std::unique_ptr<PreviewPanel> panel;
};

} // namespace

// Follows one annotation the whole way: start, draw, save, then read the file back and check that
// the panel has forgotten the shape.
TEST_F(PreviewPanelTest, AnnotateAnImageAndSaveIt)
{
    auto card = imageCard();
    openPanel(card);
    waitForImage();
    // The shortcut is off outside annotation, so Return has nothing to save in a preview that is
    // merely being looked at.
    EXPECT_FALSE(panel->saveShortcut()->isEnabled());

    panel->toggleEditMode();
    EXPECT_TRUE(vm->isAnnotating());
    EXPECT_TRUE(panel->annotationOverlay()->isVisible());
    EXPECT_TRUE(panel->saveShortcut()->isEnabled());

    // A stroke from the view's centre lands at the origin of annotation space.
    QTest::mousePress(panel->zoomPanView(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    // The drag ends 40 to the right of the centre and 20 below it, which gives the rectangle an
    // extent.
    QTest::mouseMove(panel->zoomPanView(), QPoint(240, 170));
    QTest::mouseRelease(panel->zoomPanView(), Qt::LeftButton, Qt::NoModifier, QPoint(240, 170));
    ASSERT_EQ(panel->annotationState().annotations().size(), 1);
    EXPECT_EQ(panel->annotationState().annotations()[0].startPoint, QPointF(0, 0));

    // The spy has to exist before the save starts, or the one emission it waits for could be
    // missed.
    QSignalSpy done(panel.get(), &PreviewPanel::saveFinished);
    // True means that the save was accepted. Whether the file was written is told by the outcome
    // the signal carries.
    ASSERT_TRUE(panel->saveEdits());
    ASSERT_TRUE(done.wait(20000));
    EXPECT_EQ(done.front().front().value<EditedImageSaver::Outcome>(), EditedImageSaver::Outcome::savedInPlace);
    EXPECT_FALSE(panel->annotationState().isActive());
    EXPECT_TRUE(panel->annotationState().annotations().isEmpty());
    EXPECT_FALSE(vm->isAnnotating());
    // The red rectangle is in the saved file, at the image's centre.
    const QImage saved(*card->sourceFilePath());
    // The card's fill is (30, 90, 160), so a red value above 200 here can only come from the
    // rectangle's corner, which was drawn at this very point.
    EXPECT_GT(saved.pixelColor(200, 150).red(), 200);

    // Annotating again, the saved shapes are not there to undo: a second
    // Save would draw them over the picture a second time.
    panel->toggleEditMode();
    EXPECT_FALSE(panel->annotationState().canUndo());
    EXPECT_FALSE(panel->annotationState().canRedo());
    // undo() is called although canUndo() is false, to prove that no history is left which could
    // bring the saved shape back.
    panel->annotationState().undo();
    EXPECT_TRUE(panel->annotationState().annotations().isEmpty());
}

// Saving replaces the live shapes by a picture that contains them. The test takes pictures of the
// panel through that exchange and fails if in one of them neither is visible.
TEST_F(PreviewPanelTest, TheSavedShapesStayOnScreenUntilThePictureHoldingThemReplacesThem)
{
    // Red pixels where the rectangle's edges lie in the panel's picture.
    const auto shapeShown = [](const QImage& shot) {
        // The searched area is 60 x 40 pixels around the rectangle drawn from (200, 150) to (240,
        // 170), which leaves a margin for the width of its line.
        int red = 0;
        for (int y = 140; y < 180; ++y) {
            for (int x = 190; x < 250; ++x) {
                const QColor c = shot.pixelColor(x, y);
                // The comparison adds 1 or 0. The card's blue fill, with red at 30, never counts.
                red += c.red() > 200 && c.green() < 110 && c.blue() < 110;
            }
        }
        // Twenty red pixels out of 2400 are enough, so smoothing at the edges and small shifts
        // between live shape and saved picture do not matter.
        return red >= 20;
    };
    // Small: one display level shared with the decode; large: the full-size
    // level is let go while the save draws into the decode.
    for (const QSize size : {QSize(640, 400), QSize(3000, 1875)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        // Both sizes have a ratio of 1.6, so fitted into 400 x 300 each covers 400 x 250. The same
        // drag and the same searched area therefore serve for both.
        auto card = imageCard(size);
        openPanel(card);
        waitForImage();
        panel->toggleEditMode();
        QTest::mousePress(panel->zoomPanView(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
        QTest::mouseMove(panel->zoomPanView(), QPoint(240, 170));
        QTest::mouseRelease(panel->zoomPanView(), Qt::LeftButton, Qt::NoModifier, QPoint(240, 170));
        // Proves that the check can see the shape at all. Without this a blind check would only
        // show up later as a fault of the save.
        ASSERT_TRUE(shapeShown(panel->grab().toImage())) << "the shape drawn";

        // Every picture the panel shows from Save on, the moment the save
        // ends included, has the shape.
        int shots = 0;
        int without = 0;
        // grab() paints the panel at the moment of the call, so a state that lasts for one signal
        // is caught too.
        const auto look = [&] {
            ++shots;
            without += !shapeShown(panel->grab().toImage());
        };
        QSignalSpy done(panel.get(), &PreviewPanel::saveFinished);
        QSignalSpy ready(panel->imageView(), &PreviewImageView::pyramidReady);
        // The connection is direct, so the picture is taken inside the emission itself. A shape
        // dropped in the same step that reports the end of the save would be seen missing.
        QObject::connect(panel.get(), &PreviewPanel::saveFinished, panel.get(), look);
        QObject::connect(panel->imageView(), &PreviewImageView::pyramidReady, panel.get(), look);
        ASSERT_TRUE(panel->saveEdits());
        // The first picture of the series, before the event loop has had a turn to deliver
        // anything from the save.
        look();
        ASSERT_TRUE(done.wait(20000));
        EXPECT_EQ(done.front().front().value<EditedImageSaver::Outcome>(), EditedImageSaver::Outcome::savedInPlace);
        // Several turns of the loop, with a picture after each, cover the stretch in which the
        // annotation is over but the new levels may still be on their way.
        for (int turn = 0; turn < 5; ++turn) {
            QCoreApplication::processEvents();
            look();
        }
        // The saved picture's own levels, not the ones it replaces.
        if (ready.isEmpty()) {
            // Reached only if the new levels did not arrive during the earlier turns. A wait for a
            // signal that has already come would time out.
            ASSERT_TRUE(ready.wait(20000));
        }
        look();
        EXPECT_FALSE(panel->annotationState().isActive());
        EXPECT_TRUE(panel->annotationState().annotations().isEmpty());
        EXPECT_EQ(without, 0) << "of " << shots << " pictures, " << without << " without the saved shape";
        // The connected lambda holds references to this pass's counters, so the panel goes before
        // they do. The next size then starts with a new panel.
        panel.reset();
    }
}

// Both ways out have to leave the same state: no finished shape, no shape in progress, no history,
// no Save button and an untouched card.
TEST_F(PreviewPanelTest, LeavingAnnotationByEitherPathDropsTheShapesAndSave)
{
    // One way of leaving: the name labels a failure, the function does the leaving on the panel it
    // is given.
    struct Path {
        const char* name;
        std::function<void(PreviewPanel&)> leave;
    };
    const std::vector<Path> paths{
        {"Ctrl+E", [](PreviewPanel& p) { p.toggleEditMode(); }},
        {"Annotate button",
         [](PreviewPanel& p) {
             // A real click on the toolbar button, which is why the loop hovers the panel first to
             // bring the toolbar up.
             QTest::mouseClick(p.previewToolbar()->button(PreviewToolbar::Item::annotate), Qt::LeftButton);
         }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        auto card = imageCard();
        openPanel(card);
        waitForImage();
        hoverPanel();
        // Kept so that the end of the pass can show that throwing shapes away does not count as a
        // change of the card.
        const QDateTime updated = card->updatedAt();
        panel->toggleEditMode();
        // A reference into the panel, valid until the reset at the end of this pass.
        AnnotationState& state = panel->annotationState();
        for (const QPointF at : {QPointF(-40, -30), QPointF(10, 20)}) {
            // Drives the state directly in annotation coordinates, whose origin is the centre of
            // the view. No mouse event or overlay takes part.
            state.startAnnotation(at);
            state.updateAnnotation(at + QPointF(30, 20));
            state.finishAnnotation();
        }
        // Besides the two finished shapes there is now a text that was begun and not finished, so
        // leaving has to clear the current annotation as well as the list.
        state.setSelectedTool(AnnotationType::text);
        state.startAnnotation({0, 60});
        state.setCurrentText(QStringLiteral("typing"));
        // The toolbar has a Save button while there is something to save; otherwise button() gives
        // null, which the check after leaving relies on.
        ASSERT_TRUE(panel->previewToolbar()->button(PreviewToolbar::Item::save));

        path.leave(*panel);
        EXPECT_FALSE(state.isActive());
        EXPECT_TRUE(state.annotations().isEmpty());
        EXPECT_FALSE(state.currentAnnotation());
        EXPECT_FALSE(state.canUndo());
        EXPECT_FALSE(state.canRedo());
        EXPECT_FALSE(vm->isAnnotating());
        EXPECT_FALSE(panel->previewToolbar()->button(PreviewToolbar::Item::save)) << "Save went with the shapes";

        panel->toggleEditMode(); // back in: an empty page
        EXPECT_TRUE(state.annotations().isEmpty());
        EXPECT_FALSE(state.canUndo());
        EXPECT_EQ(card->updatedAt(), updated);
        panel.reset();
    }
}

// The text is never finished by the test. saveEdits() itself has to take it over, or there would
// be no shape to save.
TEST_F(PreviewPanelTest, SaveCommitsATextBeingTyped)
{
    auto card = imageCard();
    openPanel(card);
    waitForImage();
    panel->toggleEditMode();
    AnnotationState& state = panel->annotationState();
    state.setSelectedTool(AnnotationType::text);
    state.startAnnotation({-50, 0});
    state.setCurrentText(QStringLiteral("Note"));
    QSignalSpy done(panel.get(), &PreviewPanel::saveFinished);
    ASSERT_TRUE(panel->saveEdits());
    ASSERT_TRUE(done.wait(20000));
    EXPECT_EQ(done.front().front().value<EditedImageSaver::Outcome>(), EditedImageSaver::Outcome::savedInPlace);
    // A file that could not be decoded would give a null image, equal to QImage(). The check is
    // that the result is readable, not where the text stands.
    EXPECT_NE(QImage(*card->sourceFilePath()), QImage());
}

// Covers two kinds of addressing. Card commands carry a card's id, while annotation commands carry
// a window, or nothing when they are meant for whichever panel hears them.
TEST_F(PreviewPanelTest, AnswersOnlyItsOwnCardsNotifications)
{
    auto card = imageCard();
    auto other = imageCard();
    openPanel(card);
    // The wrong id is posted first: a panel that ignored the id would already have flipped its
    // card here.
    notifications.postObject(NotificationNames::toggleFlipHorizontal, QVariant::fromValue(other->id()));
    EXPECT_FALSE(card->isFlippedHorizontal());
    notifications.postObject(NotificationNames::toggleFlipHorizontal, QVariant::fromValue(card->id()));
    EXPECT_TRUE(card->isFlippedHorizontal());

    panel->toggleEditMode();
    // Started and finished without a move in between, this still counts as one shape, as the size
    // checked below shows.
    panel->annotationState().startAnnotation({0, 0});
    panel->annotationState().finishAnnotation();
    // An undo sent for another window leaves this one's shapes; one for its own window takes them.
    QWidget elsewhere;
    notifications.post(NotificationNames::undoAnnotation, &elsewhere);
    EXPECT_EQ(panel->annotationState().annotations().size(), 1);
    // The panel has no parent, so window() is the panel itself.
    notifications.post(NotificationNames::undoAnnotation, panel->window());
    EXPECT_TRUE(panel->annotationState().annotations().isEmpty());
    notifications.post(NotificationNames::redoAnnotation, &elsewhere);
    EXPECT_TRUE(panel->annotationState().annotations().isEmpty());
    // Posted without a window, the command is taken. This separates "addressed to another" from
    // "addressed to nobody".
    notifications.post(NotificationNames::redoAnnotation);
    EXPECT_EQ(panel->annotationState().annotations().size(), 1);

    // Gone panels hear nothing (and do not crash).
    panel.reset();
    notifications.post(NotificationNames::undoAnnotation);
    notifications.postObject(NotificationNames::toggleGrayscale, QVariant::fromValue(card->id()));
    // Gives events that were still queued when the panel went a turn to be delivered.
    QCoreApplication::processEvents();
}

// The panel is closed without waiting for its picture, so loading and the grayscale change may
// still be under way when it is destroyed.
TEST_F(PreviewPanelTest, ClosingWithWorkPendingDoesNotCrash)
{
    auto card = imageCard({3000, 2000});
    openPanel(card);
    notifications.postObject(NotificationNames::toggleGrayscale, QVariant::fromValue(card->id()));
    panel.reset();
    // The order matters. First the background jobs run to their end, then the event loop delivers
    // what they queued, which is the moment at which a dead panel could be reached.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // Getting this far is the result; there is no value to compare.
    SUCCEED();
}

// Checks the rule for addresses on its own first, then its effect on the panel: whether a link
// button exists and what a click on it opens.
TEST_F(PreviewPanelTest, ThePageLinkOpensWebAddressesOnly)
{
    struct Case {
        const char* url;
        bool opens;
    };
    const Case cases[] = {{"https://example.com/a", true}, {"http://example.com", true},
                          {"file:///etc/passwd", false},   {"javascript:alert(1)", false},
                          {"x-custom://open", false},     {"https://", false}};
    for (const Case& c : cases)
        EXPECT_EQ(PreviewPanel::isOpenableAddress(QUrl(QString::fromLatin1(c.url))), c.opens) << c.url;

    auto card = makeCard(QStringLiteral("Page"), CardType::text);
    // This address is captured data on the card, so it reaches the panel without having passed the
    // rule before.
    card->setCapturedPageURLString(QStringLiteral("file:///etc/passwd"));
    storeCard(card);
    openPanel(card);
    EXPECT_FALSE(panel->pageLinkButton()); // not a web address: no button at all

    auto web = makeCard(QStringLiteral("Web"), CardType::text);
    web->setCapturedPageURLString(QStringLiteral("https://example.com/page"));
    storeCard(web);
    // Replaces the first panel. The button is made to suit the card when a panel is built, so a
    // new card needs a new panel.
    openPanel(web);
    ASSERT_TRUE(panel->pageLinkButton());
    QTest::mouseClick(panel->pageLinkButton(), Qt::LeftButton);
    // Comparing the whole list also shows that one click opens the address once.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/page"))});
}

// Return has two meanings while annotating: commit the field that has the focus, or save the
// picture. The test presses it in both kinds of field and then outside them, counting how often
// the Save shortcut fires.
TEST_F(PreviewPanelTest, ReturnInATextFieldIsTheFieldsWhileAnnotating)
{
    auto card = imageCard();
    host.showsInfo = true;
    openPanel(card);
    waitForImage();
    panel->activateWindow();
    // Shortcuts and focus work in the active window, and activation is granted by the platform
    // some time after it was asked for.
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    panel->toggleEditMode();
    // Watches the shortcut itself and not the save, so a stray Return is counted even if no save
    // comes of it.
    QSignalSpy saved(panel->saveShortcut(), &QShortcut::activated);

    // The name field: Return commits the name.
    QLineEdit* name = panel->infoOverlay()->nameEditor();
    name->setFocus();
    // With the old name selected, the typed letters replace it and are not added to it.
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Renamed"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(card->name(), QStringLiteral("Renamed"));
    EXPECT_EQ(saved.size(), 0);

    // The annotation's text field: Return commits the text.
    panel->annotationState().setSelectedTool(AnnotationType::text);
    // Starting a text annotation is what puts the overlay's text field to use; before this there
    // is nothing to type into.
    panel->annotationState().startAnnotation({0, 0});
    QLineEdit* field = panel->annotationOverlay()->textField();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Hi"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(panel->annotationState().annotations().size(), 1);
    EXPECT_EQ(panel->annotationState().annotations()[0].text, QStringLiteral("Hi"));
    // Still 0 after two Returns, one in each field.
    EXPECT_EQ(saved.size(), 0);

    // Elsewhere Return saves.
    panel->zoomPanView()->setFocus();
    QTest::keyClick(panel->zoomPanView(), Qt::Key_Return);
    // Exactly one more press, now with the focus on the picture, gives exactly one activation.
    EXPECT_EQ(saved.size(), 1);
}

// A name written straight to the card would leave the view model's search results and filter
// counts as they were. The test reads these before and after the drafts are written to see that
// they follow.
TEST_F(PreviewPanelTest, ANameOrNoteWrittenHereReachesSearchFiltersAndSorting)
{
    auto card = makeCard(QStringLiteral("Zebra"), CardType::text);
    storeCard(card);
    vm->reloadBoard();
    // From here on the test works with the object the view model holds under this id, the one its
    // lists are made from.
    card = vm->currentCard(card->id());
    vm->setSidebarFilterNameQuery(QStringLiteral("Aardvark"));
    // Both answers are asked for before the edit, so a list or a count that is kept and not
    // refreshed would show up as stale below.
    ASSERT_TRUE(vm->sidebarCards().empty());
    ASSERT_EQ(vm->sidebarFilterFacets().notePresentCount, 0);
    host.showsInfo = true;
    openPanel(card);
    PreviewInfoOverlay* info = panel->infoOverlay();
    // Moves the manual clock on, so a fresh change time differs from the one the card was made
    // with.
    clock.advance(60);

    // Setting the text from code does not raise editingFinished, so both editors hold drafts until
    // persistDrafts() is called.
    info->nameEditor()->setText(QStringLiteral("Aardvark"));
    info->noteEditor()->setPlainText(QStringLiteral("Striped"));
    panel->persistDrafts();
    // Equal to the manual clock's time after the 60 it was advanced, so the change time was set by
    // this write.
    EXPECT_EQ(card->updatedAt(), clock.now());
    ASSERT_EQ(vm->sidebarCards().size(), 1u) << "the search finds the new name";
    EXPECT_EQ(card->note(), QStringLiteral("Striped")) << "the rename did not drop the note being written";
    EXPECT_EQ(vm->sidebarFilterFacets().notePresentCount, 1);
    EXPECT_FALSE(vm->hasUnsavedChanges()) << "saved at once";
}

// Covers what happens to drafts at the edges: a name of blanks, and a note whose editor still has
// the focus when the panel closes.
TEST_F(PreviewPanelTest, NameAndNoteDraftsAreWrittenBack)
{
    auto card = makeCard(QStringLiteral("Old"), CardType::text);
    storeCard(card);
    host.showsInfo = true;
    openPanel(card);
    PreviewInfoOverlay* info = panel->infoOverlay();
    ASSERT_TRUE(info->isVisible());
    const auto rows = PreviewInfoOverlay::metadataRows(*card);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[2].value, QStringLiteral("TEXT"));
    // Row 0 has no value to give for a text card and shows a dash; the row stays in place, so the
    // later indexes do not shift.
    EXPECT_EQ(rows[0].value, QStringLiteral("-"));

    QList<QUuid> renamed;
    // Collects the ids of renamed cards, so that both the card and the number of announcements can
    // be checked.
    notifications.addObserver(NotificationNames::cardNameDidChange, nullptr,
                              [&](const Notification& n) { renamed << n.object.toUuid(); });
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    info->nameEditor()->setFocus();
    // The panel passes the focus on to its host, which can then tell typing from key commands.
    EXPECT_TRUE(host.textInputActive);
    // Three blanks are not taken as a name: the card falls back to its default name, and the
    // fallback is still announced as a rename.
    info->nameEditor()->setText(QStringLiteral("   "));
    // Emitted by hand, because setText() does not raise it and no key is pressed here.
    emit info->nameEditor()->editingFinished();
    EXPECT_EQ(card->name(), card->defaultName());
    EXPECT_EQ(renamed, QList<QUuid>{card->id()});

    info->noteEditor()->setFocus();
    info->noteEditor()->setPlainText(QStringLiteral("Remember this"));
    panel.reset(); // closing while the note is focused keeps it
    EXPECT_EQ(card->note(), QStringLiteral("Remember this"));
}

// Compares the symbols in two places, in the row data and in the labels built from it, and then
// looks at the painted pixels, since a symbol with a correct name could still come out blank.
TEST_F(PreviewPanelTest, EachInfoRowAndTheAddressShowTheirSymbolBeforeTheLabel)
{
    auto card = makeCard(QStringLiteral("Linked"), CardType::text);
    card->setSourceURLString(QStringLiteral("https://example.com/board"));
    storeCard(card);
    host.showsInfo = true;
    openPanel(card);
    PreviewInfoOverlay* info = panel->infoOverlay();
    ASSERT_TRUE(info->isVisible());
    // Lets the layouts place the labels before their positions are compared.
    QApplication::processEvents();

    // The six rows in display order, then the symbol of the address, which is not one of the
    // metadata rows.
    const QStringList expected{"arrow.up.left.and.arrow.down.right", "externaldrive", "doc.text",
                               "square.and.arrow.down", "calendar", "clock.arrow.circlepath", "link"};
    QStringList fromRows;
    for (const auto& row : PreviewInfoOverlay::metadataRows(*card))
        fromRows << row.iconName;
    EXPECT_EQ(fromRows, expected.mid(0, 6));

    QStringList shown;
    // The labels are compared as an ordered list, so a swapped pair of rows fails as well as a
    // wrong symbol.
    for (QLabel* symbol : info->findChildren<QLabel*>(QStringLiteral("rowSymbol"))) {
        const QString name = symbol->property("symbol").toString();
        shown << name;
        EXPECT_TRUE(SymbolIcons::contains(name)) << name.toStdString() << " has a drawing of its own";
        // Drawn where the row is, left of its label, with ink on the dark card.
        const QImage pixels = symbol->grab().toImage();
        // Counts pixels that are both fairly opaque and fairly light, which is what shows on a
        // dark background.
        int inked = 0;
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x)
                inked += qAlpha(pixels.pixel(x, y)) > 100 && qGray(pixels.pixel(x, y)) > 100;
        EXPECT_GT(inked, 6) << name.toStdString();
        // At most three fifths may be inked. For a label of 20 x 20, 400 pixels, the count has to
        // stay below 240.
        EXPECT_LT(inked, pixels.width() * pixels.height() * 3 / 5) << name.toStdString() << ": a drawing, not a block";
        QWidget* row = symbol->parentWidget();
        for (QLabel* text : row->findChildren<QLabel*>()) {
            if (text != symbol && !text->text().isEmpty()) {
                // Both labels are children of the same row here, so their positions can be
                // compared directly.
                EXPECT_LE(symbol->geometry().right(), text->geometry().left()) << name.toStdString();
            }
        }
    }
    EXPECT_EQ(shown, expected);
}

// A zero-width space goes between neighbouring characters, not after the last, so a long word can
// wrap at any of them. Three characters get two breaks, and an empty text stays empty.
TEST(PreviewInfoOverlayTest, SoftWrapPutsABreakBetweenCharacters)
{
    EXPECT_EQ(PreviewInfoOverlay::softWrapped(QString()), QString());
    EXPECT_EQ(PreviewInfoOverlay::softWrapped(QStringLiteral("abc")),
              QStringLiteral("a\u200Bb\u200Bc"));
}

// Zoom, offset and frame have to survive the time as a tile. The tile itself shows the picture at
// scale 1 and filling the square.
TEST_F(PreviewPanelTest, APerCardWindowCollapsesToATileAndBack)
{
    auto card = imageCard();
    openPanel(card);
    // With no duration the new frame holds at once, and the geometry can be checked on the next
    // line.
    panel->setFrameAnimationDuration(0);
    panel->setGeometry(100, 100, 480, 360); // inside the offscreen screen of 800 x 600
    panel->zoomPanView()->setValues(3, {20, 10}, 0, 1);
    // Emitted by hand to tell the panel that zoom 3 and offset (20, 10) are in force. These are
    // the values expected back after expanding.
    emit panel->zoomPanView()->zoomChanged(3, {20, 10});

    notifications.post(NotificationNames::previewDoubleClick, panel.get());
    EXPECT_TRUE(panel->isCollapsed());
    // The tile sits on the window's centre: 100 + 480 / 2 - 40 = 300 across and 100 + 360 / 2 - 40
    // = 240 down.
    EXPECT_EQ(panel->geometry(), QRect(300, 240, 80, 80));
    // Equal limits keep the tile from being resized.
    EXPECT_EQ(panel->minimumSize(), panel->maximumSize());
    EXPECT_DOUBLE_EQ(panel->imageView()->scale(), 1);
    EXPECT_EQ(panel->imageView()->fitMode(), PreviewFitMode::fill);

    // Goes to every card window without naming one, unlike the double click above, which carries
    // the panel.
    notifications.post(NotificationNames::expandAllPerCardSmartViews);
    EXPECT_FALSE(panel->isCollapsed());
    EXPECT_EQ(panel->geometry(), QRect(100, 100, 480, 360));
    EXPECT_DOUBLE_EQ(panel->imageView()->scale(), 3);
    EXPECT_EQ(panel->imageView()->offset(), QPointF(20, 10));
    EXPECT_EQ(panel->imageView()->fitMode(), PreviewFitMode::fit);

    // The shared window is never collapsed.
    host.perCard = false;
    // The same kind of broadcast now has to be ignored, because the host no longer reports a
    // card's own window.
    notifications.post(NotificationNames::collapseAllPerCardSmartViews);
    EXPECT_FALSE(panel->isCollapsed());
}

// A tile at the edge cannot grow in place. The window moves onto the screen, and the tile's own
// spot has to be remembered apart from it.
TEST_F(PreviewPanelTest, ATileExpandedByADoubleClickAtTheEdgeCollapsesBackToItsSpot)
{
    auto card = imageCard();
    openPanel(card);
    panel->setFrameAnimationDuration(0);
    panel->setGeometry(100, 100, 480, 360);
    panel->toggleCollapse();
    panel->setGeometry(20, 300, 80, 80); // the tile dragged to the left edge
    // Lets the panel hear of the move, so that this spot and not the first one is what it
    // remembers.
    QCoreApplication::processEvents();
    ASSERT_EQ(panel->geometry(), QRect(20, 300, 80, 80));

    // The double click is the second press: the button is still down while
    // the window grows, pushed back onto the screen.
    QTest::mousePress(panel.get(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    notifications.post(NotificationNames::previewDoubleClick, panel.get());
    QCoreApplication::processEvents();
    QTest::mouseRelease(panel.get(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    ASSERT_FALSE(panel->isCollapsed());
    // The size comes back in full. Centred on the tile's middle at x 60, a window 480 wide would
    // begin at -180, so its position has to give way.
    EXPECT_EQ(panel->size(), QSize(480, 360));
    EXPECT_LE(panel->x(), 2) << "pushed back onto the screen (the offscreen frame may nudge it)";

    panel->toggleCollapse();
    QCoreApplication::processEvents();
    // A tile centred on the moved window would land near x 200, as 240 - 40. Returning to 20 shows
    // that the spot was kept through the expansion.
    EXPECT_EQ(panel->geometry(), QRect(20, 300, 80, 80));
}

// Collapsing suspends annotation without ending it: the shape and the active state stay, the tools
// and the shortcut go, and the mouse acts on the tile until it is expanded.
TEST_F(PreviewPanelTest, ATileCollapsedWhileAnnotatingIsMovedAndExpandedThenDrawingGoesOn)
{
    auto card = imageCard();
    openPanel(card);
    waitForImage();
    panel->setFrameAnimationDuration(0);
    panel->setGeometry(100, 100, 480, 360);
    panel->toggleEditMode();
    ASSERT_TRUE(panel->annotationState().isActive());
    QTest::mousePress(panel->zoomPanView(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    QTest::mouseMove(panel->zoomPanView(), QPoint(240, 170));
    QTest::mouseRelease(panel->zoomPanView(), Qt::LeftButton, Qt::NoModifier, QPoint(240, 170));
    ASSERT_EQ(panel->annotationState().annotations().size(), 1);

    notifications.post(NotificationNames::collapseAllPerCardSmartViews);
    ASSERT_TRUE(panel->isCollapsed());
    // isVisibleTo() asks whether the toolbar would show within the panel, so the answer does not
    // depend on the panel's own visibility.
    EXPECT_FALSE(panel->annotationToolbar()->isVisibleTo(panel.get()));
    EXPECT_FALSE(panel->saveShortcut()->isEnabled());
    EXPECT_TRUE(panel->annotationState().isActive()) << "the shapes are kept";

    // A drag on the tile draws nothing; a double click expands it.
    QTest::mousePress(panel->zoomPanView(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QTest::mouseMove(panel->zoomPanView(), QPoint(60, 60));
    QTest::mouseRelease(panel->zoomPanView(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    // Still 1, so the press on the tile did not reach the drawing code although annotation is
    // active.
    EXPECT_EQ(panel->annotationState().annotations().size(), 1);
    // Goes through the view as a real double click, where the other collapse tests post the
    // notification themselves.
    QTest::mouseDClick(panel->zoomPanView(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    QCoreApplication::processEvents();
    ASSERT_FALSE(panel->isCollapsed());

    EXPECT_TRUE(panel->annotationToolbar()->isVisibleTo(panel.get()));
    EXPECT_TRUE(panel->saveShortcut()->isEnabled());
    QTest::mousePress(panel->zoomPanView(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(panel->zoomPanView(), QPoint(140, 120));
    QTest::mouseRelease(panel->zoomPanView(), Qt::LeftButton, Qt::NoModifier, QPoint(140, 120));
    // The second shape proves that the view went back to drawing after it was expanded.
    EXPECT_EQ(panel->annotationState().annotations().size(), 2);
}

// Checks the badges by calling the overlay directly, without the toolbar's picker.
TEST_F(PreviewPanelTest, PaletteBadgesShowAndCopyTheValueInTheWindowsFormat)
{
    auto card = makeCard(QStringLiteral("Palette"), CardType::palette);
    card->setContent("[]");
    storeCard(card);
    // The colours are set before the panel is opened, so the badges can be built from them.
    card->setPaletteColors({QStringLiteral("#3366CC"), QStringLiteral("#FF0000")});
    openPanel(card);
    PaletteValueOverlay* overlay = panel->paletteOverlay();
    ASSERT_TRUE(overlay);
    ASSERT_EQ(overlay->badges().size(), 2);
    EXPECT_EQ(overlay->badges()[0]->text(), QStringLiteral("#3366CC"));
    overlay->setFormat(PaletteColorValueFormat::rgb);
    EXPECT_EQ(overlay->badges()[1]->text(), QStringLiteral("255, 0, 0"));
    QTest::mouseClick(overlay->badges()[0], Qt::LeftButton);
    // #3366CC in decimal is 51, 102, 204. The clipboard gets the value in the chosen format and
    // not the stored hex text.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("51, 102, 204"));
    EXPECT_EQ(PaletteValueOverlay::formatLabel(PaletteColorValueFormat::hsl), QStringLiteral("HSL"));
}

// The format lives in the panel's preview state. The picker writes it there, the badges and the
// picker follow it, and the test goes in both directions.
TEST_F(PreviewPanelTest, ThePaletteFormatPickerSwitchesEveryBadgeOfThisWindow)
{
    auto card = makeCard(QStringLiteral("Palette"), CardType::palette);
    card->setContent("[]");
    storeCard(card);
    card->setPaletteColors({QStringLiteral("#3366CC"), QStringLiteral("#FF0000")});
    openPanel(card);
    QComboBox* picker = panel->previewToolbar()->paletteFormatPicker();
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->itemText(0), QStringLiteral("HEX"));
    EXPECT_EQ(picker->itemText(2), QStringLiteral("HSL"));
    EXPECT_EQ(picker->currentIndex(), 0) << "every window starts with hex";
    EXPECT_EQ(picker->width(), 84);
    EXPECT_EQ(ChromeTooltip::textOf(picker), QStringLiteral("Palette Value Format"));

    // One step down from HEX at index 0 selects the RGB entry at index 1, without opening the
    // list.
    QTest::keyClick(picker, Qt::Key_Down);
    EXPECT_EQ(panel->previewState().paletteValueFormat(), QStringLiteral("rgb"));
    PaletteValueOverlay* overlay = panel->paletteOverlay();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->badges()[1]->text(), QStringLiteral("255, 0, 0"));
    EXPECT_TRUE(host.calls.isEmpty()) << "the picker leaves the main toolbar alone";

    // A change of the window's state reaches the picker and the badges.
    panel->previewState().setPaletteValueFormat(QStringLiteral("hsl"));
    // The state was changed from code, so the picker had to be moved by the panel. Index 2 is HSL.
    EXPECT_EQ(picker->currentIndex(), 2);
    EXPECT_EQ(overlay->format(), PaletteColorValueFormat::hsl);
}

// The open list is a window of its own, so the panel gets a leave event while the person is still
// using one of its controls. The controls have to outlast that leave and catch up on it once the
// list closes.
TEST_F(PreviewPanelTest, ThePaletteFormatListOpensByAClickAndStaysWhileThePointerIsInIt)
{
    auto card = makeCard(QStringLiteral("Palette"), CardType::palette);
    card->setContent("[]");
    storeCard(card);
    card->setPaletteColors({QStringLiteral("#FF0000")});
    openPanel(card);
    // The picker is part of the toolbar, which shows while the pointer is over the panel.
    hoverPanel();
    QComboBox* picker = panel->previewToolbar()->paletteFormatPicker();
    ASSERT_TRUE(picker && picker->isVisible());

    QTest::mouseClick(picker, Qt::LeftButton);
    // Opening may take some turns of the event loop, so the test waits for the list and not for a
    // fixed time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->view()->isVisible(); }));
    // The list's window takes the pointer: the panel hears that it was left.
    leavePanel();
    EXPECT_TRUE(picker->view()->isVisible());
    EXPECT_TRUE(panel->previewToolbar()->isVisible());

    QAbstractItemView* list = picker->view();
    // Two steps from HEX at index 0 lead to HSL at index 2; Return takes it and closes the list.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    // Here the real cursor is moved, off the panel's top left corner, so that the pointer is
    // outside when the list closes.
    QCursor::setPos(panel->mapToGlobal(QPoint(-100, -100)));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(panel->previewState().paletteValueFormat(), QStringLiteral("hsl"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker->view()->isVisible(); }));
    // Closed with the pointer outside: the controls go as on any leave.
    EXPECT_FALSE(panel->previewToolbar()->isVisible());
}

// The toolbar covers the bottom of the palette while it shows. The badge has to grow by enough to
// keep its value visible, and to shrink again afterwards.
TEST_F(PreviewPanelTest, TheLastRowOfBadgesGrowsAboveTheToolbarWhileItShows)
{
    auto card = makeCard(QStringLiteral("Palette"), CardType::palette);
    card->setContent("[]");
    storeCard(card);
    card->setPaletteColors({QStringLiteral("#FF0000"), QStringLiteral("#00FF00")});
    openPanel(card);
    QAbstractButton* badge = panel->paletteOverlay()->badges().last();
    // Measured before the hover, as the resting state which the later checks compare against.
    const int bottom = badge->geometry().bottom();
    const int restingHeight = badge->height();

    hoverPanel();
    const QRect bar = panel->previewToolbar()->geometry();
    ASSERT_TRUE(panel->previewToolbar()->isVisible());
    EXPECT_EQ(badge->geometry().bottom(), bottom) << "it grows upward";
    // The badge's top is in overlay coordinates and the bar's in panel coordinates. They can be
    // subtracted because the overlay starts at the panel's top left corner.
    EXPECT_GE(bar.top() - badge->geometry().top(), 40) << "its value shows, and takes clicks, above the toolbar";

    leavePanel();
    EXPECT_EQ(badge->height(), restingHeight);
}

// Looks at where the value is really painted, since a badge may reach above the toolbar while its
// text is still centred behind it.
TEST_F(PreviewPanelTest, EveryBadgeValueOfTheLastRowStandsAboveTheToolbar)
{
    auto card = makeCard(QStringLiteral("Palette"), CardType::palette);
    card->setContent("[]");
    storeCard(card);
    card->setPaletteColors({QStringLiteral("#FF0000"), QStringLiteral("#00FF00"), QStringLiteral("#0000FF"),
                            QStringLiteral("#FFFF00"), QStringLiteral("#00FFFF"), QStringLiteral("#FF00FF")});
    openPanel(card);
    // Six colours across 720 give columns of 120, wide enough for the bar to cover some and miss
    // others.
    panel->resize(720, 420);
    hoverPanel();
    QCoreApplication::processEvents();
    const QRect bar = panel->previewToolbar()->geometry();
    ASSERT_TRUE(panel->previewToolbar()->isVisible());
    int underTheBar = 0;
    for (QAbstractButton* badge : panel->paletteOverlay()->badges()) {
        // Moved into panel coordinates, where the toolbar's own geometry is given.
        const QRect onPanel(badge->mapTo(panel.get(), QPoint(0, 0)), badge->size());
        // Columns wholly to the left or right of the bar are not covered by it and have nothing to
        // prove.
        if (onPanel.right() < bar.left() || onPanel.left() > bar.right())
            continue;
        ++underTheBar;
        // The value's lowest white pixel.
        const QImage drawn = badge->grab().toImage();
        // Stays -1 if no nearly white pixel is found. The assertion below then stops the test,
        // where -1 would otherwise pass as a very high position.
        int lowest = -1;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (const QRgb c = drawn.pixel(x, y); qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 245)
                    lowest = y;
        ASSERT_GE(lowest, 0);
        // The grabbed picture can have more pixels than the badge has units. At a device ratio of
        // 2, row 80 of 128 in a badge 64 high is unit 40.
        EXPECT_LT(onPanel.top() + lowest * onPanel.height() / drawn.height(), bar.top())
            << "a value under the toolbar at x " << onPanel.x();
    }
    // Without this the loop could skip each badge and the test would pass having checked nothing.
    EXPECT_GE(underTheBar, 2) << "the middle columns meet the bar";
}

// Checks the grid of badges to the pixel: joined side by side, flush with the palette's sides and
// standing on the bottom of their cells.
TEST_F(PreviewPanelTest, TheBadgesOfARowStandEdgeToEdgeAcrossThePaletteAtItsCellsBottom)
{
    auto card = makeCard(QStringLiteral("Palette"), CardType::palette);
    card->setContent("[]");
    storeCard(card);
    // Seven colours: a full row of six and a row with one.
    card->setPaletteColors({QStringLiteral("#FF0000"), QStringLiteral("#00FF00"), QStringLiteral("#0000FF"),
                            QStringLiteral("#FFFF00"), QStringLiteral("#00FFFF"), QStringLiteral("#FF00FF"),
                            QStringLiteral("#808080")});
    openPanel(card);
    // 725 does not divide by six, nor 421 by two, so cell edges fall between pixels and careless
    // rounding would leave gaps or overlaps.
    panel->resize(725, 421);
    QCoreApplication::processEvents();
    PaletteValueOverlay* overlay = panel->paletteOverlay();
    const QList<QAbstractButton*> badges = overlay->badges();
    ASSERT_EQ(badges.size(), 7);
    // Two rows, so the first one ends at half the height, rounded down. The check below allows a
    // difference of one pixel for this.
    const int rowBottom = overlay->height() / 2;
    EXPECT_EQ(badges[0]->x(), 0);
    // QRect::right() is the last column inside the rectangle, hence the width minus 1.
    EXPECT_EQ(badges[5]->geometry().right(), overlay->width() - 1);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(badges[i]->geometry().bottom() + 1, rowBottom, 1) << i;
        EXPECT_EQ(badges[i]->height(), 64) << i;
        if (i > 0) {
            // The next badge begins on the column right after the last one of its neighbour.
            EXPECT_EQ(badges[i]->x(), badges[i - 1]->geometry().right() + 1) << "no gap before badge " << i;
        }
    }
    EXPECT_EQ(badges[6]->x(), 0);
    EXPECT_EQ(badges[6]->geometry().bottom(), overlay->height() - 1);
    // A single badge in the last row keeps the column width and is not stretched across the row.
    EXPECT_EQ(badges[6]->width(), badges[0]->width());
    EXPECT_EQ(ChromeTooltip::textOf(badges[6]), QStringLiteral("Copy HEX"));

    // Drawn as plain rectangles: the corners are as dark as the middle.
    const QImage drawn = badges[1]->grab().toImage();
    // A rounded corner would let something else show at the bottom left pixel, and it would differ
    // from the pixel in the middle of the same edge.
    EXPECT_EQ(drawn.pixelColor(0, drawn.height() - 1), drawn.pixelColor(drawn.width() / 2, drawn.height() - 1));
}

// Goes from extraction to the clipboard and then to a new stored card, including a second save
// request made while the tray is on its way out.
TEST_F(PreviewPanelTest, ExtractedColoursCopyAndSaveAsAPaletteCard)
{
    auto card = makeCard(QStringLiteral("Stripes"));
    QImage image(600, 400, QImage::Format_RGB32);
    image.fill(QColor(220, 40, 40));
    // The temporary painter ends with this statement, so the image is free again when it is saved.
    // The left half stays red and the right half becomes blue.
    QPainter(&image).fillRect(300, 0, 300, 400, QColor(40, 80, 220));
    const QString file = path(QStringLiteral("stripes.png"));
    ASSERT_TRUE(image.save(file));
    card->setSourceFilePath(file);
    storeCard(card);
    vm->refreshAllCards(false);
    // Set before openPanel(), which hands the pointer to the panel. The tray's movement then
    // advances only when the test says so.
    panelScheduler = &scheduler;
    openPanel(card);
    waitForImage();
    hoverPanel();

    panel->extractPalette();
    ExtractedPaletteTray* tray = panel->paletteTray();
    ASSERT_TRUE(tray);
    // At least the two stripe colours. The exact number is left open, as extraction may also
    // return shades in between.
    ASSERT_GE(tray->hexes().size(), 2);
    EXPECT_TRUE(tray->isVisible());
    // Brings the tray to rest, so that the buttons are where a click expects them.
    scheduler.advance(1);
    QTest::mouseClick(tray->colorButtons()[0], Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), tray->hexes()[0]);

    // A copy, taken before the save, to compare with what the new card holds.
    const QStringList hexes = tray->hexes();
    // Counted in the store and not in the view model, so an entry that was added but not stored
    // would not be enough.
    const size_t before = context()->fetch<QorCard>().value().size();
    QTest::mouseClick(tray->saveButton(), Qt::LeftButton);
    // isShown() turns false as soon as the tray is told to go, while isVisible() stays true until
    // its movement has ended.
    EXPECT_FALSE(tray->isShown());
    // On its way out it takes no second save.
    panel->saveExtractedPalette();
    scheduler.advance(1);
    EXPECT_FALSE(tray->isVisible());
    const auto cards = context()->fetch<QorCard>().value();
    // One more and not two: the second request, made during the way out, had no effect.
    ASSERT_EQ(cards.size(), before + 1);
    std::shared_ptr<QorCard> palette;
    for (const auto& c : cards)
        if (c->type() == CardType::palette)
            palette = c;
    ASSERT_TRUE(palette);
    EXPECT_EQ(palette->paletteColors(), hexes);
    // The new card is also registered for a thumbnail, so it has a picture like the cards around
    // it.
    EXPECT_TRUE(vm->localThumbnailCardIDs().contains(palette->id()));
}

// The toolbar has a compact form for narrow windows. The test fills it with the most buttons it
// can have here and checks both forms against the window's edges.
TEST_F(PreviewPanelTest, TheCardActionsFitACardsOwnWindowWithEveryButtonShown)
{
    auto card = imageCard();
    openPanel(card);
    waitForImage();
    hoverPanel();
    PreviewToolbar* bar = panel->previewToolbar();
    // The widest bar of all: a stored image with an annotation, so Save shows too.
    QTest::mouseClick(bar->button(PreviewToolbar::Item::annotate), Qt::LeftButton);
    // Driven through the state and not by the mouse; what matters here is that a shape exists.
    panel->annotationState().startAnnotation(QPointF(0, 0));
    panel->annotationState().updateAnnotation(QPointF(30, 20));
    panel->annotationState().finishAnnotation();
    ASSERT_TRUE(bar->button(PreviewToolbar::Item::save));

    // A window size and whether the toolbar is expected to be compact in it.
    struct Case {
        QSize window;
        bool compact;
    };
    // A card's own window opens 480 wide; a wide one keeps the full bar.
    for (const Case& c : {Case{{480, 360}, true}, Case{{900, 600}, false}}) {
        SCOPED_TRACE(c.window.width());
        panel->resize(c.window);
        QCoreApplication::processEvents();
        ASSERT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->isCompact(), c.compact);
        EXPECT_TRUE(panel->rect().contains(bar->geometry())) << "the bar is not cut at either end";
        // Grows into the rectangle around all the buttons, in panel coordinates, so one
        // containment check covers both ends of the bar.
        QRect buttons;
        for (QAbstractButton* button : bar->findChildren<QAbstractButton*>())
            buttons |= QRect(button->mapTo(panel.get(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(bar->geometry().contains(buttons));
        EXPECT_GE(buttons.left() - bar->x(), 6) << "the buttons keep off the rounded ends";
    }
}

// Heights that settle only after a turn of the event loop would make the overlay jump when cards
// are switched by key. They are therefore read right after opening and again inside the signal
// that follows a rebuild.
TEST_F(PreviewPanelTest, TheInformationRowsHaveTheirHeightFromTheStartAndThroughARebuild)
{
    auto card = imageCard();
    host.showsInfo = true;
    openPanel(card); // as a keyboard card switch builds it: shown at once
    PreviewInfoOverlay* info = panel->infoOverlay();
    ASSERT_TRUE(info->isVisible());
    QScrollArea* rows = info->rowsScrollArea();
    // The height the rows ask for, read anew on each call, because a rebuild can change it.
    const auto whole = [rows] { return rows->widget()->sizeHint().height(); };
    // No turn of the event loop yet: the six rows already count.
    EXPECT_GT(whole(), 60);
    // The scroll area is at least as tall as its rows, so nothing needs scrolling yet.
    EXPECT_GE(rows->height(), whole());

    // The camera data rebuilds the rows of a shown overlay: still whole.
    int heightWhenLoaded = -1;
    // Reads the height during the emission, before a later layout pass could put it right. The
    // starting -1 marks that the signal has not come.
    QObject::connect(info, &PreviewInfoOverlay::exifLoaded, info, [&] { heightWhenLoaded = rows->height(); });
    info->reloadExif();
    ASSERT_TRUE(QTest::qWaitFor([&] { return heightWhenLoaded >= 0; }, 20000));
    EXPECT_GE(heightWhenLoaded, whole());
}

// Resizes one panel again and again in place of opening new ones, so a size left over from the
// window before would show.
TEST_F(PreviewPanelTest, TheInformationStaysWholeInsideTheWindowAtEverySize)
{
    // A tall picture in windows wide, narrow and as small as they go, one
    // after the other as a person resizes the window, then wide again.
    auto card = imageCard({300, 900});
    card->setName(QStringLiteral("A name of several words"));
    host.showsInfo = true;
    openPanel(card);
    PreviewInfoOverlay* info = panel->infoOverlay();
    ASSERT_TRUE(info->isVisible());
    // From wide to tiny and back. The last entry repeats the first, to show that squeezing the
    // overlay leaves no trace.
    for (const QSize window : {QSize(900, 600), QSize(300, 600), QSize(200, 400), QSize(120, 120), QSize(900, 600)}) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(window.width()).arg(window.height()).toStdString());
        panel->resize(window);
        QCoreApplication::processEvents();
        // The plate has its full width where it fits and otherwise the window's less 10 on either
        // side; at 120 it can be 100 at most.
        EXPECT_EQ(info->width(), std::min(int(PreviewInfoOverlay::overlayWidth), window.width() - 20));
        EXPECT_TRUE(panel->rect().adjusted(10, 10, -10, -10).contains(info->geometry()))
            << "the plate lies whole inside the window";
        // The window's close and info buttons come with the pointer: never under the plate.
        for (QAbstractButton* button : {panel->closeButton(), panel->infoButton()}) {
            const QRect place(button->mapTo(panel.get(), QPoint(0, 0)), button->size());
            if (!info->geometry().intersects(place))
                continue;
            // Stacking order is decided between siblings, so the test climbs from the button to
            // the ancestor that is a direct child of the panel, as the overlay is.
            QWidget* row = button;
            while (row->parentWidget() && row->parentWidget() != panel.get())
                row = row->parentWidget();
            // A later place in children() means painted later, that is, on top.
            EXPECT_GT(panel->children().indexOf(row), panel->children().indexOf(info)) << "a window button under the plate";
        }
        // No text runs past the plate's sides, and no word is wider than its label.
        for (QLabel* label : info->findChildren<QLabel*>()) {
            // Labels that are hidden or empty take no part in what a person reads.
            if (!label->isVisibleTo(info) || label->text().isEmpty())
                continue;
            SCOPED_TRACE(label->text().toStdString());
            const QRect shown(label->mapTo(info, QPoint(0, 0)), label->size());
            EXPECT_GE(shown.left(), 0);
            EXPECT_LE(shown.right(), info->width() - 1);
            // Splits at spaces and at the zero-width spaces that softWrapped() puts in. What
            // remains are the pieces that cannot be broken over two lines.
            const QStringList words = label->text().split(QRegularExpression(QStringLiteral("[ \\x{200B}]")));
            for (const QString& word : words)
                EXPECT_LE(label->fontMetrics().horizontalAdvance(word), label->contentsRect().width()) << word.toStdString();
        }
        // A value stands beside its title where there is room for both, else under it.
        QLabel* title = nullptr;
        QLabel* value = nullptr;
        for (QLabel* label : info->findChildren<QLabel*>()) {
            if (label->text() == QStringLiteral("Size"))
                title = label;
            else if (label->text() == card->sourceFileSizeText())
                value = label;
        }
        // Both labels are found by their text. Stopping here keeps the lines below from using a
        // null pointer if one is renamed.
        ASSERT_TRUE(title && value);
        const QRect titleRect(title->mapTo(info, QPoint(0, 0)), title->size());
        const QRect valueRect(value->mapTo(info, QPoint(0, 0)), value->size());
        // The limit is taken from the width the overlay really has, not from the window's.
        if (info->width() >= PreviewInfoOverlay::sideBySideWidth)
            EXPECT_EQ(valueRect.top(), titleRect.top());
        else
            EXPECT_GT(valueRect.top(), titleRect.bottom());
    }
    // Wide again: the six rows whole, the note editor at its height.
    QScrollArea* rows = info->rowsScrollArea();
    // After the last resize the rows may need some turns of the event loop to get their full
    // height back.
    EXPECT_TRUE(QTest::qWaitFor([rows] { return rows->height() >= rows->widget()->sizeHint().height(); }, 2000));
    EXPECT_EQ(info->noteEditor()->height(), PreviewInfoOverlay::noteHeight);
}

// With the annotation tools showing, the overlay has less height to use. It has to give up part of
// the scroll area and not the height of its rows.
TEST_F(PreviewPanelTest, TheInformationEndsAboveTheAnnotationToolbarWithEveryRowReachable)
{
    auto card = imageCard();
    host.showsInfo = true;
    openPanel(card);
    panel->resize(640, 400);
    waitForImage();
    PreviewInfoOverlay* info = panel->infoOverlay();
    ASSERT_TRUE(info->isVisible());
    QScrollArea* rows = info->rowsScrollArea();
    // The six rows are laid out once shown.
    ASSERT_TRUE(QTest::qWaitFor([rows] { return rows->widget()->sizeHint().height() > 60
                                               && rows->height() >= rows->widget()->sizeHint().height(); }, 2000));
    // The height without the tools, used to show that the two would collide and later that the
    // overlay recovers fully.
    const int natural = info->height();
    const int wholeRows = rows->widget()->height();

    hoverPanel();
    QTest::mouseClick(panel->previewToolbar()->button(PreviewToolbar::Item::annotate), Qt::LeftButton);
    AnnotationToolbar* tools = panel->annotationToolbar();
    ASSERT_TRUE(tools && tools->isVisible());
    // Without a collision at this window size, the check that follows would prove nothing.
    ASSERT_GT(info->y() + natural, tools->y()) << "the overlay would reach down to the toolbar";
    EXPECT_LT(info->geometry().bottom(), tools->y()) << "it ends above the toolbar";
    EXPECT_GE(info->x(), 0);
    // The rows keep their height and scroll instead of being squeezed.
    EXPECT_EQ(rows->widget()->height(), wholeRows);
    // A maximum above 0 means that there is now something to scroll.
    EXPECT_TRUE(QTest::qWaitFor([rows] { return rows->verticalScrollBar()->maximum() > 0; }, 2000));
    // The wheel over the rows scrolls them.
    const QPoint over = rows->viewport()->rect().center();
    // Each pass is one notch of a wheel, 120 units, turned towards the user. Ten are more than the
    // few rows need, and the bar stops at its end.
    for (int turn = 0; turn < 10; ++turn) {
        QWheelEvent wheel(over, rows->viewport()->mapToGlobal(over), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(rows->viewport(), &wheel);
    }
    EXPECT_EQ(rows->verticalScrollBar()->value(), rows->verticalScrollBar()->maximum());
    // The rectangle around the rows themselves; its lower edge is the end of the last row.
    const QRect lastRow = rows->widget()->childrenRect();
    // Mapped into the viewport after scrolling, that lower edge must not lie below what can be
    // seen.
    EXPECT_LE(rows->widget()->mapTo(rows->viewport(), lastRow.bottomLeft()).y(), rows->viewport()->height())
        << "the last row can be brought into view";

    // Annotation off: the whole overlay again.
    QTest::mouseClick(panel->previewToolbar()->button(PreviewToolbar::Item::annotate), Qt::LeftButton);
    // The same number as before annotating, so the shortening was temporary.
    EXPECT_EQ(info->height(), natural);
    EXPECT_TRUE(QTest::qWaitFor([rows] { return rows->verticalScrollBar()->maximum() == 0; }, 2000));
}

// Follows the tray through its whole movement on manual time. Two things are kept apart: isShown()
// says whether the tray is wanted, isVisible() whether it is on screen right now.
TEST_F(PreviewPanelTest, TheColourTraySpringsUpFromTheToolbarAndBackDown)
{
    auto card = imageCard();
    // Without the manual scheduler the positions between start and rest could not be stopped at
    // and measured.
    panelScheduler = &scheduler;
    openPanel(card);
    waitForImage();
    hoverPanel();
    PreviewToolbar* bar = panel->previewToolbar();
    ASSERT_TRUE(bar->isVisible());

    QTest::mouseClick(bar->button(PreviewToolbar::Item::extractPalette), Qt::LeftButton);
    ExtractedPaletteTray* tray = panel->paletteTray();
    ASSERT_TRUE(tray);
    ASSERT_TRUE(tray->isShown());
    ASSERT_TRUE(tray->isVisible());
    // The place the tray is moving to, which can be asked for before it has arrived.
    const int rest = tray->restPosition().y();
    EXPECT_EQ(rest + tray->height() + ExtractedPaletteTray::gapAboveToolbar, bar->y())
        << "at rest its bottom edge is 12 above the toolbar";
    // Starting lower by its own height plus the gap puts the tray's top edge exactly on the
    // toolbar's.
    EXPECT_EQ(tray->y(), rest + tray->height() + 12) << "it starts down on the toolbar's edge";
    const auto opacity = [tray] {
        // A tray with no effect, or with one switched off, is painted directly and counts as fully
        // opaque.
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(tray->graphicsEffect());
        return fade && fade->isEnabled() ? fade->opacity() : 1.0;
    };
    EXPECT_EQ(opacity(), 0.0);

    scheduler.advance(0.1);
    // The movement has to follow the same spring formula, within 0.1, and not just start and end
    // in the right places.
    EXPECT_NEAR(tray->presence(), SpringCurve(0.28, 0.82).value(0.1), 0.1);
    EXPECT_GT(tray->y(), rest);
    EXPECT_LT(tray->y(), rest + tray->height() + 12);
    EXPECT_GT(opacity(), 0.2);
    EXPECT_LT(opacity(), 1.0);
    scheduler.advance(1);
    EXPECT_EQ(tray->y(), rest);
    EXPECT_EQ(opacity(), 1.0) << "at rest it paints with no effect in between";

    // It goes with the toolbar and comes back with it.
    leavePanel();
    // Hidden because the toolbar went, yet still wanted. That is why the next hover brings it
    // back.
    EXPECT_FALSE(tray->isVisible());
    EXPECT_TRUE(tray->isShown());
    hoverPanel();
    EXPECT_TRUE(tray->isVisible());
    // It returns at its resting place at once, without springing up a second time.
    EXPECT_EQ(tray->y(), rest);

    // A press on a shown tray extracts again and keeps it in place.
    QTest::mouseClick(bar->button(PreviewToolbar::Item::extractPalette), Qt::LeftButton);
    // A little time is let pass on purpose: had the second press restarted the movement, the tray
    // would be off its resting place now.
    scheduler.advance(0.05);
    EXPECT_EQ(tray->y(), rest);

    // Saving sends it back down, fading, then gone.
    QTest::mouseClick(tray->saveButton(), Qt::LeftButton);
    EXPECT_FALSE(tray->isShown());
    scheduler.advance(0.1);
    // Still on screen while it sinks and fades; it is hidden once the movement is over.
    EXPECT_TRUE(tray->isVisible());
    EXPECT_GT(tray->y(), rest);
    EXPECT_LT(opacity(), 1.0);
    scheduler.advance(1);
    EXPECT_FALSE(tray->isVisible());
    // One colour, as the card's picture has a single fill.
    EXPECT_EQ(tray->hexes().size(), 1) << "the colours stay after a save";
}

// The main toolbar has to be out of the way before an icon button acts. The host and the observer
// write to one list, so the order can be read from it.
TEST_F(PreviewPanelTest, IconButtonsHideTheMainToolbarFirstThePaletteButtonLeavesIt)
{
    auto card = imageCard();
    openPanel(card);
    // Hears the command which the button's click leads to and notes it behind whatever the host
    // has recorded so far.
    notifications.addObserver(NotificationNames::toggleFlipHorizontal, nullptr,
                              [&](const Notification&) { host.calls << QStringLiteral("flip"); });
    PreviewToolbar* bar = panel->previewToolbar();
    QTest::mouseClick(bar->button(PreviewToolbar::Item::flipHorizontal), Qt::LeftButton);
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("dismiss"), QStringLiteral("flip")}));

    host.calls.clear();
    QTest::mouseClick(bar->button(PreviewToolbar::Item::pixelPerfect), Qt::LeftButton);
    // A button that sends no flip still dismisses, so the list holds that one entry.
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("dismiss")});

    host.calls.clear();
    QTest::mouseClick(bar->button(PreviewToolbar::Item::extractPalette), Qt::LeftButton);
    EXPECT_TRUE(host.calls.isEmpty());

    // Only the icon buttons dismiss: the palette, background colour and Save
    // buttons do not.
    using I = PreviewToolbar::Item;
    // Asks the static rule for each kind of button, which also covers those that would delete a
    // card or open a dialog if clicked here.
    for (I item : {I::editText, I::flipHorizontal, I::flipVertical, I::grayscale, I::pixelPerfect, I::annotate,
                   I::ghostMode, I::copy, I::saveAs, I::resetView, I::deleteCard})
        EXPECT_TRUE(PreviewToolbar::dismissesToolbarOnClick(item)) << int(item);
    for (I item : {I::extractPalette, I::backgroundColor, I::save})
        EXPECT_FALSE(PreviewToolbar::dismissesToolbarOnClick(item)) << int(item);
}

// Clicks through the toolbar and checks what arrives: changes on the card, the annotation state,
// and a notification for deletion.
TEST_F(PreviewPanelTest, ToolbarActionsReachTheCard)
{
    auto card = imageCard();
    openPanel(card);
    QList<QUuid> deleted;
    // Catches the request to delete, which is all that the button sends out in this test.
    notifications.addObserver(NotificationNames::deleteCard, nullptr,
                              [&](const Notification& n) { deleted << n.object.toUuid(); });
    PreviewToolbar* bar = panel->previewToolbar();
    QTest::mouseClick(bar->button(PreviewToolbar::Item::flipHorizontal), Qt::LeftButton);
    EXPECT_TRUE(card->isFlippedHorizontal());
    QTest::mouseClick(bar->button(PreviewToolbar::Item::grayscale), Qt::LeftButton);
    EXPECT_TRUE(card->isGrayscale());

    QTest::mouseClick(bar->button(PreviewToolbar::Item::annotate), Qt::LeftButton);
    EXPECT_TRUE(panel->annotationState().isActive());
    EXPECT_TRUE(bar->isVisible());
    panel->annotationState().startAnnotation({0, 0});
    panel->annotationState().finishAnnotation();
    // The button appears with the first finished shape.
    ASSERT_TRUE(bar->button(PreviewToolbar::Item::save));
    // Deleting is off while annotating, so the card cannot go while shapes are being drawn on it.
    EXPECT_FALSE(bar->button(PreviewToolbar::Item::deleteCard)->isEnabled());
    // Leaving through the button drops the shapes.
    QTest::mouseClick(bar->button(PreviewToolbar::Item::annotate), Qt::LeftButton);
    EXPECT_TRUE(panel->annotationState().annotations().isEmpty());

    QTest::mouseClick(bar->button(PreviewToolbar::Item::deleteCard), Qt::LeftButton);
    // The panel names its card in the request exactly once.
    EXPECT_EQ(deleted, QList<QUuid>{card->id()});
    QCoreApplication::processEvents();
    EXPECT_EQ(host.closeCalls, 0); // still in the store: the trash closes windows itself
}

// The turn belongs to the card and not to the panel, so it counts as a change to be saved and is
// there again in a new panel. Reset undoes it with the other view changes but leaves the fit mode.
TEST_F(PreviewPanelTest, ACtrlDragTurnsTheCardItselfAndResetViewTurnsItBackKeepingTheFit)
{
    auto card = imageCard();
    openPanel(card);
    // Panel 400 x 300: a quarter turn about its centre.
    ZoomPanView* surface = panel->zoomPanView();
    // The press is straight to the right of the centre (200, 150), at angle 0. The move goes
    // straight below it, which with y pointing down is a quarter turn, half of pi.
    QTest::mousePress(surface, Qt::LeftButton, Qt::ControlModifier, QPoint(300, 150));
    // Built by hand because QTest::mouseMove() takes no modifier keys. The held left button and
    // Ctrl both have to be in the event.
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 250), surface->mapToGlobal(QPointF(200, 250)), Qt::NoButton,
                     Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(surface, &move);
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::ControlModifier, QPoint(200, 250));
    EXPECT_NEAR(card->rotation(), M_PI / 2, 1e-9);
    EXPECT_TRUE(vm->hasUnsavedChanges());

    // Another card and back: a new panel starts from the card's rotation.
    panel.reset();
    openPanel(card);
    EXPECT_NEAR(panel->zoomPanView()->rotation(), M_PI / 2, 1e-9);

    // Puts something in place for reset to undo: both flips here, then grayscale, opacity and a
    // fit mode other than the default.
    vm->toggleFlipHorizontal(card);
    vm->toggleFlipVertical(card);
    card->setIsGrayscale(true);
    panel->setPanelOpacity(0.4);
    panel->imageView()->setFitMode(PreviewFitMode::fill);
    QTest::mouseClick(panel->previewToolbar()->button(PreviewToolbar::Item::resetView), Qt::LeftButton);
    EXPECT_FALSE(card->isFlippedHorizontal());
    EXPECT_FALSE(card->isFlippedVertical());
    EXPECT_FALSE(card->isGrayscale());
    // Reset has to write the rotation to the card as well as to the view, or the next panel would
    // start turned again.
    EXPECT_EQ(card->rotation(), 0.0);
    EXPECT_EQ(panel->zoomPanView()->rotation(), 0.0);
    EXPECT_EQ(panel->windowOpacity(), 1.0);
    EXPECT_EQ(panel->imageView()->fitMode(), PreviewFitMode::fill) << "the fit mode is kept";
}

// There are two ways into annotation with different effects on a moving picture. The button draws
// over the running animation, while edit mode holds it still.
TEST_F(PreviewPanelTest, TheToolbarsAnnotateLetsAnAnimationPlayEditModeStopsIt)
{
    const QString gif = test::makeGif(QStringLiteral("moving.gif"), 4);
    ASSERT_FALSE(gif.isEmpty());
    auto card = makeCard(QStringLiteral("Moving"));
    card->setSourceFilePath(gif);
    card->setSourceFileName(QStringLiteral("moving.gif"));
    card->setIsAnimatedImage(true);
    storeCard(card);
    openPanel(card);
    GifEngine* engine = panel->animationEngine();
    ASSERT_TRUE(engine);
    // The animation runs from the start, so its state after each way in can be compared with this.
    ASSERT_TRUE(engine->isPlaying());

    QTest::mouseClick(panel->previewToolbar()->button(PreviewToolbar::Item::annotate), Qt::LeftButton);
    ASSERT_TRUE(panel->annotationState().isActive());
    EXPECT_TRUE(engine->isPlaying());
    QTest::mouseClick(panel->previewToolbar()->button(PreviewToolbar::Item::annotate), Qt::LeftButton);
    // Annotation is left again, so that toggleEditMode() below enters it and does not end it.
    ASSERT_FALSE(panel->annotationState().isActive());

    panel->toggleEditMode(); // Ctrl+E
    ASSERT_TRUE(panel->annotationState().isActive());
    EXPECT_FALSE(engine->isPlaying()) << "held on the frame being drawn on";
}

// Opens the popup twice, once to choose a colour and once to clear it.
TEST_F(PreviewPanelTest, TheBackgroundColourChipsSetTheCardsColour)
{
    auto card = imageCard();
    openPanel(card);
    QTest::mouseClick(panel->previewToolbar()->button(PreviewToolbar::Item::backgroundColor), Qt::LeftButton);
    auto* popup = panel->findChild<BackgroundColorPopup*>();
    ASSERT_TRUE(popup);
    ASSERT_EQ(popup->chips().size(), 16);
    QTest::mouseClick(popup->chips()[5], Qt::LeftButton);
    EXPECT_EQ(card->backgroundColorHex(), QStringLiteral("#3B82F6"));

    QTest::mouseClick(panel->previewToolbar()->button(PreviewToolbar::Item::backgroundColor), Qt::LeftButton);
    QCoreApplication::processEvents();
    // The first popup may still be a child of the panel at this point. The children are listed in
    // the order they were added, so the last is the one just opened.
    const auto popups = panel->findChildren<BackgroundColorPopup*>();
    ASSERT_FALSE(popups.isEmpty());
    QTest::mouseClick(popups.back()->chips().back(), Qt::LeftButton);
    // Clearing is stored as a marker of its own, which keeps "cleared by hand" apart from a card
    // whose colour was never set.
    EXPECT_EQ(card->backgroundColorHex(), QStringLiteral("__clear__"));
}

TEST_F(PreviewPanelTest, ClosingWithAColourChipFocusedDoesNotReachTheHalfGonePanel)
{
    // The chip gives up the focus while the panel's children are destroyed,
    // after the panel's own members are gone (a use after free under ASan).
    auto card = imageCard();
    openPanel(card);
    panel->activateWindow();
    QApplication::setActiveWindow(panel.get());
    QTest::mouseClick(panel->previewToolbar()->button(PreviewToolbar::Item::backgroundColor), Qt::LeftButton);
    auto* popup = panel->findChild<BackgroundColorPopup*>();
    ASSERT_TRUE(popup);
    // A guarded pointer: it turns null when the chip is destroyed, which tells the test that the
    // popup went with the panel.
    QPointer<QWidget> chip = popup->chips().front();
    chip->setFocusPolicy(Qt::StrongFocus);
    chip->setFocus();
    QCoreApplication::processEvents();
    // The case depends on the chip really having the focus; otherwise closing the panel would move
    // none.
    ASSERT_EQ(QApplication::focusWidget(), chip.data());
    int changes = 0;
    // Serves as the connection's context. Declared after the counter, it is destroyed before it,
    // and the connection to the application ends with it.
    QObject probe;
    QObject::connect(qApp, &QApplication::focusChanged, &probe, [&changes] { ++changes; });
    panel.reset();
    EXPECT_TRUE(chip.isNull());
    // At least one change has to be seen, to show that the panel was destroyed under the condition
    // this test is about.
    EXPECT_GT(changes, 0) << "the focus did move while the panel closed";
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

// A peek zooms at once, its end springs back over time. The manual scheduler lets the test look at
// the way back in steps.
TEST_F(PreviewPanelTest, AHoverPeekZoomsTheSharedWindowOntoThePoint)
{
    // Peeks belong to the shared window. The last lines switch the flag to show that a card's own
    // window ignores them.
    host.perCard = false;
    panelScheduler = &scheduler;
    auto card = imageCard({400, 300});
    openPanel(card);
    waitForImage();
    panel->handleHoverZoom(QPointF(0.5, 0.5), 10);
    EXPECT_DOUBLE_EQ(panel->imageView()->scale(), 10);
    // The centre point needs no shift at any zoom.
    EXPECT_EQ(panel->imageView()->offset(), QPointF(0, 0));
    panel->handleHoverZoom(QPointF(0, 0.5), 10);
    // The point lies half a picture left of the centre: 0.5 x 400 pixels x zoom 10 = 2000 to the
    // right brings it to the middle.
    EXPECT_NEAR(panel->imageView()->offset().x(), 2000, 1e-6);
    // The end springs back over about a third of a second, without overshoot.
    panel->handleHoverZoom(std::nullopt, 10);
    scheduler.advance(0.1);
    const double midway = panel->imageView()->scale();
    const double midwayX = panel->imageView()->offset().x();
    // Clear of both ends, so a jump straight to 1 or a picture that has not moved would fail.
    EXPECT_GT(midway, 1.5);
    EXPECT_LT(midway, 9.5);
    EXPECT_GT(midwayX, 0);
    EXPECT_LT(midwayX, 2000);
    scheduler.advance(0.1);
    EXPECT_LT(panel->imageView()->scale(), midway);
    // A spring that swings past its goal would dip below 1 here.
    EXPECT_GE(panel->imageView()->scale(), 1);
    scheduler.advance(1.0);
    EXPECT_DOUBLE_EQ(panel->imageView()->scale(), 1);
    EXPECT_EQ(panel->imageView()->offset(), QPointF(0, 0));

    // A new peek during the spring takes over at once.
    panel->handleHoverZoom(QPointF(0.5, 0.5), 10);
    panel->handleHoverZoom(std::nullopt, 10);
    scheduler.advance(0.05);
    panel->handleHoverZoom(QPointF(0.5, 0.5), 4);
    // Long enough for the interrupted spring to have finished. Were it still running, it would
    // have pulled the scale from 4 back to 1.
    scheduler.advance(1.0);
    EXPECT_DOUBLE_EQ(panel->imageView()->scale(), 4);
    panel->handleHoverZoom(std::nullopt, 4);
    // Lets the last peek run out, so that the scale is 1 before the flag is switched.
    scheduler.advance(1.0);

    host.perCard = true;
    panel->handleHoverZoom(QPointF(0, 0), 10);
    // Still 1, so the peek was ignored and did not merely end quickly.
    EXPECT_DOUBLE_EQ(panel->imageView()->scale(), 1);
}

// The slider is one of the controls that come and go with the pointer. Its value acts on the whole
// window and not only on the picture.
TEST_F(PreviewPanelTest, TheOpacitySliderShowsOnHoverAtTheLeadingEdgeAndFadesTheWindow)
{
    auto card = imageCard();
    openPanel(card);
    OpacitySlider* slider = panel->opacitySlider();
    ASSERT_TRUE(slider);
    EXPECT_FALSE(slider->isVisible());
    hoverPanel();
    ASSERT_TRUE(slider->isVisible());
    // Centred on the height: (300 - 150) / 2 = 75 from the top, and 12 in from the left edge.
    EXPECT_EQ(slider->geometry(), QRect(12, (panel->height() - 150) / 2, 54, 150));
    // A press 30 points down the 120-point track: three quarters.
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(27, OpacitySlider::padding + 30));
    EXPECT_DOUBLE_EQ(panel->windowOpacity(), 0.75);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(27, OpacitySlider::padding + 30));
    leavePanel();
    EXPECT_FALSE(slider->isVisible());
}

// The card's colour lies behind the picture, so the test uses one that is transparent throughout
// and reads the pixel in the middle.
TEST_F(PreviewPanelTest, AnImageCardsColourShowsThroughItsTransparentParts)
{
    auto card = imageCard({400, 300}, Qt::transparent);
    openPanel(card);
    waitForImage();
    const QPoint middle(200, 150);
    // Without a colour the dark panel shows through. This is the value which the chosen colour has
    // to change.
    EXPECT_LT(panel->grab().toImage().pixelColor(middle).blue(), 40);

    QTest::mouseClick(panel->previewToolbar()->button(PreviewToolbar::Item::backgroundColor), Qt::LeftButton);
    auto* popup = panel->findChild<BackgroundColorPopup*>();
    ASSERT_TRUE(popup);
    QTest::mouseClick(popup->chips()[5], Qt::LeftButton);
    ASSERT_EQ(card->backgroundColorHex(), QStringLiteral("#3B82F6"));
    const QColor shown = panel->grab().toImage().pixelColor(middle);
    // #3B82F6 is (59, 130, 246) in decimal. A difference of 6 in each channel leaves room for
    // blending.
    EXPECT_NEAR(shown.red(), 0x3B, 6);
    EXPECT_NEAR(shown.green(), 0x82, 6);
    EXPECT_NEAR(shown.blue(), 0xF6, 6);
}

// Reads the alpha of the painted panel. The corners have to be cut out of the picture as well as
// out of the background.
TEST_F(PreviewPanelTest, RoundedCornersAndTheWindowOpacityShowInTheAlpha)
{
    auto card = imageCard({1200, 800});
    openPanel(card);
    // 300 x 200 has the picture's ratio of 3 to 2, so the fitted picture reaches into the corners.
    // A clear corner is then due to the rounding and not to an empty margin.
    panel->resize(300, 200);
    waitForImage();
    QImage shot = panel->grab().toImage();
    EXPECT_LT(shot.pixelColor(1, 1).alpha(), 40);
    EXPECT_EQ(shot.pixelColor(150, 100).alpha(), 255);
    panel->setPanelOpacity(0.5);
    shot = panel->grab().toImage();
    // grab() paints the widget and knows nothing of the opacity applied by the window system, so
    // the lower alpha has to come from the panel's own painting. Half of 255 is about 128, between
    // the two limits.
    EXPECT_LT(shot.pixelColor(150, 100).alpha(), 255);
    EXPECT_GT(shot.pixelColor(150, 100).alpha(), 100);
}

// A save takes the decoded picture and draws into it. If the write then fails, that picture
// already has the shape in it, so the panel has to read the file again or the next save would draw
// the shape twice.
TEST_F(PreviewPanelTest, AFailedSaveKeepsTheShapesAndReadsTheCleanImageAgain)
{
    auto card = makeCard(QStringLiteral("Photo"));
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QString file = path(QStringLiteral(".Quorvane_SUPPORT/") +
                              ManagedMediaStore::fileName(card->id(), QStringLiteral("jpg")));
    // Stored as a JPEG, while the save writes a PNG. The blocked name is therefore the new file's
    // and not the one the card points to.
    ASSERT_TRUE(image.save(file, "JPEG"));
    card->setSourceFilePath(file);
    storeCard(card);
    // A folder where the new file would go makes the write fail.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral(".Quorvane_SUPPORT/") +
                                   ManagedMediaStore::fileName(card->id(), QStringLiteral("png")))));
    openPanel(card);
    waitForImage();
    panel->toggleEditMode();
    // A flat shape from 20 left of the centre to 20 right of it. In a picture of 200 x 100 it
    // crosses the pixel (100, 50), which is read at the end.
    panel->annotationState().startAnnotation({-20, 0});
    panel->annotationState().updateAnnotation({20, 0});
    panel->annotationState().finishAnnotation();

    QSignalSpy done(panel.get(), &PreviewPanel::saveFinished);
    ASSERT_TRUE(panel->saveEdits());
    ASSERT_TRUE(done.wait(20000));
    EXPECT_EQ(done.front().front().value<EditedImageSaver::Outcome>(), EditedImageSaver::Outcome::failed);
    // The shape is still there to be saved again, unlike after a save that worked.
    EXPECT_EQ(panel->annotationState().annotations().size(), 1);
    // The card still points to the file that was there before, so no half-made result has taken
    // its place.
    EXPECT_EQ(card->sourceFilePath(), file);
    QSignalSpy loaded(panel->imageView(), &PreviewImageView::fullImageLoaded);
    // The full picture is empty while the file is being read again. The spy is made first, so a
    // load that ends in between is not lost.
    if (panel->imageView()->fullImage().isNull()) {
        ASSERT_TRUE(loaded.wait(20000));
    }
    // The clean image, without the red line drawn into the one handed over.
    EXPECT_GT(panel->imageView()->fullImage().pixelColor(100, 50).green(), 200);
}

// The rectangles of three windows are compared, so each is taken in screen coordinates.
TEST_F(PreviewPanelTest, ThePaletteFormatListOpensAboveThePickerWithRoomForItsRows)
{
    auto card = makeCard(QStringLiteral("Palette"), CardType::palette);
    card->setContent("[]");
    storeCard(card);
    card->setPaletteColors({QStringLiteral("#FF0000"), QStringLiteral("#00FF00")});
    openPanel(card);
    hoverPanel();
    QComboBox* picker = panel->previewToolbar()->paletteFormatPicker();
    ASSERT_TRUE(picker && picker->isVisible());
    QTest::mouseClick(picker, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->view()->isVisible(); }));
    // The bar sits at the preview's bottom: the list opens above the picker,
    // inside the preview, not squeezed against its bottom edge.
    const QRect list = picker->view()->window()->geometry();
    // mapToGlobal() is needed because the picker's own position is relative to the toolbar it sits
    // in.
    const QRect at(picker->mapToGlobal(QPoint(0, 0)), picker->size());
    const QRect preview(panel->window()->mapToGlobal(QPoint(0, 0)), panel->window()->size());
    EXPECT_LT(list.bottom(), at.top()) << "list " << list.y() << "+" << list.height() << ", picker at " << at.y();
    EXPECT_TRUE(preview.contains(list)) << "the list inside the preview";
    for (int row = 0; row < picker->count(); ++row)
        EXPECT_GE(picker->view()->visualRect(picker->model()->index(row, 0)).height(), 22) << "row " << row;
    // Closed again here, so that no open list is left when the panel is destroyed.
    picker->hidePopup();
}

// Each panel has a decoded picture of its own. A panel that saved from an old one would wipe out
// the shape the other had written in the meantime.
TEST_F(PreviewPanelTest, TwoPreviewsOfACardEachSaveOverWhatTheOtherSaved)
{
    auto card = imageCard();
    openPanel(card);
    // Declared before the second panel, so it outlives it: locals are destroyed in reverse order.
    RecordingPreviewHost otherHost;
    auto other = makePanel(card, otherHost);
    waitForImage();
    waitForImageOf(*other);

    // The first preview saves a shape at the picture's centre.
    panel->toggleEditMode();
    // Beginning at the centre, well away from the second stroke at (60, 60), so neither shape can
    // hide the other.
    stroke(*panel, QPoint(200, 150));
    QSignalSpy first(panel.get(), &PreviewPanel::saveFinished);
    ASSERT_TRUE(panel->saveEdits());
    ASSERT_TRUE(first.wait(20000));
    ASSERT_EQ(first.front().front().value<EditedImageSaver::Outcome>(), EditedImageSaver::Outcome::savedInPlace);

    // The other one reads the saved picture and saves its own shape into it.
    QSignalSpy reloaded(other->imageView(), &PreviewImageView::fullImageLoaded);
    // The second panel has to have the new file before it is drawn on. The first save changed the
    // card, and that is what makes it load again.
    ASSERT_TRUE(reloaded.wait(20000));
    other->toggleEditMode();
    stroke(*other, QPoint(60, 60));
    QSignalSpy second(other.get(), &PreviewPanel::saveFinished);
    ASSERT_TRUE(other->saveEdits());
    ASSERT_TRUE(second.wait(20000));
    ASSERT_EQ(second.front().front().value<EditedImageSaver::Outcome>(), EditedImageSaver::Outcome::savedInPlace);

    const QImage saved(*card->sourceFilePath());
    // The fill has a red value of 30, so both pixels can only pass if both strokes are in the one
    // file.
    EXPECT_GT(saved.pixelColor(200, 150).red(), 200) << "the first preview's shape is gone";
    EXPECT_GT(saved.pixelColor(60, 60).red(), 200) << "the second preview's shape is missing";
}

// The save works in the background on the picture it started with. When it comes back and the card
// has another one, the result is dropped and the shapes are saved again onto the new picture, so
// saveFinished comes twice.
TEST_F(PreviewPanelTest, ASaveThatFindsThePictureChangedMeanwhileDrawsItsShapesIntoTheNewOne)
{
    auto card = imageCard();
    openPanel(card);
    waitForImage();
    panel->toggleEditMode();
    stroke(*panel, QPoint(200, 150));
    QSignalSpy done(panel.get(), &PreviewPanel::saveFinished);
    // The event loop does not run between this call and the change of the card below, so the panel
    // cannot take in the result before that.
    ASSERT_TRUE(panel->saveEdits());

    // Before the save comes back, another preview gives the card a green picture.
    QImage green(400, 300, QImage::Format_RGB32);
    green.fill(Qt::green);
    const QString elsewhere = path(QStringLiteral(".Quorvane_SUPPORT/elsewhere.png"));
    ASSERT_TRUE(green.save(elsewhere));
    // A new path under the same card. By comparing it with the one it started from, the save can
    // tell that its base is out of date.
    card->setSourceFilePath(elsewhere);
    card->setContent(QByteArray());

    ASSERT_TRUE(done.wait(20000));
    // The first signal reports the dropped attempt and not the end of the work.
    EXPECT_EQ(done.front().front().value<EditedImageSaver::Outcome>(), EditedImageSaver::Outcome::staleBase);
    EXPECT_EQ(card->sourceFilePath(), elsewhere) << "nothing written over the new picture";
    EXPECT_EQ(panel->annotationState().annotations().size(), 1) << "the shape is kept for the new picture";
    // The second signal may have come during the first wait, and then waiting for one more would
    // time out. The size is therefore looked at first.
    ASSERT_TRUE(done.size() > 1 || done.wait(20000));
    EXPECT_EQ(done.at(1).front().value<EditedImageSaver::Outcome>(), EditedImageSaver::Outcome::savedInPlace);
    const QImage saved(*card->sourceFilePath());
    // Pure green has no red in it, so this value shows the stroke in the new picture.
    EXPECT_GT(saved.pixelColor(200, 150).red(), 200) << "the shape";
    // Far from the stroke, this pixel shows that the green picture and not the blue one was used.
    EXPECT_GT(saved.pixelColor(10, 10).green(), 200) << "over the new picture";
}

// Two panels on one card each have editors with their own text. The one that is not being typed in
// has to follow the card, or closing it would write its old text back.
TEST_F(PreviewPanelTest, ANameNoteOrTurnMadeInAnotherPreviewShowsHereAndSurvivesClosingIt)
{
    auto card = imageCard();
    host.showsInfo = true;
    openPanel(card);
    RecordingPreviewHost otherHost;
    otherHost.showsInfo = true;
    auto other = makePanel(card, otherHost);

    other->infoOverlay()->nameEditor()->setText(QStringLiteral("Renamed there"));
    other->infoOverlay()->noteEditor()->setPlainText(QStringLiteral("Written there"));
    other->persistDrafts();
    // Set on the card itself, as a turn in the other preview would do in the end.
    card->setRotation(0.5);
    EXPECT_EQ(panel->infoOverlay()->nameEditor()->text(), QStringLiteral("Renamed there"));
    EXPECT_EQ(panel->infoOverlay()->noteEditor()->toPlainText(), QStringLiteral("Written there"));
    // The view takes the card's rotation while it is open, not only when the panel is built.
    EXPECT_EQ(panel->zoomPanView()->rotation(), 0.5);

    // Closing this preview writes back nothing stale.
    panel.reset();
    // Closing writes drafts back. The values stay because this panel's editors had already taken
    // over the new text.
    EXPECT_EQ(card->name(), QStringLiteral("Renamed there"));
    EXPECT_EQ(card->note(), QStringLiteral("Written there"));
    EXPECT_EQ(card->rotation(), 0.5);
}

// The exception to following the card: an editor with the focus keeps what is being typed.
TEST_F(PreviewPanelTest, ANoteBeingTypedHereIsKeptWhenAnotherPreviewChangesTheNote)
{
    auto card = imageCard();
    host.showsInfo = true;
    openPanel(card);
    panel->activateWindow();
    // An editor in an inactive window does not count as focused, so the test has to wait for the
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    QPlainTextEdit* note = panel->infoOverlay()->noteEditor();
    note->setFocus();
    note->setPlainText(QStringLiteral("Typed here"));

    // A change from elsewhere that arrives in the middle of typing. Taking it over would throw the
    // typed text away.
    card->setNote(QStringLiteral("Written there"));
    EXPECT_EQ(note->toPlainText(), QStringLiteral("Typed here"));
}

// Annotating starts from an upright picture, so the card's turn is removed. That alters the card
// and has to be stored, though nobody has drawn anything yet.
TEST_F(PreviewPanelTest, TurningAPictureUprightForAnnotatingIsStoredLikeATurn)
{
    auto card = imageCard();
    // In radians, a little under 21 degrees.
    card->setRotation(0.364);
    // Stores the turn first, which clears the mark for unsaved changes. The mark found later can
    // then only come from entering annotation.
    ASSERT_TRUE(vm->saveNow());
    openPanel(card);
    // Opening a preview by itself changes nothing on the card.
    ASSERT_FALSE(vm->hasUnsavedChanges());

    panel->toggleEditMode();
    EXPECT_EQ(card->rotation(), 0.0);
    EXPECT_TRUE(vm->hasUnsavedChanges()) << "the upright picture waits for the autosave as a turn does";
}

// On a text card edit mode edits the text. The typed text and the stored text it is compared with
// are kept apart, so a change from elsewhere moves only the second.
TEST_F(PreviewPanelTest, AStoredTextChangedElsewhereKeepsTheTextBeingTypedHereAsUnsaved)
{
    auto card = makeCard(QStringLiteral("Note"), CardType::text);
    card->setStringContent(QStringLiteral("first"));
    storeCard(card);
    openPanel(card);
    panel->toggleEditMode();
    panel->previewState().setEditingText(QStringLiteral("typed here"));

    card->setStringContent(QStringLiteral("written there"));
    EXPECT_EQ(panel->previewState().editingText(), QStringLiteral("typed here"));
    // The base of the comparison is now the new stored text. The typed text differs from it, so
    // the edits still count as unsaved.
    EXPECT_EQ(panel->previewState().originalContent(), QStringLiteral("written there"));
    EXPECT_TRUE(panel->previewState().hasUnsavedEdits());
}
