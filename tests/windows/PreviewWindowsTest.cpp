/*
 * Drives a WindowManager through its public calls, key and mouse events and faked desktop state,
 * then checks the windows, cards and alerts that result. A typical test makes a card on the board,
 * opens it in the shared preview or in a window of its own, changes the edit state or draws a
 * shape, and reads the outcome from the live card or from the reopened store. Alert answers are
 * queued before the call that asks, because the call takes them while it runs. Delayed work is
 * moved on by the manual scheduler, while focus, picture loading and editors are waited for in
 * Qt's event loop. Closed windows may linger until deferred deletes are sent, so loops that open
 * new ones flush these between rounds.
 */
#include "viewmodels/model/ViewModelFixture.h"
#include "media/store/ManagedMediaStore.h"
#include "support/SteppedWindowAnimator.h"

#include "platform/x11/WindowAnimator.h"
#include "support/FakeWindowSystem.h"
#include "viewmodels/preview/PresentationPanelState.h"
#include "views/chrome/SaveProgressPanel.h"
#include "views/preview/PresentationPanel.h"
#include "media/video/VideoPlaybackRegistry.h"
#include "views/editor/CodeEditor.h"
#include "views/preview/CardPreviewContent.h"
#include "views/preview/PreviewImageView.h"
#include "views/preview/PreviewInfoOverlay.h"
#include "views/preview/PreviewPanel.h"
#include "views/preview/PreviewToolbar.h"
#include "windows/PreviewPanelHosts.h"
#include "views/chrome/SaveProgressPresenter.h"
#include "viewmodels/explorer/FolderMoveRequest.h"
#include "windows/FloatingWindow.h"
#include "windows/KeysRequest.h"
#include "windows/PanelWindows.h"
#include "viewmodels/PerWindowPreviewState.h"
#include "windows/WindowManager.h"
#include "platform/x11/GestureKeys.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <utility>

using namespace quorvane;

namespace {

// The window manager over a real board in a temporary store, with fake
// screens (primary 1280x800, a 30-point panel on top), fake X11 services
// and scripted alerts.
class PreviewWindowsTest : public test::ViewModelTest {
protected:
    // The base fixture is set up first, since the dependencies take plain pointers into it, such
    // as defaults and vm. The manager is built once all its services are in place, then given the
    // main window.
    void SetUp() override
    {
        ViewModelTest::SetUp();
        // Screen rectangles here have y growing upwards: a visible part from 0 to 770 on a screen
        // 800 high leaves the 30 points at the top for the panel. Widget geometry counts downwards
        // as usual in Qt, so the two differ for a window that is not centred on the screen.
        screens.list = {FakeScreenProvider::make(1, {0, 0, 1280, 800}, {0, 0, 1280, 770})};
        WindowManagerDependencies deps;
        deps.defaults = defaults.get();
        deps.notifications = &notifications;
        deps.scheduler = &scheduler;
        deps.viewModel = vm.get();
        deps.windowSystem = &windowSystem;
        deps.pointer = &pointer;
        deps.animator = &animator;
        deps.screens = &screens;
        deps.alerts = &alerts;
        deps.usage = &usage;
        wm = std::make_unique<WindowManager>(deps);
        main = std::make_unique<FloatingWindow>();
        wm->setMainWindow(main.get());
        // Runs whatever was scheduled for the first 0.1 while the main window was handed over, so
        // a test does not meet that work in the middle of its own steps.
        scheduler.advance(0.1);
    }
    // The manager goes before the main window and the base fixture, because it was given plain
    // pointers to both the window and the view model. The media base folder is a static setting
    // that pictureCard changes, so it is put back here or it would carry over into the next test.
    void TearDown() override
    {
        wm.reset();
        main.reset();
        ManagedMediaStore::setBaseFolderForTesting({});
        ViewModelTest::TearDown();
    }

    // Stores a text card and returns the view model's own object for it. The text is set after
    // storeCard, so it needs its own saveStore before the board is reloaded; otherwise storedText
    // could not count on finding it in the file.
    CardPtr textCard(const QString& text)
    {
        auto card = makeCard(QStringLiteral("Note"), CardType::text);
        storeCard(card);
        card->setStringContent(text);
        saveStore();
        vm->reloadBoard();
        // Returns the card looked up by id after the reload rather than the local one, so that a
        // test watches the same object the board works with.
        return vm->currentCard(card->id());
    }
    // No picture file is attached, which is enough for tests about windows, focus and peeks. Tests
    // that draw or save shapes need pictureCard instead.
    CardPtr imageCard(const QString& name)
    {
        auto card = storeCard(makeCard(name, CardType::image));
        vm->reloadBoard();
        return vm->currentCard(card->id());
    }
    // An image card whose blue picture is a managed file, on the board.
    CardPtr pictureCard()
    {
        // The base folder is set before the file is written into it, and the file name is built
        // from the card's id, so the picture belongs to this card and rounds of a loop do not
        // share a file.
        ManagedMediaStore::setBaseFolderForTesting(path(QStringLiteral(".Quorvane_SUPPORT")));
        QDir().mkpath(path(QStringLiteral(".Quorvane_SUPPORT")));
        auto card = makeCard(QStringLiteral("Photo"));
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(pictureBlue);
        const QString file = path(QStringLiteral(".Quorvane_SUPPORT/") +
                                  ManagedMediaStore::fileName(card->id(), QStringLiteral("png")));
        EXPECT_TRUE(image.save(file));
        // Path and name are set before storeCard, so that the card is stored with them and still
        // has its picture after the reload.
        card->setSourceFilePath(file);
        card->setSourceFileName(QStringLiteral("Photo.png"));
        storeCard(card);
        vm->reloadBoard();
        return vm->currentCard(card->id());
    }
    // A rectangle drawn from the centre of `panel`'s picture once it is read.
    static void drawShape(PreviewPanel& panel)
    {
        // The picture is read in the background, so this waits up to 20 seconds for it. A failed
        // ASSERT leaves just this helper, not the calling test, which then goes on and fails at
        // its own checks.
        ASSERT_TRUE(QTest::qWaitFor([&panel] { return !panel.imageView()->fullImage().isNull(); }, 20000));
        // toggleEditMode switches both ways: called on a panel that is already annotating, it
        // would leave the mode instead of entering it.
        if (!panel.annotationState().isActive())
            panel.toggleEditMode();
        // Start, update and finish stand for pressing, dragging and letting go. The rectangle runs
        // from the centre to (40, 20), so its first corner lies on the pixel that
        // fileHoldsTheShape samples.
        panel.annotationState().startAnnotation({0, 0});
        panel.annotationState().updateAnnotation({40, 20});
        panel.annotationState().finishAnnotation();
        ASSERT_TRUE(panel.hasUnsavedShapes());
    }
    // The shape's corner, at the centre of the card's picture file: red once the shapes are in it.
    static bool fileHoldsTheShape(const CardPtr& card)
    {
        // The file is read afresh on each call, from the path the card has now. If it cannot be
        // read, the image is null, pixelColor gives an invalid colour whose red is 0, and the
        // answer is false.
        const QImage saved(card->sourceFilePath().value_or(QString()));
        // The picture is 400 by 300, so (200, 150) is its centre, where drawShape puts the
        // rectangle's corner.
        const QColor centre = saved.pixelColor(200, 150);
        return centre.red() > 200 && centre.blue() < 120;
    }
    // Red 30, green 90, blue 160. An untouched picture therefore fails both limits in
    // fileHoldsTheShape, red above 200 and blue below 120, with room to spare for small colour
    // shifts when the file is a JPEG.
    static constexpr QRgb pictureBlue = 0xff1e5aa0;

    // Opens the store file a second time, so it sees what was really saved and not changes that
    // exist just in the running context. The result is nullopt both for a card that is not in the
    // file and for one that has no text.
    std::optional<QString> storedText(const QUuid& id)
    {
        auto reopened = ModelContainer::open(path(QStringLiteral("Quorvane.store")));
        EXPECT_TRUE(reopened.ok());
        auto cards = reopened.value()->mainContext()->fetch<QorCard>();
        for (const auto& card : cards.value()) {
            if (card->id() == id)
                return card->stringContent();
        }
        return std::nullopt;
    }
    PerWindowPreviewState& state() { return wm->sharedPreviewState(); }

    FakeWindowSystem windowSystem;
    FakePointerWatcher pointer;
    // Shares the fixture's scheduler, so that animations and delayed work follow the same clock.
    // The scheduler comes from the base class and is therefore constructed before this member
    // takes its address.
    SteppedWindowAnimator animator{&scheduler};
    FakeScreenProvider screens;
    // Members are destroyed in reverse order, which would take the main window away before the
    // manager that points to it. TearDown resets them explicitly in the other order.
    std::unique_ptr<WindowManager> wm;
    std::unique_ptr<FloatingWindow> main;
};

} // namespace

TEST_F(PreviewWindowsTest, ATextCardOpenedForEditingFillsTheDraftAndAnImageAsksForAnnotation)
{
    const CardPtr note = textCard(QStringLiteral("hello"));
    wm->showPreview(note, true, true);
    EXPECT_EQ(wm->currentPreviewCardID(), note->id());
    EXPECT_TRUE(state().isEditable());
    EXPECT_EQ(state().editingText(), QStringLiteral("hello"));
    EXPECT_EQ(state().originalContent(), QStringLiteral("hello"));
    EXPECT_TRUE(vm->isPreviewEditable());
    ASSERT_TRUE(wm->previewWindow());
    EXPECT_TRUE(wm->previewWindow()->isVisible());
    // Half of 1280 by 770 is 640 by 385, which leaves (1280 - 640) / 2 = 320 at the sides and (770
    // - 385) / 2 = 192.5 above and below. Windows sit on whole pixels, so toAlignedRect widens
    // this to y 192 and height 386.
    EXPECT_EQ(wm->frameOf(wm->previewWindow()), QRectF(320, 192.5, 640, 385).toAlignedRect())
        << "half the visible frame, centred";

    const CardPtr image = imageCard(QStringLiteral("Photo"));
    // The same request to edit that made the note editable leaves isEditable false for an image,
    // because that flag is about text. The panel turns the request into annotation instead.
    wm->showPreview(image, true, false);
    EXPECT_FALSE(state().isEditable());
    // The image's panel takes the request as it appears: it annotates, once.
    auto* panel = wm->previewWindow()->findChild<PreviewPanel*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->annotationState().isActive());
    // A flag that stayed set would make the next image panel to appear start annotating without
    // being asked.
    EXPECT_FALSE(state().autoEnterImageEditMode());
}

TEST_F(PreviewWindowsTest, SettingsOpenedJustAfterAPreviewIsNotCoveredByThePreviewAskingForTheKeysBack)
{
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    wm->showPreview(imageCard(QStringLiteral("Photo")), false, false);
    QWidget* preview = wm->previewWindow();
    ASSERT_TRUE(preview);
    // The fake window system records activations by X11 window id, which fits in 32 bits. The id
    // is taken once here, while the preview is known to exist, and compared both before and after
    // Settings opens.
    const auto previewID = quint32(preview->winId());
    // The keys went back to the window the card was opened from, as the
    // window manager's late focus does: the preview asks for them again.
    scheduler.advance(0.05);
    ASSERT_TRUE(windowSystem.activated.contains(previewID)) << "the preview asks for the keys";
    // Clearing the record means that the final check sees just the activations made after this
    // point, and not the rightful one above.
    windowSystem.activated.clear();

    wm->showSettingsWindow();
    // On a busy machine the sidebar may still have the keys when the preview
    // looks again: Settings, opened since, keeps its place all the same.
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    // Lets the watch look ten times, one interval apart, so that a later check which grabs the
    // keys is caught as well as the first.
    for (int i = 0; i < 10; ++i)
        scheduler.advance(KeysRequest::checkEvery);
    EXPECT_FALSE(windowSystem.activated.contains(previewID)) << "the preview took the keys back from Settings";
}

TEST_F(PreviewWindowsTest, TheContentProviderShowsATextCardInTheWindowsEditState)
{
    // Never calls Done, so no colouring arrives while the test edits the text and nothing in the
    // test depends on it.
    struct SilentWindowsColorizer final : public CodeColorizer {
        void colorize(const QString&, const QString&, bool, Done) override {}
    } colorizer;
    CardPreviewContentServices services;
    services.viewModel = vm.get();
    services.notifications = &notifications;
    services.scheduler = &scheduler;
    services.colorizer = &colorizer;
    services.videoRegistry = &VideoPlaybackRegistry::shared();
    CardPreviewContentProvider provider(services);
    wm->setPreviewContentProvider(&provider);

    const CardPtr note = textCard(QStringLiteral("typed"));
    wm->showPreview(note, true, false);
    auto* panel = wm->previewWindow()->findChild<PreviewPanel*>();
    ASSERT_NE(panel, nullptr);
    auto* text = dynamic_cast<PreviewTextContent*>(panel->providedContent());
    ASSERT_NE(text, nullptr);
    // The editor is not there as soon as the panel is, so the test waits for it before using the
    // pointer.
    ASSERT_TRUE(QTest::qWaitFor([text] { return text->editor() != nullptr; }, 20000));
    // Opened for editing: the editor edits the shared window's text.
    EXPECT_FALSE(text->editor()->isReadOnly());
    // Compares addresses: the panel has to work on the shared state itself. With a copy, the
    // typing below would not reach the manager's idea of unsaved edits.
    EXPECT_EQ(&panel->previewState(), &state());
    text->editor()->selectAll();
    text->editor()->insertPlainText(QStringLiteral("retyped"));
    EXPECT_EQ(state().editingText(), QStringLiteral("retyped"));
    EXPECT_TRUE(state().hasUnsavedEdits());
    // The provider and the colorizer are locals, while the manager lives until TearDown. The
    // preview is dropped without asking about the edit and the provider unset, so that nothing
    // uses them once the test returns.
    wm->discardPreview();
    wm->setPreviewContentProvider(nullptr);
}

TEST_F(PreviewWindowsTest, ClosingACardsOwnWindowKeepsTheTextBeingEdited)
{
    const CardPtr note = textCard(QStringLiteral("before"));
    // The card gets a window with an edit state apart from the shared preview's, so the text below
    // is set on the state found by the card's id and not on state().
    wm->openOrMovePerCardSmartView(note, {640, 400});
    auto* panel = wm->perCardWindow(note->id())->findChild<PreviewPanel*>();
    ASSERT_NE(panel, nullptr);
    panel->toggleEditMode();
    PerWindowPreviewState* own = wm->previews().perCardPreviewState(note->id());
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(vm->isPreviewEditable());
    own->setEditingText(QStringLiteral("after"));
    // Text set from code does not pass through the editor, so the flag is raised by hand. It marks
    // the text as something that closing has to save.
    own->setHasUnsavedEdits(true);

    wm->closePerCardSmartView(note->id());
    // Closed windows are deleted through deferred deletes, which processEvents does not deliver.
    // Sending them here runs the destructors now, so that the checks below also cover anything
    // those still do.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(note->stringContent(), QStringLiteral("after"));
    EXPECT_FALSE(vm->isPreviewEditable());
    // A context without changes shows that the text was committed, not merely set on the card in
    // memory.
    EXPECT_FALSE(context()->hasChanges());
}

TEST_F(PreviewWindowsTest, CancelKeepsTheEditsAndTheShownCard)
{
    const CardPtr note = textCard(QStringLiteral("one"));
    wm->showPreview(note, true, false);
    state().setEditingText(QStringLiteral("one, edited"));
    state().setHasUnsavedEdits(true);
    // Buttons are chosen by their place in the list checked below: 0 is Save, 1 is Don't Save and
    // 2 is Cancel. The answer is queued first because showPreview asks and acts on it before it
    // returns.
    alerts.enqueueButton(2);
    wm->showPreview(imageCard(QStringLiteral("Other")), false, false);
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].alert.messageText, QStringLiteral("Save Changes?"));
    EXPECT_EQ(alerts.shown()[0].alert.buttons,
              (QStringList{QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel")}));
    // Cancel refuses the new card as well as the save: the preview still belongs to the note, with
    // the typed text and its unsaved mark untouched.
    EXPECT_EQ(wm->currentPreviewCardID(), note->id());
    EXPECT_EQ(state().editingText(), QStringLiteral("one, edited"));
    EXPECT_TRUE(state().hasUnsavedEdits());
}

TEST_F(PreviewWindowsTest, SaveWritesTheTextToTheStore)
{
    const CardPtr note = textCard(QStringLiteral("draft"));
    wm->showPreview(note, true, false);
    state().setEditingText(QStringLiteral("final text"));
    state().setHasUnsavedEdits(true);
    alerts.enqueueButton(0);
    // The answer Save is taken inside this call, so the text is written and the window gone by the
    // time it returns.
    wm->closePreview();
    EXPECT_FALSE(wm->previewWindow());
    EXPECT_FALSE(wm->isPreviewVisible());
    EXPECT_EQ(storedText(note->id()), QStringLiteral("final text")) << "marked changed, then saved";
}

TEST_F(PreviewWindowsTest, SavingForACardThatIsGoneReportsTheFailure)
{
    const CardPtr note = textCard(QStringLiteral("draft"));
    wm->showPreview(note, true, false);
    state().setEditingText(QStringLiteral("lost?"));
    state().setHasUnsavedEdits(true);
    // Removes the card while its preview still holds unsaved text, so that Save has nothing left
    // to write to.
    vm->permanentlyRemoveCards({note});
    alerts.enqueueButton(0);
    wm->closePreview();
    // The first alert is the question and the second the report of the failure, so the text is not
    // lost silently. Afterwards the window closes all the same.
    ASSERT_EQ(alerts.shown().size(), 2u);
    EXPECT_EQ(alerts.shown()[1].alert.messageText, QStringLiteral("Failed to Save Changes"));
    EXPECT_FALSE(wm->previewWindow()) << "then it goes on closing";
}

TEST_F(PreviewWindowsTest, LeavingTheApplicationAsksAboutTheSharedPreviewsTextAndCancelStopsIt)
{
    // Each way out consults the same rule: asked (quit, a handed-over board) or not (a signal).
    struct Case {
        const char* name;
        bool mayAsk;
        int button; // -1: nothing asked
        // What settleUnsavedEdits returns: true when the application may go on leaving, false when
        // it has to stay.
        bool settles;
        QString stored;
        bool stillUnsaved;
    };
    // With nobody to ask, typed text is saved rather than dropped, the same outcome as Save.
    // Cancel is the one case that returns false, and it leaves both the stored text and the
    // unsaved mark as they were.
    const Case cases[] = {
        {"Save", true, 0, true, QStringLiteral("typed"), false},
        {"Don't Save", true, 1, true, QStringLiteral("before"), false},
        {"Cancel", true, 2, false, QStringLiteral("before"), true},
        {"nobody to ask", false, -1, true, QStringLiteral("typed"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CardPtr note = textCard(QStringLiteral("before"));
        wm->showPreview(note, true, false);
        state().setEditingText(QStringLiteral("typed"));
        state().setHasUnsavedEdits(true);
        // Alerts pile up over the rounds of the loop, so each round counts from the number shown
        // so far.
        const size_t asked = alerts.shown().size();
        if (c.button >= 0)
            alerts.enqueueButton(c.button);
        EXPECT_EQ(wm->settleUnsavedEdits(c.mayAsk), c.settles);
        ASSERT_EQ(alerts.shown().size(), asked + (c.button >= 0 ? 1 : 0));
        if (c.button >= 0) {
            EXPECT_EQ(alerts.shown().back().alert.messageText, QStringLiteral("Save Changes?"));
        }
        EXPECT_EQ(storedText(note->id()), c.stored);
        EXPECT_EQ(state().hasUnsavedEdits(), c.stillUnsaved);
        EXPECT_EQ(wm->currentPreviewCardID(), note->id()) << "the preview itself stays until the end";
        // After Cancel the text is still unsaved. Without this the next round's showPreview would
        // ask about it and use up the answer meant for settleUnsavedEdits.
        wm->discardPreview();
    }
}

// Two windows are open at once to show that settling goes through all cards' own windows and does
// not stop at the first. The note text is typed into an editor that is still open, so it too has
// to be written without its window closing.
TEST_F(PreviewWindowsTest, LeavingTheApplicationKeepsTheTextOfEveryCardsOwnWindowAndTheNotesBeingWritten)
{
    const CardPtr first = textCard(QStringLiteral("first"));
    const CardPtr second = textCard(QStringLiteral("second"));
    for (const CardPtr& card : {first, second}) {
        wm->openOrMovePerCardSmartView(card, {640, 400});
        wm->perCardWindow(card->id())->findChild<PreviewPanel*>()->toggleEditMode();
    }
    for (const CardPtr& card : {first, second}) {
        PerWindowPreviewState* own = wm->previews().perCardPreviewState(card->id());
        ASSERT_NE(own, nullptr);
        // Each card gets a text of its own, such as "first, edited", so that a mix-up between the
        // two states would show in the stored texts.
        own->setEditingText(card->stringContent().value_or(QString()) + QStringLiteral(", edited"));
        own->setHasUnsavedEdits(true);
    }
    PreviewInfoOverlay* info = wm->perCardWindow(first->id())->findChild<PreviewPanel*>()->infoOverlay();
    ASSERT_NE(info, nullptr);
    info->noteEditor()->setPlainText(QStringLiteral("a note"));

    EXPECT_TRUE(wm->settleUnsavedEdits(true));
    EXPECT_TRUE(alerts.shown().empty()) << "a card's own window asks nothing, as when it closes";
    EXPECT_EQ(storedText(first->id()), QStringLiteral("first, edited"));
    EXPECT_EQ(storedText(second->id()), QStringLiteral("second, edited"));
    EXPECT_EQ(first->note(), QStringLiteral("a note"));
    // The text counts as saved while the window stays in edit mode, so a person who does not leave
    // after all can go on typing.
    EXPECT_FALSE(wm->previews().perCardPreviewState(first->id())->hasUnsavedEdits());
    EXPECT_TRUE(wm->previews().perCardPreviewState(first->id())->isEditable()) << "editing goes on";
    wm->closeAllPerCardSmartViews();
}

TEST_F(PreviewWindowsTest, LeavingTheApplicationAsksAboutShapesNotSavedAndSaveWaitsForThemToBeInThePicture)
{
    // The same rule for the shapes as for the text, in the shared preview and in a card's own window.
    struct Case {
        const char* name;
        bool ownWindow;
        bool mayAsk;
        int button; // -1: nothing asked
        bool settles;
        bool saved;
    };
    // Apart from Cancel each case settles, but not each one saves: Don't Save returns true and
    // leaves the file blue. Unlike text, shapes in a card's own window are asked about when
    // someone is there to answer.
    const Case cases[] = {
        {"Save", false, true, 0, true, true},
        {"Don't Save", false, true, 1, true, false},
        {"Cancel", false, true, 2, false, false},
        {"nobody to ask", false, false, -1, true, true},
        {"Save, a card's own window", true, true, 0, true, true},
        {"nobody to ask, a card's own window", true, false, -1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CardPtr card = pictureCard();
        PanelWindow* window = nullptr;
        if (c.ownWindow) {
            wm->openOrMovePerCardSmartView(card, {640, 400});
            window = wm->perCardWindow(card->id());
        } else {
            wm->showPreview(card, false, false);
            window = wm->previewWindow();
        }
        ASSERT_NE(window, nullptr);
        // A guarded pointer turns null if the panel is deleted while the save is waited for, so
        // the check after the call fails cleanly instead of reading a deleted object.
        QPointer<PreviewPanel> panel = window->findChild<PreviewPanel*>();
        ASSERT_TRUE(panel);
        drawShape(*panel);
        const size_t asked = alerts.shown().size();
        if (c.button >= 0)
            alerts.enqueueButton(c.button);

        // Returns only once the save has ended: the picture holds the shapes then.
        EXPECT_EQ(wm->settleUnsavedEdits(c.mayAsk), c.settles);
        ASSERT_EQ(alerts.shown().size(), asked + (c.button >= 0 ? 1 : 0));
        if (c.button >= 0) {
            EXPECT_EQ(alerts.shown().back().alert.messageText, QStringLiteral("Save Changes?"));
        }
        EXPECT_EQ(fileHoldsTheShape(card), c.saved);
        ASSERT_TRUE(panel);
        // After Don't Save the shapes are gone from the panel too, though the file never got them.
        // After Cancel they are still there and still unsaved.
        EXPECT_EQ(panel->hasUnsavedShapes(), !c.settles) << "Cancel leaves them where they are";
        EXPECT_FALSE(panel->isSavingShapes());
        // A second way out (the end that follows a quit) finds nothing left to save or ask.
        if (c.settles) {
            // No button is queued for this second call: the choice made the first time has to
            // stand, for Don't Save as well as for Save.
            EXPECT_TRUE(wm->settleUnsavedEdits(c.mayAsk));
            EXPECT_EQ(alerts.shown().size(), asked + (c.button >= 0 ? 1 : 0));
            EXPECT_EQ(fileHoldsTheShape(card), c.saved);
        }
        if (c.ownWindow)
            wm->closePerCardSmartView(card->id());
        else
            wm->discardPreview();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Makes the write fail in a way that does not depend on file permissions, then checks that the
// shapes survive and that leaving is refused in both modes. Only the alerts differ between the two
// rounds.
TEST_F(PreviewWindowsTest, APictureThatCannotBeWrittenStopsTheWayOutAndSaysSoOnlyWhenSomeoneIsThere)
{
    for (const bool mayAsk : {true, false}) {
        SCOPED_TRACE(mayAsk ? "asked" : "nobody to ask");
        const CardPtr card = pictureCard();
        // A JPEG picture, and a folder where its saved PNG would go: the write fails.
        const QString jpeg = path(QStringLiteral(".Quorvane_SUPPORT/") +
                                  ManagedMediaStore::fileName(card->id(), QStringLiteral("jpg")));
        // The order matters: until setSourceFilePath below, the card's path still names the PNG.
        // That file is first copied as a JPEG, then removed, and a folder is made under its name
        // so that no file can be written there.
        ASSERT_TRUE(QImage(*card->sourceFilePath()).save(jpeg, "JPEG"));
        QFile::remove(*card->sourceFilePath());
        ASSERT_TRUE(QDir().mkpath(*card->sourceFilePath()));
        card->setSourceFilePath(jpeg);
        wm->showPreview(card, false, false);
        QPointer<PreviewPanel> panel = wm->previewWindow()->findChild<PreviewPanel*>();
        ASSERT_TRUE(panel);
        drawShape(*panel);
        const size_t asked = alerts.shown().size();
        if (mayAsk)
            alerts.enqueueButton(0); // Save

        EXPECT_FALSE(wm->settleUnsavedEdits(mayAsk)) << "the way out stops";
        ASSERT_TRUE(panel);
        EXPECT_TRUE(panel->hasUnsavedShapes()) << "the shapes stay to be saved again";
        // Collects just the messages of this round. Asked, there are two, the question and the
        // failure; with nobody there, there are none and the false result is the only sign.
        QStringList said;
        for (size_t i = asked; i < alerts.shown().size(); ++i)
            said << alerts.shown()[i].alert.messageText;
        if (mayAsk) {
            EXPECT_EQ(said,
                      (QStringList{QStringLiteral("Save Changes?"), QStringLiteral("Failed to save the edited image")}));
        } else {
            EXPECT_TRUE(said.isEmpty()) << "nobody is there to answer";
        }
        wm->discardPreview();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(PreviewWindowsTest, LeavingWhileThePersonsOwnSaveRunsWaitsForItWithoutAsking)
{
    const CardPtr card = pictureCard();
    wm->showPreview(card, false, false);
    QPointer<PreviewPanel> panel = wm->previewWindow()->findChild<PreviewPanel*>();
    ASSERT_TRUE(panel);
    drawShape(*panel);
    // Starts the save and returns while it is still running. The check after it makes sure that
    // the next call really meets a save under way and not a finished one.
    ASSERT_TRUE(panel->saveEdits());
    ASSERT_TRUE(panel->isSavingShapes());

    // No answer is queued, as no question may come. The call has to wait for the running save,
    // since the file is examined right after it returns.
    EXPECT_TRUE(wm->settleUnsavedEdits(true));
    EXPECT_TRUE(alerts.shown().empty()) << "Save was chosen already";
    EXPECT_TRUE(fileHoldsTheShape(card));
    wm->discardPreview();
}

TEST_F(PreviewWindowsTest, ARememberedFrameOffEveryScreenIsShrunkAndCentred)
{
    // The frame is far outside the screen set below and, at 1000 by 900, also taller than it. The
    // expected size is 80 percent of the visible 1000 by 700, so 800 by 560, which leaves margins
    // of 100 at the sides and 70 above and below.
    vm->setPreviewWindowFrame(QRectF(3000, 3000, 1000, 900));
    screens.list = {FakeScreenProvider::make(1, {0, 0, 1000, 700}, {0, 0, 1000, 700})};
    wm->showPreview(imageCard(QStringLiteral("A")), false, false);
    EXPECT_EQ(wm->previewWindow()->size(), QSize(800, 560));
    EXPECT_EQ(wm->frameOf(wm->previewWindow()), QRectF(100, 70, 800, 560));
}

TEST_F(PreviewWindowsTest, ClosingWhileMaximizedStoresTheFrameFromBeforeIt)
{
    wm->showPreview(imageCard(QStringLiteral("A")), false, false);
    // Taken from the widget's geometry, whose y runs downwards. The remembered frame is compared
    // with it directly below, so it is kept in these coordinates and not in the upward ones of
    // frameOf.
    const QRect before = wm->previewWindow()->geometry();
    wm->previews().togglePreviewMaximize();
    EXPECT_TRUE(wm->previews().isPreviewMaximized());
    EXPECT_EQ(wm->frameOf(wm->previewWindow()), QRectF(0, 0, 1280, 770));
    // Closes while still maximized. If the large frame were remembered, the next preview would
    // open at full size without counting as maximized, and there would be no smaller frame to go
    // back to.
    wm->closePreview();
    EXPECT_EQ(vm->previewWindowFrame(), QRectF(before));
    // The next preview opens at that size, and maximize still makes it larger and back.
    wm->showPreview(imageCard(QStringLiteral("B")), false, false);
    EXPECT_FALSE(wm->previews().isPreviewMaximized());
    EXPECT_EQ(wm->previewWindow()->geometry(), before);
    wm->previews().togglePreviewMaximize();
    EXPECT_EQ(wm->frameOf(wm->previewWindow()), QRectF(0, 0, 1280, 770));
    wm->previews().togglePreviewMaximize();
    EXPECT_EQ(wm->previewWindow()->geometry(), before);
}

TEST_F(PreviewWindowsTest, AHoverPeekShowsAnotherCardAndPutsTheShownOneBack)
{
    const CardPtr a = imageCard(QStringLiteral("A"));
    const CardPtr b = imageCard(QStringLiteral("B"));
    wm->showPreview(a, false, false);
    EXPECT_FALSE(wm->previewWindow()->ignoresMouseEvents());
    wm->showHoverPreview(b, {10, 10});
    EXPECT_EQ(wm->previews().hoverPreviewCardID(), b->id());
    EXPECT_EQ(wm->currentPreviewCardID(), a->id()) << "a peek does not change the requested card";
    EXPECT_TRUE(wm->previewWindow()->ignoresMouseEvents())
        << "over a floating sidebar the pointer goes through the peek to the card beneath";
    // The content widget's address tells a moved peek from a rebuilt one: a second call for the
    // same card has to keep the widget and update the point alone.
    QWidget* content = wm->previewWindow()->content();
    wm->showHoverPreview(b, {20, 20});
    EXPECT_EQ(wm->previewWindow()->content(), content) << "the same card is not rebuilt";
    wm->hideHoverPreview();
    // Hiding is finished by scheduled work, so the state after the peek is read once that has run.
    scheduler.runPending();
    EXPECT_FALSE(wm->previews().hoverFocusPoint());
    EXPECT_TRUE(wm->isPreviewVisible());
    EXPECT_FALSE(wm->previewWindow()->ignoresMouseEvents()) << "the shown card takes the pointer again";

    // A card clicked during a peek is shown by request: its window takes the pointer.
    wm->showHoverPreview(b, {10, 10});
    // The peek left the window letting the pointer through. Asking for the same card has to undo
    // this, even though the card on show does not change.
    wm->showPreview(b, false, false);
    EXPECT_FALSE(wm->previewWindow()->ignoresMouseEvents());
}

TEST_F(PreviewWindowsTest, APeekEndingAfterItsCardLeftTheBoardClosesThePreview)
{
    const CardPtr a = imageCard(QStringLiteral("A"));
    const CardPtr b = imageCard(QStringLiteral("B"));
    wm->showPreview(a, false, false);
    wm->showHoverPreview(b, {10, 10});
    // Card A is what the end of the peek would normally go back to. With it gone there is nothing
    // to show, so the window closes and the current card id is cleared.
    vm->permanentlyRemoveCards({a});
    wm->hideHoverPreview();
    scheduler.runPending();
    EXPECT_FALSE(wm->previewWindow());
    EXPECT_FALSE(wm->currentPreviewCardID());
}

TEST_F(PreviewWindowsTest, NoPeekWhileThePreviewEditsText)
{
    const CardPtr note = textCard(QStringLiteral("x"));
    wm->showPreview(note, true, false);
    // A peek would put another card in the window where text is being typed, so the request is
    // refused as a whole: neither a point nor a card id is kept.
    wm->showHoverPreview(imageCard(QStringLiteral("B")), {1, 1});
    EXPECT_FALSE(wm->previews().hoverFocusPoint());
    EXPECT_FALSE(wm->previews().hoverPreviewCardID());
}

TEST_F(PreviewWindowsTest, PreviewKeysRedoWithCtrlShiftZAndTheIKeyTogglesTheInfo)
{
    wm->showPreview(textCard(QStringLiteral("abc")), false, false);
    PreviewPanelWindow* window = wm->previewWindow();
    // A plain editor is put in place of the panel, so that undo and redo are tested with the
    // window's key handling and a simple text history alone.
    auto* editor = new QPlainTextEdit(QStringLiteral("abc"));
    window->setContent(editor);
    window->activateWindow();
    editor->setFocus();
    // With the caret at the end the typed letter gives "abcd". At the start it would give "dabc"
    // and the comparisons below would fail.
    editor->moveCursor(QTextCursor::End);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->hasFocus(); }));
    QTest::keyClicks(editor, QStringLiteral("d"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("abcd"));
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("abc"));
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("abcd")) << "redo, not a second undo";
    // Undoes once more so that Ctrl+Y has something to redo: "abcd" goes to "abc" and back.
    // Without this step the text would be right even if Ctrl+Y did nothing.
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("abcd"));

    window->setContent(nullptr);
    QTest::keyClick(window, Qt::Key_I, Qt::ShiftModifier);
    EXPECT_TRUE(wm->previews().showPreviewInfo());
    QTest::keyClick(window, Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(wm->previews().showPreviewInfo()) << "Ctrl+I is not the info key";
    int editToggles = 0;
    notifications.addObserver(NotificationNames::toggleEditMode, window, [&](const Notification&) { ++editToggles; });
    QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier | Qt::AltModifier);
    // Three key presses give two toggles, so one of the three combinations is not the edit key.
    // The count alone does not tell which.
    EXPECT_EQ(editToggles, 2);
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(wm->previewWindow()) << "Escape does not close a preview";
}

TEST_F(PreviewWindowsTest, OpenPreviewsShowAndHideTheirInformationWithTheIKeyAndGhostMode)
{
    wm->showPreview(imageCard(QStringLiteral("A")), false, false);
    const CardPtr own = imageCard(QStringLiteral("B"));
    wm->openOrMovePerCardSmartView(own, {300, 300});
    auto* shared = qobject_cast<PreviewPanel*>(wm->previewWindow()->content());
    auto* perCard = qobject_cast<PreviewPanel*>(wm->perCardWindow(own->id())->content());
    ASSERT_TRUE(shared && perCard);
    // isVisibleTo asks whether the overlay would show if its panel did, so the answer does not
    // depend on what the desktop does with the window itself.
    auto shown = [](PreviewPanel* panel) { return panel->infoOverlay()->isVisibleTo(panel); };
    EXPECT_FALSE(shown(shared));

    // The key goes to the shared preview alone, yet both panels have to follow, because the flag
    // belongs to the manager and not to a window.
    QTest::keyClick(wm->previewWindow(), Qt::Key_I);
    ASSERT_TRUE(wm->previews().showPreviewInfo());
    EXPECT_TRUE(shown(shared));
    EXPECT_TRUE(shown(perCard));

    wm->toggleGhostMode();
    ASSERT_FALSE(wm->previews().showPreviewInfo());
    EXPECT_FALSE(shown(shared));
    EXPECT_FALSE(shown(perCard));
}

TEST_F(PreviewWindowsTest, GhostModeMakesOnlyThePreviewClickThroughAndClosingEndsIt)
{
    wm->showPreview(imageCard(QStringLiteral("A")), false, false);
    wm->previews().setShowPreviewInfo(true);
    wm->toggleGhostMode();
    EXPECT_TRUE(wm->isGhostMode());
    EXPECT_FALSE(wm->previews().showPreviewInfo());
    EXPECT_TRUE(wm->previewWindow()->ignoresMouseEvents());
    EXPECT_FALSE(main->ignoresMouseEvents());
    EXPECT_TRUE(wm->showGhostIndicator());
    // The toggles come at 0, 0.5 and 0.5 again. At 1.4 the indicator is still on, though a timer
    // left from the first toggle would have ended at 1.0; at 1.5 it goes, one second after the
    // last toggle.
    scheduler.advance(0.5);
    wm->toggleGhostMode();
    wm->toggleGhostMode();
    scheduler.advance(0.9);
    EXPECT_TRUE(wm->showGhostIndicator()) << "a second after the last toggle";
    scheduler.advance(0.1);
    EXPECT_FALSE(wm->showGhostIndicator());
    // One usage signal for each of the three toggles, in either direction.
    EXPECT_EQ(usageSink->signalsNamed(QStringLiteral("ghost_mode_toggled")).size(), 3u);
    wm->closePreview();
    EXPECT_FALSE(wm->isGhostMode());
}

TEST_F(PreviewWindowsTest, ThePreviewsIconButtonsHideTheMainToolbarAtOnceThePaletteButtonDoesNot)
{
    auto card = imageCard(QStringLiteral("A"));
    wm->showPreview(card, false, false);
    auto* panel = wm->previewWindow()->findChild<PreviewPanel*>();
    ASSERT_NE(panel, nullptr);
    PreviewToolbar* bar = panel->previewToolbar();
    const auto toolbarShown = [this] { return wm->toolbarWindow()->isVisible(); };

    // A hide on its way: the button hides the family now and drops the timer.
    wm->dock().setDockHovered(true);
    ASSERT_TRUE(toolbarShown());
    // Leaving the dock does not hide the toolbar at once but starts a delayed hide, which the
    // button then has to overtake and cancel.
    wm->dock().setDockHovered(false);
    ASSERT_TRUE(wm->panels().hasPendingToolbarHide());
    QTest::mouseClick(bar->button(PreviewToolbar::Item::flipHorizontal), Qt::LeftButton);
    EXPECT_FALSE(toolbarShown());
    EXPECT_FALSE(wm->sidebarControlsWindow()->isVisible());
    EXPECT_FALSE(wm->panels().hasPendingToolbarHide());
    EXPECT_TRUE(card->isFlippedHorizontal()) << "the action still runs";

    // An open side panel with the pointer on it: closed, hover forgotten.
    wm->dock().setDockHovered(true);
    wm->panels().setToolbarHovered(true);
    wm->setSidebarPanelPresented(SidebarPanelKind::Filter);
    wm->setSidebarPanelHovered(true);
    // The dock is left, but the toolbar and the side panel count as hovered, so the toolbar stays.
    // Hiding it by the button therefore has to clear these hovers too, or they would hold it open.
    wm->dock().setDockHovered(false);
    ASSERT_TRUE(toolbarShown());
    QTest::mouseClick(bar->button(PreviewToolbar::Item::pixelPerfect), Qt::LeftButton);
    EXPECT_FALSE(toolbarShown());
    EXPECT_FALSE(wm->panels().activeSidebarPanel());
    EXPECT_FALSE(wm->toolbarIsHovered());
    EXPECT_FALSE(wm->panels().sidebarPanelIsHovered());
    // These windows may not have been made at all, so either absent or hidden will do.
    EXPECT_FALSE(wm->explorerPanelWindow() && wm->explorerPanelWindow()->isVisible());
    EXPECT_FALSE(wm->toolbarBridgeWindow() && wm->toolbarBridgeWindow()->isVisible());
    // Gives any timer left over from the earlier hovers time to fire, so a late one that shows the
    // toolbar again would be noticed.
    scheduler.advance(1);
    EXPECT_FALSE(toolbarShown()) << "nothing brings it back without a new hover";

    // The palette button leaves the toolbar where it is.
    wm->dock().setDockHovered(true);
    ASSERT_TRUE(toolbarShown());
    QTest::mouseClick(bar->button(PreviewToolbar::Item::extractPalette), Qt::LeftButton);
    EXPECT_TRUE(toolbarShown());
    EXPECT_TRUE(wm->dockIsHovered());
}

TEST_F(PreviewWindowsTest, ThePointerOnAPreviewOverTheBandStillHoversTheBandAndKeepsItsToolbar)
{
    // The band has to reach under the preview. It covers 500 of the 770 visible points from the
    // top, while the centred preview runs from about 192 to 578, so they share about 192 to 500
    // and the preview sticks out some 77 below.
    wm->setDockSize(500);
    wm->showPreview(imageCard(QStringLiteral("A")), false, false);
    scheduler.advance(0.1);
    const QRect band = main->geometry();
    const QRect preview = wm->previewWindow()->geometry();
    const QRect shared = band & preview;
    ASSERT_FALSE(shared.isEmpty()) << "the preview stands over the band";
    const auto toolbarShown = [this] { return wm->toolbarWindow()->isVisible(); };

    // On the band beside the preview, then onto the preview within the band.
    pointer.move(QPoint(band.left() + 10, shared.center().y()));
    ASSERT_TRUE(wm->dockIsHovered());
    ASSERT_TRUE(toolbarShown());
    // The preview now lies on top, but the pointer came from the band and is still within its
    // area, so the dock hover has to last and no hide may start.
    pointer.move(shared.center());
    EXPECT_TRUE(wm->dockIsHovered());
    EXPECT_FALSE(wm->panels().hasPendingToolbarHide());
    scheduler.advance(1);
    EXPECT_TRUE(toolbarShown());

    // On the preview below the band: off the band, the toolbar goes after its delay.
    ASSERT_GT(preview.bottom(), band.bottom() + 10);
    pointer.move(QPoint(preview.left() + 10, band.bottom() + 10));
    EXPECT_FALSE(wm->dockIsHovered());
    scheduler.advance(0.3);
    EXPECT_FALSE(toolbarShown());

    // Moving about inside the preview, back over the band's part of it: the
    // toolbar does not come up in the middle of the preview.
    pointer.move(shared.center());
    // The same point as earlier gives the opposite answer, because the way there counts: this time
    // the pointer came from the preview outside the band and not from the band itself.
    EXPECT_FALSE(wm->dockIsHovered());
    scheduler.advance(1);
    EXPECT_FALSE(toolbarShown());
    // Onto the band itself, it does.
    pointer.move(QPoint(band.left() + 10, shared.center().y()));
    EXPECT_TRUE(wm->dockIsHovered());
    EXPECT_TRUE(toolbarShown());

    // On the toolbar, off the band, then slipping off it onto the preview
    // within the band: the toolbar stays.
    pointer.move(QPoint(preview.left() + 10, band.bottom() + 10));
    // Hovering the toolbar is set by hand, as the pointer fake just reports positions. It makes
    // the toolbar the last place before the preview, which counts as coming from the band and
    // keeps the toolbar up.
    wm->panels().setToolbarHovered(true);
    EXPECT_FALSE(wm->dockIsHovered());
    wm->panels().setToolbarHovered(false);
    pointer.move(shared.center());
    EXPECT_TRUE(wm->dockIsHovered());
    scheduler.advance(1);
    EXPECT_TRUE(toolbarShown());
}

TEST_F(PreviewWindowsTest, CanvasModeReplacesTheSidebarAndLeavingTrimsAndRelaysTheDock)
{
    int trims = 0;
    // Counts calls of the trim callback. One is expected after going in and out once, so entering
    // canvas mode must not trigger it.
    wm->setCanvasExitTrim([&] { ++trims; });
    wm->setCanvasContentFactory([] { return new QLabel(QStringLiteral("canvas")); });
    wm->toggleCanvasMode();
    ASSERT_TRUE(wm->canvasWindow());
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(wm->frameOf(wm->canvasWindow()), QRectF(0, 0, 1280, 770)) << "the screen but the panel's edge";
    wm->toggleGhostMode();
    EXPECT_TRUE(wm->canvasWindow()->ignoresMouseEvents());
    wm->toggleGhostMode();
    wm->toggleCanvasMode();
    EXPECT_FALSE(wm->canvasWindow());
    EXPECT_EQ(trims, 1);
    EXPECT_TRUE(main->isVisible());
    // The band is docked at the top: with y counted upwards its lower edge lies at 770 - 200 =
    // 570.
    EXPECT_EQ(wm->frameOf(main.get()), QRectF(0, 570, 1280, 200));
}

TEST_F(PreviewWindowsTest, ACompositorComingOrGoingMovesTheCanvasIntoANewWindowAndCutsSeeThroughPreviews)
{
    // A window's visual is fixed when it is made: only a new window can be
    // seen through once a compositor runs, or be opaque once it has quit.
    windowSystem.compositor = true;
    const CardPtr card = imageCard(QStringLiteral("Seen"));
    wm->openOrMovePerCardSmartView(card, {640, 400});
    PreviewPanelWindow* perCard = wm->perCardWindow(card->id());
    ASSERT_TRUE(perCard && perCard->isSeeThrough());
    // The factory hands out this one label each time, so the address can be followed from window
    // to window below.
    auto* canvas = new QLabel(QStringLiteral("canvas"));
    wm->setCanvasContentFactory([canvas] { return canvas; });
    wm->toggleCanvasMode();
    wm->toggleGhostMode();
    // A guarded pointer shows later that the first canvas window was really deleted and not merely
    // hidden.
    QPointer<FloatingWindow> first = wm->canvasWindow();
    ASSERT_TRUE(first);
    const QRectF frame = wm->frameOf(first);

    for (const bool compositor : {false, true}) {
        SCOPED_TRACE(compositor ? "a compositor comes" : "the compositor quits");
        // Still readable after the change, because the old window is hidden at first and deleted
        // only when deferred deletes are sent after the loop. That also keeps its address from
        // being reused, so before and after cannot be equal by chance.
        FloatingWindow* before = wm->canvasWindow();
        windowSystem.compositor = compositor;
        wm->compositorDidChange();
        FloatingWindow* after = wm->canvasWindow();
        ASSERT_TRUE(after);
        EXPECT_NE(after, before);
        EXPECT_EQ(after->content(), canvas) << "the same canvas, moved";
        EXPECT_TRUE(after->isVisible());
        EXPECT_FALSE(before->isVisible());
        EXPECT_EQ(wm->frameOf(after), frame);
        EXPECT_TRUE(after->ignoresMouseEvents()) << "still in ghost mode";
        // Its activation would read as the person turning to the application.
        EXPECT_TRUE(after->testAttribute(Qt::WA_ShowWithoutActivating)) << "in ghost mode it takes no keys";
        EXPECT_TRUE(wm->isCanvasMode());
        // Checked in both rounds: when the compositor comes back, the canvas gets a new window but
        // the card's own window stays opaque, since it is not made again.
        EXPECT_FALSE(perCard->isSeeThrough()) << "cut once no compositor blends it, and left so";
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first) << "the old windows go";
    EXPECT_EQ(wm->canvasWindow()->content(), canvas);

    // Outside canvas mode nothing is made.
    wm->toggleCanvasMode();
    wm->compositorDidChange();
    EXPECT_FALSE(wm->canvasWindow());
}

TEST_F(PreviewWindowsTest, CanvasModeWithoutAnyScreenStaysInTheSidebar)
{
    // Without a screen there is no frame to give the canvas, so the switch is refused before the
    // main window is hidden.
    screens.list.clear();
    wm->toggleCanvasMode();
    EXPECT_FALSE(wm->isCanvasMode());
    EXPECT_TRUE(main->isVisible());
}

TEST_F(PreviewWindowsTest, ACardDroppedTwiceMovesItsWindowAndACollapsedOneKeepsItsFullFrame)
{
    const CardPtr a = imageCard(QStringLiteral("A"));
    wm->openOrMovePerCardSmartView(a, {640, 400});
    PreviewPanelWindow* window = wm->perCardWindow(a->id());
    ASSERT_TRUE(window);
    // 480 by 360 centred on (640, 400): 640 - 240 = 400 and 400 - 180 = 220.
    EXPECT_EQ(window->geometry(), QRect(400, 220, 480, 360));
    EXPECT_TRUE(wm->previews().perCardWindowIDs().contains(a->id()));
    EXPECT_EQ(wm->previews().perCardID(window), a->id());
    // No shared preview has been opened here, so this asks about a null window. Neither that nor
    // the main window may be taken for a card's own.
    EXPECT_FALSE(wm->previews().perCardID(wm->previewWindow()));
    EXPECT_FALSE(wm->previews().perCardID(main.get()));

    wm->openOrMovePerCardSmartView(a, {1270, 400});
    EXPECT_EQ(wm->perCardWindow(a->id()), window) << "moved, not a second window";
    // 1270 - 240 = 1030, so the right edge lies at 1510, beyond the 1280 of the screen. Moving an
    // existing window follows the point without holding it back.
    EXPECT_EQ(window->geometry(), QRect(1030, 220, 480, 360)) << "centred on the new point";
    wm->closePerCardSmartView(a->id());
    wm->openOrMovePerCardSmartView(a, {1270, 400});
    window = wm->perCardWindow(a->id());
    // The same point for a new window: 1030 is pulled back to 1280 - 480 = 800, so that it fits.
    EXPECT_EQ(window->geometry(), QRect(800, 220, 480, 360)) << "a new window is kept inside the visible frame";

    // A double-click on the window: the panel collapses it to a tile.
    auto* panel = window->findChild<PreviewPanel*>();
    ASSERT_TRUE(panel);
    // With no duration the collapse takes effect within the call, so the size can be checked right
    // after it.
    panel->setFrameAnimationDuration(0);
    panel->toggleCollapse();
    ASSERT_TRUE(panel->isCollapsed());
    EXPECT_LT(window->width(), 200) << "a small tile";
    // Moving the tile must not overwrite the remembered frame with the tile's size or place.
    // Otherwise the card would open as a tile next time.
    window->move(900, 300);
    EXPECT_EQ(vm->perCardWindowFrames().value(a->id()), QRectF(800, 220, 480, 360));
    wm->closePerCardSmartView(a->id());
    EXPECT_FALSE(wm->perCardWindow(a->id()));
    EXPECT_EQ(vm->perCardWindowFrames().value(a->id()), QRectF(800, 220, 480, 360));
    wm->openOrMovePerCardSmartView(a, {300, 300});
    EXPECT_EQ(wm->perCardWindow(a->id())->size(), QSize(480, 360));
}

TEST_F(PreviewWindowsTest, WithoutACompositorPreviewWindowsAreOpaqueAndCutToTheRoundedPanel)
{
    for (const bool compositor : {false, true}) {
        SCOPED_TRACE(compositor ? "compositor" : "no compositor");
        windowSystem.compositor = compositor;
        const CardPtr card = imageCard(compositor ? QStringLiteral("Seen") : QStringLiteral("Cut"));
        wm->openOrMovePerCardSmartView(card, {640, 400});
        PreviewPanelWindow* perCard = wm->perCardWindow(card->id());
        ASSERT_TRUE(perCard);
        // Closed first so that showPreview has to make a new window under the compositor state of
        // this round. A kept window would still have the look of the round before.
        wm->closePreview();
        wm->showPreview(card, false, false);
        PreviewPanelWindow* shared = wm->previewWindow();
        ASSERT_TRUE(shared);
        for (PreviewPanelWindow* window : {shared, perCard}) {
            EXPECT_EQ(window->isSeeThrough(), compositor);
            EXPECT_EQ(window->testAttribute(Qt::WA_TranslucentBackground), compositor);
            const QImage shot = window->grab().toImage();
            const QPoint centre = window->rect().center();
            if (compositor) {
                EXPECT_TRUE(window->mask().isEmpty()) << "the rounded corners are seen through";
                EXPECT_EQ(qAlpha(shot.pixel(0, 0)), 0);
                continue;
            }
            // Transparent pixels would show black: the corners are cut off
            // and what remains is fully drawn, dark.
            EXPECT_FALSE(window->mask().contains(QPoint(0, 0)));
            EXPECT_FALSE(window->mask().contains(QPoint(window->width() - 1, window->height() - 1)));
            EXPECT_TRUE(window->mask().contains(centre));
            // The middle of the top edge has to stay in the mask: the corners alone are cut, not a
            // border all round.
            EXPECT_TRUE(window->mask().contains(QPoint(window->width() / 2, 0)));
            // The grabbed image has device pixels, so the window's centre is scaled by the pixel
            // ratio before it is looked up.
            const QColor middle = shot.pixelColor(centre * shot.devicePixelRatio());
            EXPECT_EQ(middle.alpha(), 255);
            EXPECT_LT(middle.lightness(), 60);
            window->resize(300, 200);
            // In a window of 300 by 200 the last pixel is (299, 199) and the centre (149, 99). A
            // mask kept from the old, larger size would still contain the corner.
            EXPECT_TRUE(window->mask().contains(QPoint(299 / 2, 199 / 2)));
            EXPECT_FALSE(window->mask().contains(QPoint(299, 199))) << "the shape follows a resize";
        }
        wm->closePerCardSmartView(card->id());
        wm->closePreview();
    }
}

TEST_F(PreviewWindowsTest, APresentationHidesTheWindowsAndBringsBackOnlyThoseStillThere)
{
    const CardPtr a = imageCard(QStringLiteral("A"));
    const CardPtr b = imageCard(QStringLiteral("B"));
    const CardPtr note = textCard(QStringLiteral("t"));
    wm->showPreview(a, false, false);
    wm->openOrMovePerCardSmartView(b, {300, 300});
    // The list mixes in a text card and an id that belongs to no card, and even starts at the text
    // card. These have to be passed over without stopping the two images from being presented.
    wm->presentPresentation({note->id(), b->id(), QUuid::createUuid(), a->id()}, note->id());
    ASSERT_TRUE(wm->canvas().presentationWindow());
    EXPECT_TRUE(wm->canvas().suppressPresentationUIVisibility());
    EXPECT_FALSE(main->isVisible());
    EXPECT_FALSE(wm->perCardWindow(b->id())->isVisible());
    // Closed while the presentation has it hidden, so it is still on the list of windows to bring
    // back when that ends.
    wm->closePerCardSmartView(b->id());
    QTest::keyClick(wm->canvas().presentationWindow(), Qt::Key_Escape);
    EXPECT_FALSE(wm->canvas().presentationWindow());
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(wm->previewWindow()->isVisible());
    EXPECT_FALSE(wm->perCardWindow(b->id())) << "a closed window does not come back";
    wm->presentPresentation({note->id()}, std::nullopt);
    EXPECT_FALSE(wm->canvas().presentationWindow()) << "no image card: nothing";
}

TEST_F(PreviewWindowsTest, MoveToFolderBlocksOtherWindowsAndUnblockingKeepsTheirOwnWish)
{
    wm->showPreview(imageCard(QStringLiteral("A")), false, false);
    FolderMoveRequest request({QUuid::createUuid()});
    vm->setFolderMoveRequest(request);
    wm->presentFolderMovePanel(request);
    ASSERT_TRUE(wm->folderMovePanel());
    EXPECT_EQ(wm->folderMovePanel()->size(), QSize(380, 430));
    // isClickThrough tells what a window does in effect, whether from the block or from its own
    // wish. The two are kept apart, so lifting the block can give each window its own setting
    // back.
    EXPECT_TRUE(main->isClickThrough());
    EXPECT_TRUE(wm->previewWindow()->isClickThrough());
    EXPECT_FALSE(wm->folderMovePanel()->isClickThrough());

    // A ghost toggle meanwhile is the preview's own wish and survives.
    wm->toggleGhostMode();
    const CardPtr b = imageCard(QStringLiteral("B"));
    wm->openOrMovePerCardSmartView(b, {300, 300});
    EXPECT_TRUE(wm->perCardWindow(b->id())->isClickThrough()) << "a window shown later is blocked too";
    QTest::keyClick(wm->folderMovePanel(), Qt::Key_Escape);
    EXPECT_FALSE(wm->folderMovePanel());
    EXPECT_FALSE(vm->folderMoveRequest()) << "Escape clears the request";
    EXPECT_FALSE(main->isClickThrough());
    EXPECT_TRUE(wm->previewWindow()->isClickThrough()) << "still a ghost";
    EXPECT_FALSE(wm->perCardWindow(b->id())->isClickThrough());
}

// The panel's shape follows the compositor of the moment a request shows it, not the one it was made under.
TEST_F(PreviewWindowsTest, TheMoveToFolderPanelIsCutWheneverNoCompositorBlendsIt)
{
    // The card inside the shadow margin: 12 off each side of 380 by 430 leaves 356 by 406 at (12,
    // 12).
    const QRect card = QRect(0, 0, 380, 430).marginsRemoved(QMargins(12, 12, 12, 12));
    struct Step {
        bool compositor;
        bool cut;
    };
    // Made see-through; the compositor goes; it comes back to a panel made opaque meanwhile.
    for (const Step step : {Step{true, false}, Step{false, true}, Step{true, true}}) {
        SCOPED_TRACE(step.compositor ? "compositor" : "no compositor");
        windowSystem.compositor = step.compositor;
        FolderMoveRequest request({QUuid::createUuid()});
        vm->setFolderMoveRequest(request);
        wm->presentFolderMovePanel(request);
        QWidget* panel = wm->folderMovePanel();
        ASSERT_TRUE(panel);
        // An empty mask means that the window is not cut. In the last step the compositor is back,
        // but the panel made opaque in the step before is used again, so it has to stay cut.
        EXPECT_EQ(!panel->mask().isEmpty(), step.cut);
        if (step.cut) {
            EXPECT_EQ(panel->mask().boundingRect(), card);
            EXPECT_FALSE(panel->testAttribute(Qt::WA_TranslucentBackground)) << "nothing left to show black";
        }
    }
}

TEST_F(PreviewWindowsTest, TheProgressPanelStaysWhileAnyOperationRunsAndTakesNoFocus)
{
    // Two shows count as two operations, so it takes two hides before the panel depends on the
    // board alone.
    wm->showSaveProgress();
    wm->showSaveProgress();
    QWidget* panel = wm->sheets().saveProgressWindow();
    ASSERT_TRUE(qobject_cast<SaveProgressPanel*>(panel)) << "the chrome's panel, not a placeholder";
    EXPECT_EQ(wm->sheets().saveProgressPresenter().runningOperations(), 2);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    const QRect screen = SaveProgressPresenter::targetScreen(main.get())->geometry();
    EXPECT_EQ(panel->geometry().center().x(), screen.center().x());

    // The import ends while the save is still on, so the board stays busy without a gap. The panel
    // then has two reasons to stay, the counted shows and the running save, and goes when both
    // have ended.
    vm->setIsImportingFiles(true);
    vm->setIsSaving(true);
    vm->setIsImportingFiles(false);
    wm->hideSaveProgress();
    EXPECT_EQ(wm->sheets().saveProgressWindow(), panel) << "the other show still counts";
    wm->hideSaveProgress();
    EXPECT_EQ(wm->sheets().saveProgressWindow(), panel) << "the save still runs";
    vm->setIsSaving(false);
    EXPECT_FALSE(wm->sheets().saveProgressWindow()) << "dropped when the board goes idle";
    // One hide more than there were shows: the count has to stop at 0. At -1 the next show would
    // bring it just to 0 and the panel would not appear.
    wm->hideSaveProgress();
    EXPECT_EQ(wm->sheets().saveProgressPresenter().runningOperations(), 0);
}

TEST_F(PreviewWindowsTest, OverlappingImportsKeepTheProgressPanelUntilTheLastEnds)
{
    // The board tells its window manager service; here the manager is told alongside.
    vm->beginFileImportProgress(3);
    wm->showSaveProgress();
    vm->beginFileImportProgress(1);
    wm->showSaveProgress();
    ASSERT_TRUE(wm->sheets().saveProgressWindow());
    // Ends one of two imports. The board has to count them and not keep a plain flag, or
    // isImportingFiles would turn false here while the other still runs.
    vm->endFileImportProgress();
    wm->hideSaveProgress();
    EXPECT_TRUE(vm->isImportingFiles());
    EXPECT_TRUE(wm->sheets().saveProgressWindow()) << "the first import still runs";
    vm->endFileImportProgress();
    wm->hideSaveProgress();
    EXPECT_FALSE(wm->sheets().saveProgressWindow());
}

TEST_F(PreviewWindowsTest, ReleasingThePeekKeysAnywhereEndsThePeekAndTheWheelWithThemZoomsIt)
{
    const CardPtr a = imageCard(QStringLiteral("A"));
    // The keys are reported as held before the peek starts, because the manager ends a peek once
    // it hears that they are not.
    pointer.state.modifiers = GestureKeys::hoverPeek;
    wm->showHoverPreview(a, {5, 5});
    ASSERT_TRUE(wm->previews().hoverFocusPoint());
    wm->setHoverZoomLevel(10);
    // The turn is in the x part of the angle, as when a held modifier swaps the wheel's axes. One
    // notch is 120 units, so -120 takes the zoom from 10 to 9.
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(-120, 0), Qt::NoButton,
                      GestureKeys::hoverPeek, Qt::NoScrollPhase, false);
    QApplication::sendEvent(wm->previewWindow(), &wheel);
    EXPECT_NEAR(wm->hoverZoomLevel(), 9, 1e-9) << "a swapped axis counts too; one notch is a whole step";
    // A fine wheel's part notch, then a long turn that stops at the bounds.
    for (const auto& [angle, expected] : {std::pair{30, 9.25}, std::pair{120 * 30, 20.0}, std::pair{-120 * 30, 2.0}}) {
        // 30 units are a quarter notch and give 9 + 0.25 = 9.25. Then 30 notches up would pass 39
        // but stop at 20, and 30 notches down stop at 2.
        QWheelEvent turn(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, angle), Qt::NoButton,
                         GestureKeys::hoverPeek, Qt::NoScrollPhase, false);
        QApplication::sendEvent(wm->previewWindow(), &turn);
        EXPECT_NEAR(wm->hoverZoomLevel(), expected, 1e-9) << angle;
    }
    pointer.move({300, 300}); // Alt pressed meanwhile: still a peek
    pointer.state.modifiers = GestureKeys::hoverPeek | Qt::AltModifier;
    pointer.notify();
    scheduler.runPending();
    EXPECT_TRUE(wm->previews().hoverFocusPoint());
    // Part of the combination is not enough: with Shift alone held the peek ends, while an extra
    // key such as Alt did not end it above.
    pointer.state.modifiers = Qt::ShiftModifier; // Ctrl let go, Shift still held
    pointer.notify();
    scheduler.runPending();
    EXPECT_FALSE(wm->previews().hoverFocusPoint());
    EXPECT_FALSE(wm->isPreviewVisible()) << "no card was shown before the peek";
}

TEST_F(PreviewWindowsTest, AVideoPeekDropsTheCachedFrameOnceAndPausesPlayersOnEveryMove)
{
    const CardPtr video = storeCard(makeCard(QStringLiteral("Clip"), CardType::video));
    vm->reloadBoard();
    int resets = 0;
    int pauses = 0;
    wm->setPeekVideoReset([&](const QUuid& id) {
        EXPECT_EQ(id, video->id());
        ++resets;
    });
    notifications.addObserver(NotificationNames::pauseVideoPlayback, nullptr, [&](const Notification&) { ++pauses; });
    // Three calls for the same card at different points stand for the pointer moving. The cached
    // frame is dropped at the first alone, while players are paused at each, which gives 1 and 3.
    wm->showHoverPreview(video, {1, 1});
    wm->showHoverPreview(video, {2, 2});
    wm->showHoverPreview(video, {3, 3});
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(pauses, 3);
}

TEST_F(PreviewWindowsTest, TheActiveTextViewIsOnlyGivenWhileTextInputIsActiveAndForItsWindow)
{
    wm->showPreview(imageCard(QStringLiteral("A")), false, false);
    PreviewPanelWindow* window = wm->previewWindow();
    auto* editor = new QPlainTextEdit(QStringLiteral("x"));
    window->setContent(editor);
    wm->previews().setActivePreviewTextView(editor);
    // The editor is remembered but held back until text input is reported as active, so callers do
    // not act on an editor that lacks the keyboard.
    EXPECT_FALSE(wm->previews().activePreviewTextView()) << "text input is not active";
    wm->previews().setPreviewTextInputActive(true);
    EXPECT_EQ(wm->previews().activePreviewTextView(), editor);
    EXPECT_EQ(wm->previews().activePreviewTextView(window), editor);
    EXPECT_FALSE(wm->previews().activePreviewTextView(main.get()));
}

TEST_F(PreviewWindowsTest, PreviewsShowThePreviewPanelAndItsHostClosesThroughTheManager)
{
    const CardPtr a = imageCard(QStringLiteral("A"));
    wm->showPreview(a, false, false);
    auto* panel = qobject_cast<PreviewPanel*>(wm->previewWindow()->content());
    ASSERT_TRUE(panel) << "the preview views' panel, not a placeholder";
    EXPECT_EQ(panel->card()->id(), a->id());
    auto* host = panel->findChild<WindowPreviewHost*>();
    ASSERT_TRUE(host);
    EXPECT_FALSE(host->isPerCard());

    // One information flag for every window.
    host->setShowsPreviewInfo(true);
    EXPECT_TRUE(wm->previews().showPreviewInfo());

    // A text editor with the keyboard stops the hover peek.
    host->setPreviewTextInputActive(true);
    EXPECT_TRUE(wm->isPreviewTextInputActive());
    wm->showHoverPreview(imageCard(QStringLiteral("B")), {10, 10});
    EXPECT_FALSE(wm->previews().hoverPreviewCardID());
    host->setPreviewTextInputActive(false);
    EXPECT_FALSE(wm->isPreviewTextInputActive());

    // Closing is never inside the panel's own call.
    host->closePreview();
    EXPECT_TRUE(wm->isPreviewVisible());
    // The close was handed to the scheduler. Done at once, it would delete the panel while one of
    // its own calls is still running.
    scheduler.advance(0.01);
    EXPECT_FALSE(wm->isPreviewVisible());

    const CardPtr b = imageCard(QStringLiteral("C"));
    wm->openOrMovePerCardSmartView(b, {300, 300});
    auto* own = qobject_cast<PreviewPanel*>(wm->perCardWindow(b->id())->content());
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->findChild<WindowPreviewHost*>()->isPerCard());
}

TEST_F(PreviewWindowsTest, APresentationShowsThePresentationPanelAndArrowsStepThroughItsCards)
{
    const CardPtr a = imageCard(QStringLiteral("A"));
    const CardPtr b = imageCard(QStringLiteral("B"));
    wm->presentPresentation({a->id(), b->id()}, a->id());
    ASSERT_TRUE(wm->canvas().presentationWindow());
    auto* panel = qobject_cast<PresentationPanel*>(wm->canvas().presentationWindow()->content());
    ASSERT_TRUE(panel);
    auto* state = wm->canvas().presentationWindow()->findChild<PresentationPanelState*>();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->currentCardID(), a->id());
    QTest::keyClick(wm->canvas().presentationWindow(), Qt::Key_Right);
    EXPECT_EQ(state->currentCardID(), b->id());
    // The badge counts from 1, so the second of two cards reads "2 / 2".
    EXPECT_EQ(panel->counterBadge()->text(), QStringLiteral("2 / 2"));
    QTest::keyClick(wm->canvas().presentationWindow(), Qt::Key_Left);
    EXPECT_EQ(state->currentCardID(), a->id());
    QTest::keyClick(wm->canvas().presentationWindow(), Qt::Key_Escape);
    EXPECT_FALSE(wm->canvas().presentationWindow());
}

namespace {

// The shared preview typed "AAA" over "base" while the card's own window
// saved "BBB": the text the shared preview began from is no longer the card's.
void typeInBothAndSaveTheOwnWindow(WindowManager& wm, const std::shared_ptr<QorCard>& note)
{
    // The shared preview is opened before the other window saves, so the text it began from is
    // "base". This order makes the clash: a preview opened after the save would begin from "BBB"
    // and have nothing to ask.
    wm.showPreview(note, true, false);
    wm.openOrMovePerCardSmartView(note, {640, 400});
    auto* own = wm.perCardWindow(note->id())->findChild<PreviewPanel*>();
    ASSERT_NE(own, nullptr);
    own->toggleEditMode();
    wm.sharedPreviewState().setEditingText(QStringLiteral("AAA"));
    wm.sharedPreviewState().setHasUnsavedEdits(true);
    wm.previews().perCardPreviewState(note->id())->setEditingText(QStringLiteral("BBB"));
    wm.previews().perCardPreviewState(note->id())->setHasUnsavedEdits(true);
    // The second toggle leaves edit mode, which saves. The card still had the text this window
    // began from, so there is no clash yet.
    own->toggleEditMode();
    ASSERT_EQ(note->stringContent(), QStringLiteral("BBB")) << "the first save asks nothing";
}

} // namespace

TEST_F(PreviewWindowsTest, SavingOverATextSavedInAnotherWindowAsksFirst)
{
    struct Case {
        const char* name;
        bool byCheckButton; // else Save on "Save Changes?" as the preview closes
        int answer;
        QString stored;
        bool stillEditing;
    };
    const Case cases[] = {
        {"Replace, check button", true, 0, QStringLiteral("AAA"), false},
        {"Keep Other Text, check button", true, 1, QStringLiteral("BBB"), false},
        {"Cancel, check button", true, 2, QStringLiteral("BBB"), true},
        {"Replace, closing", false, 0, QStringLiteral("AAA"), false},
        {"Keep Other Text, closing", false, 1, QStringLiteral("BBB"), false},
        {"Cancel, closing", false, 2, QStringLiteral("BBB"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CardPtr note = textCard(QStringLiteral("base"));
        typeInBothAndSaveTheOwnWindow(*wm, note);
        // The number of cards is kept to show that no extra card is made when the question is
        // answered.
        const size_t cards = vm->allCardsCache().size();
        const size_t asked = alerts.shown().size();
        if (c.byCheckButton) {
            alerts.enqueueButton(c.answer);
            wm->previewWindow()->findChild<PreviewPanel*>()->toggleEditMode();
        } else {
            // Closing asks twice: first whether to save, answered with Save, and then about the
            // clash. The answers are taken in the order they were queued.
            alerts.enqueueButton(0);
            alerts.enqueueButton(c.answer);
            wm->closePreview();
        }
        ASSERT_EQ(alerts.shown().size(), asked + (c.byCheckButton ? 1 : 2));
        const AlertDescription& question = alerts.shown().back().alert;
        EXPECT_EQ(question.messageText, QStringLiteral("Replace Text Changed in Another Window?"));
        EXPECT_EQ(question.buttons, (QStringList{QStringLiteral("Replace"), QStringLiteral("Keep Other Text"),
                                                 QStringLiteral("Cancel")}));
        EXPECT_EQ(note->stringContent(), c.stored);
        // The text is checked both on the live card and in the file, so an answer that changed one
        // without the other would show.
        EXPECT_EQ(storedText(note->id()), c.stored);
        EXPECT_EQ(vm->allCardsCache().size(), cards) << "no copy when someone answered";
        EXPECT_EQ(state().hasUnsavedEdits(), c.stillEditing);
        if (c.stillEditing) {
            EXPECT_EQ(state().editingText(), QStringLiteral("AAA")) << "Cancel keeps what was typed";
            EXPECT_TRUE(wm->previewWindow());
        }
        wm->closePerCardSmartView(note->id());
        wm->discardPreview();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(PreviewWindowsTest, WithNobodyToAskTheTextSavedElsewhereStaysAndTheTypedOneBecomesACard)
{
    struct Case {
        const char* name;
        bool sharedSavedLast; // else the card's own window saved last
    };
    for (const Case& c : {Case{"quitting on a signal", false}, Case{"closing the card's own window", true}}) {
        SCOPED_TRACE(c.name);
        // The note goes into a folder so that the copy's folder can be compared with a real one.
        // Outside a folder the check would pass even if the copy ignored it.
        const auto folder = vm->createFolder(std::nullopt);
        ASSERT_TRUE(folder);
        const CardPtr note = textCard(QStringLiteral("base"));
        note->setFolderID(folder->numericID());
        const QString typed = QStringLiteral("AAA");
        const QString saved = QStringLiteral("BBB");
        if (!c.sharedSavedLast) {
            typeInBothAndSaveTheOwnWindow(*wm, note);
            // False means that nobody can answer, so the question about the clash cannot be put
            // and both texts have to be kept.
            EXPECT_TRUE(wm->settleUnsavedEdits(false));
        } else {
            // The other way round: the shared preview saves, the own window is closed with its text.
            wm->showPreview(note, true, false);
            wm->openOrMovePerCardSmartView(note, {640, 400});
            wm->perCardWindow(note->id())->findChild<PreviewPanel*>()->toggleEditMode();
            wm->previews().perCardPreviewState(note->id())->setEditingText(QStringLiteral("AAA"));
            wm->previews().perCardPreviewState(note->id())->setHasUnsavedEdits(true);
            state().setEditingText(QStringLiteral("BBB"));
            state().setHasUnsavedEdits(true);
            wm->previewWindow()->findChild<PreviewPanel*>()->toggleEditMode();
            ASSERT_EQ(note->stringContent(), saved);
            // The card's own window began from "base", but the card now holds "BBB". Closing it
            // asks nothing, so its "AAA" has to end up in a card of its own.
            wm->closePerCardSmartView(note->id());
        }
        EXPECT_TRUE(alerts.shown().empty());
        EXPECT_EQ(storedText(note->id()), saved) << "the other window's save is never replaced";
        // Read back from the store file: saved at once.
        auto reopened = ModelContainer::open(path(QStringLiteral("Quorvane.store")));
        ASSERT_TRUE(reopened.ok());
        auto stored = reopened.value()->mainContext()->fetch<QorCard>();
        ASSERT_TRUE(stored.ok());
        CardPtr copy;
        for (const CardPtr& card : stored.value()) {
            // Finds the copy by its text, as its id is not known beforehand. The note itself is
            // left out, so a note wrongly overwritten with "AAA" cannot pass for the copy.
            if (card->id() != note->id() && card->stringContent() == typed)
                copy = card;
        }
        ASSERT_TRUE(copy) << "what was typed is kept";
        EXPECT_EQ(copy->type(), CardType::text);
        EXPECT_EQ(copy->folderID(), note->folderID());
        EXPECT_EQ(copy->name(), note->resolvedName() + QStringLiteral(" (unsaved copy)"));
        wm->closePerCardSmartView(note->id());
        wm->discardPreview();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The copy came from the second container, so the board's own object is looked up by id
        // and removed. Left there, it would let the next round find the old copy and pass without
        // making a new one.
        if (CardPtr live = vm->currentCard(copy->id()))
            vm->permanentlyRemoveCards({live});
    }
}

TEST_F(PreviewWindowsTest, CancelOnSwitchingCardsLeavesTheSelectionOnTheShownCard)
{
    const CardPtr note = textCard(QStringLiteral("one"));
    const CardPtr other = imageCard(QStringLiteral("Other"));
    vm->setSelectedCardID(note->id());
    wm->showPreview(note, true, false);
    state().setEditingText(QStringLiteral("one, edited"));
    state().setHasUnsavedEdits(true);
    // The grid selects the card clicked, then asks to show it.
    vm->setSelectedCardID(other->id());
    alerts.enqueueButton(2);
    wm->showPreview(other, false, true);
    EXPECT_EQ(wm->currentPreviewCardID(), note->id());
    // The selection had already moved to the other card before the question came, so Cancel has to
    // move it back. Otherwise the board would mark one card while the preview shows another.
    EXPECT_EQ(vm->selectedCardID(), note->id());
}

TEST_F(PreviewWindowsTest, CtrlEWithTheCaretInATextCardsTextSwitchesEditingBothWays)
{
    struct SilentWindowsColorizer final : public CodeColorizer {
        void colorize(const QString&, const QString&, bool, Done) override {}
    } colorizer;
    CardPreviewContentServices services;
    services.viewModel = vm.get();
    services.notifications = &notifications;
    services.scheduler = &scheduler;
    services.colorizer = &colorizer;
    services.videoRegistry = &VideoPlaybackRegistry::shared();
    CardPreviewContentProvider provider(services);
    wm->setPreviewContentProvider(&provider);

    const CardPtr note = textCard(QStringLiteral("read"));
    wm->showPreview(note, false, false);
    auto* panel = wm->previewWindow()->findChild<PreviewPanel*>();
    ASSERT_NE(panel, nullptr);
    // Looks up the content and its editor on each call, because switching the mode may replace
    // them and a pointer kept from before could be stale.
    const auto shownText = [panel]() -> CodeEditor* {
        auto* text = dynamic_cast<PreviewTextContent*>(panel->providedContent());
        return text ? text->editor() : nullptr;
    };
    wm->previewWindow()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wm->previewWindow()));
    for (const bool editing : {true, false}) {
        SCOPED_TRACE(editing ? "entering" : "leaving");
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownText() != nullptr; }, 20000));
        CodeEditor* text = shownText();
        text->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([text] { return text->hasFocus(); }, 5000));
        // Sent to the widget that really has the focus, as a key press would be, so the test fails
        // if the editor swallows Ctrl+E instead of letting it switch the mode.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::ControlModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return state().isEditable() == editing; }, 5000));
    }
    // Both are needed before the local provider goes out of scope: the preview still shows its
    // content, and the manager would keep the pointer.
    wm->discardPreview();
    wm->setPreviewContentProvider(nullptr);
}
