/*
 * Checks what the preview panel shows for each kind of card: text and Markdown, pictures,
 * animations, video and palettes, with editing, fading, ghost mode and hover peeks. openPanel puts
 * a card into a PreviewPanel with a scripted host, a shared preview state and a provider that
 * makes the content. Tests act through the panel, the state or the host's fields and then read the
 * widgets back. Host changes reach the panel only when notify is called, and timed effects move
 * only when the scheduler is advanced, while text, pictures and video frames become ready
 * asynchronously.
 */
#include "media/animated/GifEngine.h"
#include "media/store/ManagedMediaStore.h"
#include "platform/notifications/NotificationNames.h"
#include "viewmodels/model/ViewModelFixture.h"
#include "views/chrome/ChromeTooltip.h"
#include "views/editor/CodeEditor.h"
#include "views/markdown/MarkdownPreviewView.h"
#include "viewmodels/export/SaveFileChooser.h"
#include "views/players/PlayerFixtures.h"
#include "views/players/VideoCardPlayer.h"
#include "views/players/VideoSurface.h"
#include "views/preview/CardPreviewContent.h"
#include "views/preview/PreviewImageView.h"
#include "views/preview/PreviewIndicators.h"
#include "views/preview/PreviewPanel.h"
#include "views/preview/PreviewToolbar.h"
#include "views/preview/ZoomPanView.h"
#include "viewmodels/PerWindowPreviewState.h"
#include "media/video/VideoPlaybackRegistry.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

using namespace quorvane;

namespace {

// Custom schemes must be known before the application object exists.
const bool g_previewMarkdownScheme = [] {
    // Runs as part of static initialization, which comes before main and so before the application
    // object.
    MarkdownPreviewView::registerUrlScheme();
    return true;
}();

// A host whose answers are plain fields. A test sets the fields it needs and then calls notify, as
// the panel does not watch the fields themselves.
class ContentTestHost final : public PreviewPanelHost {
public:
    void closePreview() override {}
    bool isPerCard() const override { return perCard; }
    bool showsPreviewInfo() const override { return false; }
    void setShowsPreviewInfo(bool) override {}
    void setPreviewTextInputActive(bool active) override { textInputActive = active; }
    bool isPreviewTextInputActive() const override { return textInputActive; }
    bool isGhostMode() const override { return ghost; }
    bool showsGhostIndicator() const override { return ghostIndicator; }
    void toggleGhostMode() override { ++ghostToggles; }
    std::optional<QPointF> hoverFocusPoint() const override { return hoverPoint; }
    std::optional<QUuid> hoverPreviewCardID() const override { return hoverCard; }
    double hoverZoomLevel() const override { return hoverZoom; }
    // Keeps a single callback, so a later registration replaces the earlier one. notify is empty
    // until a panel has registered, and calling it before then would throw.
    void observeWindowState(QObject*, std::function<void()> changed) override { notify = std::move(changed); }
    std::optional<QPointF> hoverPoint;
    std::optional<QUuid> hoverCard;
    double hoverZoom = 10;
    bool textInputActive = false;
    bool perCard = false;
    bool ghost = false;
    bool ghostIndicator = false;
    int ghostToggles = 0;
    std::function<void()> notify;
};

// Answers "Save As" at once with a prepared path.
class PreviewSaveAsChooser final : public SaveFileChooser {
public:
    QString answer;
    int asked = 0;
    void chooseSaveFile(const SaveFileRequest&, std::function<void(std::optional<QString>)> done) override
    {
        ++asked;
        // Answers within the call, so no event loop has to run before the save can go on. The
        // answer is always a path and never a cancelled dialog.
        done(answer);
    }
};

// Never answers: the editor's text is what the tests look at.
class SilentColorizer final : public CodeColorizer {
public:
    void colorize(const QString&, const QString&, bool, Done) override {}
};

// Wires the content provider and the panel to the same view model, notifications and scheduler, so
// that one advance of the scheduler drives both.
class PreviewContentTest : public test::ViewModelTest {
protected:
    void SetUp() override
    {
        ViewModelTest::SetUp();
        ManagedMediaStore::setBaseFolderForTesting(path(QStringLiteral(".Quorvane_SUPPORT")));
        QDir().mkpath(path(QStringLiteral(".Quorvane_SUPPORT")));
        contentServices.viewModel = vm.get();
        contentServices.notifications = &notifications;
        contentServices.scheduler = &scheduler;
        contentServices.colorizer = &colorizer;
        contentServices.videoRegistry = &VideoPlaybackRegistry::shared();
        // The provider is built once all its services are filled in. A test that changes a service
        // afterwards makes a new provider.
        provider = std::make_unique<CardPreviewContentProvider>(contentServices);
    }
    void TearDown() override
    {
        // The panel uses the provider, host, state and view model, so it has to go before the base
        // class takes down the view model.
        panel.reset();
        ManagedMediaStore::setBaseFolderForTesting({});
        ViewModelTest::TearDown();
    }
    // The file name matters more than it seems: its extension decides between the code editor and
    // the rendered Markdown view, and selects the editor's language.
    CardPtr textCard(const QString& fileName, const QByteArray& text)
    {
        auto card = QorCard::create(CardType::text, text);
        card->setName(fileName);
        card->setSourceFileName(fileName);
        return storeCard(card);
    }
    void openPanel(const CardPtr& card, bool opensInEditMode = false)
    {
        PreviewPanelServices services;
        services.viewModel = vm.get();
        services.notifications = &notifications;
        services.defaults = defaults.get();
        services.saving.alerts = &alerts;
        services.content = provider.get();
        services.previewState = &state;
        services.opensInEditMode = opensInEditMode;
        services.scheduler = &scheduler;
        services.clock = &clock;
        // Records the request instead of making a new text preview, so a test can see for which
        // cards it was asked and how often.
        services.regenerateTextPreview = [this](const CardPtr& c) { regenerated << c->id(); };
        panel = std::make_unique<PreviewPanel>(card, host, services);
        // Geometry and wheel positions in the tests rest on this size of 500 by 400, unless they
        // resize the panel.
        panel->resize(500, 400);
        panel->show();
    }
    // Asks the panel anew each time, because the content may be another object after a change of
    // mode. It gives null when the panel shows something other than text.
    PreviewTextContent* textContent() const { return dynamic_cast<PreviewTextContent*>(panel->providedContent()); }
    // Text is ready once it has either an editor or a Markdown view. That is tested before
    // waiting, since a signal that has already passed would not come again.
    void waitUntilReady(PreviewTextContent* content)
    {
        ASSERT_NE(content, nullptr);
        if (!content->editor() && !content->markdownView()) {
            QSignalSpy ready(content, &PreviewTextContent::ready);
            ASSERT_TRUE(ready.wait(20000));
        }
    }

    SilentColorizer colorizer;
    CardPreviewContentServices contentServices;
    std::unique_ptr<CardPreviewContentProvider> provider;
    PerWindowPreviewState state;
    ContentTestHost host;
    QList<QUuid> regenerated;
    std::unique_ptr<PreviewPanel> panel;
};

} // namespace

TEST_F(PreviewContentTest, ATextCardShowsItsTextReadOnlyAndZoomsWithTheBoard)
{
    auto card = textCard(QStringLiteral("main.cpp"), "int main() { return 0; }\n");
    openPanel(card);
    waitUntilReady(textContent());
    CodeEditor* editor = textContent()->editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("int main() { return 0; }\n"));
    EXPECT_TRUE(editor->isReadOnly());
    EXPECT_EQ(editor->language(), CodeLanguage::cpp);
    // A read-only editor is not offered as a text input, so it does not claim the keyboard.
    EXPECT_EQ(textContent()->textInput(), nullptr);

    // The size is compared as a ratio, so the test does not depend on the editor's base font size.
    const double before = editor->font().pointSizeF();
    vm->setTextZoomScale(2.0);
    EXPECT_NEAR(editor->font().pointSizeF(), before * 2, 0.01);
}

// Follows one edit all the way: the text goes from the card into the preview state on entering,
// typed keys change only the state, and leaving writes it back to the card and the store.
TEST_F(PreviewContentTest, TextEditModeEditsTheWindowsTextAndStoresItOnLeaving)
{
    auto card = textCard(QStringLiteral("notes.txt"), "first");
    openPanel(card);
    waitUntilReady(textContent());

    panel->toggleEditMode();
    EXPECT_TRUE(state.isEditable());
    EXPECT_TRUE(vm->isPreviewEditable());
    EXPECT_EQ(state.originalContent(), QStringLiteral("first"));
    // The text being edited takes the pointer: no zoom-and-pan surface.
    EXPECT_FALSE(panel->zoomPanView()->isVisible());
    // Editing needs a writable editor, so the content is looked up and waited for again after the
    // toggle.
    waitUntilReady(textContent());
    CodeEditor* editor = textContent()->editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isReadOnly());
    EXPECT_EQ(textContent()->textInput(), editor);

    panel->activateWindow();
    // Keyboard focus only counts in an active window, and the host hears about text input through
    // that focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    editor->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(host.textInputActive);
    // Without this the typed text would land wherever the cursor stands, and the expected order of
    // words would not hold.
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral(" second"));
    EXPECT_EQ(state.editingText(), QStringLiteral("first second"));
    EXPECT_TRUE(state.hasUnsavedEdits());

    // Leaving is also the save. The card's text, the state's flags, the host's input flag and the
    // preview request all change within this call.
    panel->toggleEditMode();
    EXPECT_EQ(card->stringContent(), QStringLiteral("first second"));
    EXPECT_FALSE(state.isEditable());
    EXPECT_FALSE(state.hasUnsavedEdits());
    EXPECT_FALSE(vm->isPreviewEditable());
    EXPECT_FALSE(host.textInputActive);
    // Comparing the whole list shows that the request was made once and for this card only.
    EXPECT_EQ(regenerated, QList<QUuid>{card->id()});
    EXPECT_TRUE(panel->zoomPanView()->isVisible());
    // Saved at once: a fresh read of the store has the new text.
    EXPECT_FALSE(context()->hasChanges());
}

// One button both begins and ends editing, and its tooltip has to change with the mode.
TEST_F(PreviewContentTest, TheEditTextButtonEntersAndSavesAndEnds)
{
    auto card = textCard(QStringLiteral("notes.txt"), "draft");
    openPanel(card);
    QAbstractButton* edit = panel->previewToolbar()->button(PreviewToolbar::Item::editText);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(ChromeTooltip::textOf(edit), QStringLiteral("Edit Text"));
    edit->click();
    EXPECT_TRUE(state.isEditable());
    EXPECT_EQ(ChromeTooltip::textOf(edit), QStringLiteral("Save & Done"));
    // Sets the text in the state directly, which is where an edit is kept until it is stored. No
    // typing and no ready editor are needed.
    state.setEditingText(QStringLiteral("final"));
    edit->click();
    EXPECT_FALSE(state.isEditable());
    EXPECT_EQ(card->stringContent(), QStringLiteral("final"));
    EXPECT_EQ(ChromeTooltip::textOf(edit), QStringLiteral("Edit Text"));
}

// Leaving asks for a new preview even when nothing was typed. An empty card also shows that empty
// text counts as text to edit, not as a missing value.
TEST_F(PreviewContentTest, LeavingEditModeUnchangedStillStoresAndRegenerates)
{
    auto card = textCard(QStringLiteral("empty.txt"), QByteArray());
    openPanel(card);
    panel->toggleEditMode();
    EXPECT_EQ(state.editingText(), QString());
    EXPECT_EQ(state.originalContent(), QString());
    panel->toggleEditMode();
    EXPECT_EQ(regenerated.size(), 1);
    EXPECT_FALSE(state.isEditable());
}

TEST_F(PreviewContentTest, AMarkdownNoteRendersWhileReadAndShowsItsSourceWhileEdited)
{
    auto card = textCard(QStringLiteral("todo.md"), "# Title\n\n- item\n");
    openPanel(card);
    waitUntilReady(textContent());
    EXPECT_TRUE(textContent()->rendersMarkdown());
    ASSERT_NE(textContent()->markdownView(), nullptr);
    // Only one of the two views exists at a time: the rendered page while reading, the source
    // editor while editing.
    EXPECT_EQ(textContent()->editor(), nullptr);

    panel->toggleEditMode();
    waitUntilReady(textContent());
    EXPECT_FALSE(textContent()->rendersMarkdown());
    ASSERT_NE(textContent()->editor(), nullptr);
    EXPECT_EQ(textContent()->editor()->language(), CodeLanguage::markdown);
    EXPECT_EQ(textContent()->editor()->toPlainText(), QStringLiteral("# Title\n\n- item\n"));
}

TEST_F(PreviewContentTest, AMarkdownNoteFadesWithTheWindow)
{
    auto card = textCard(QStringLiteral("faded.md"), "# Title\n\nText\n");
    openPanel(card);
    // Faded before the page exists: the page made later starts faded.
    panel->setPanelOpacity(0.4);
    waitUntilReady(textContent());
    ASSERT_NE(textContent()->markdownView(), nullptr);
    EXPECT_DOUBLE_EQ(textContent()->markdownView()->contentOpacity(), 0.4);
    panel->setPanelOpacity(0.7);
    EXPECT_DOUBLE_EQ(textContent()->markdownView()->contentOpacity(), 0.7);
    // The page is never see-through: the engine would stack it over the
    // controls. Its faded canvas is the colour painted beside the web view,
    // in an opaque window and in a see-through one alike.
    QWebEnginePage* page = textContent()->markdownView()->page();
    // A point 4 pixels in from the content's left edge at half its height, beside the web view,
    // turned into panel coordinates. It samples colour painted by the content and not by the web
    // engine.
    const QPoint besidePage = textContent()->mapTo(panel.get(), QPoint(4, textContent()->height() / 2));
    for (const bool seeThrough : {false, true}) {
        SCOPED_TRACE(seeThrough ? "see-through" : "opaque");
        panel->setAttribute(Qt::WA_TranslucentBackground, seeThrough);
        for (const double opacity : {0.1, 0.5, 1.0}) {
            SCOPED_TRACE(opacity);
            panel->setPanelOpacity(opacity);
            QImage shot(panel->size(), QImage::Format_ARGB32_Premultiplied);
            // Starting from transparent, a spot that nobody paints keeps alpha 0 and fails the
            // opacity check below.
            shot.fill(Qt::transparent);
            // For a see-through window its own background is left out, so the opaque colour found
            // there must come from the child widgets.
            panel->render(&shot, QPoint(), QRegion(),
                          seeThrough ? QWidget::DrawChildren : QWidget::DrawWindowBackground | QWidget::DrawChildren);
            const QColor painted = shot.pixelColor(besidePage);
            const QColor canvas = page->backgroundColor();
            EXPECT_EQ(canvas.alpha(), 255);
            EXPECT_EQ(painted.alpha(), 255);
            // The painted colour may differ from the page's by 2 steps per channel, which leaves
            // room for rounding when colours are blended.
            EXPECT_NEAR(painted.red(), canvas.red(), 2);
            EXPECT_NEAR(painted.green(), canvas.green(), 2);
            EXPECT_NEAR(painted.blue(), canvas.blue(), 2);
            // Full opacity is left out, because the page then has its plain light colour.
            if (opacity < 1) {
                EXPECT_LT(canvas.lightness(), 250) << "a faded page is darker than the white page";
            }
        }
    }
    // Puts the window back as it was before the panel is torn down.
    panel->setAttribute(Qt::WA_TranslucentBackground, false);
}

TEST_F(PreviewContentTest, AMarkdownNoteLiesOnAnOpaquePageOfItsColours)
{
    // The panel's backdrop is dark in both appearances: light-set text needs
    // a light page under it. The page is opaque in both, so that the web view
    // stays under the widgets laid over it.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        contentServices.isDark = [dark] { return dark; };
        // The provider is made again after isDark is set, so the content built next uses the
        // appearance of this pass.
        provider = std::make_unique<CardPreviewContentProvider>(contentServices);
        openPanel(textCard(QStringLiteral("page.md"), "# Title\n\nText\n"));
        waitUntilReady(textContent());
        ASSERT_NE(textContent()->markdownView(), nullptr);
        QImage own(textContent()->size(), QImage::Format_ARGB32_Premultiplied);
        own.fill(Qt::transparent);
        // Draws the content alone, without the panel's backdrop, so the colour in the middle is
        // the page's own.
        textContent()->render(&own, QPoint(), QRegion(), QWidget::RenderFlags());
        const QColor middle = own.pixelColor(own.width() / 2, own.height() / 2);
        EXPECT_EQ(middle, MarkdownPreviewView::pageColor(dark));
        EXPECT_EQ(textContent()->markdownView()->page()->backgroundColor(), MarkdownPreviewView::pageColor(dark));
        // The panel holds a pointer to the provider, which the next pass replaces, so the panel
        // has to go first.
        panel.reset();
    }
}

// A palette has neither text nor a picture to edit, so the toggle must leave text editing and
// annotating both off.
TEST_F(PreviewContentTest, EditModeDoesNothingForOtherKinds)
{
    auto palette = makeCard(QStringLiteral("Colours"), CardType::palette);
    palette->setContent("[\"#FF0000\",\"#00FF00\"]");
    openPanel(storeCard(palette));
    panel->toggleEditMode();
    EXPECT_FALSE(state.isEditable());
    EXPECT_FALSE(panel->annotationState().isActive());
    EXPECT_FALSE(vm->isPreviewEditable());
}

// Requests come at 0, 0.5 and 1.0 seconds. At 1.9 the newest is only 0.9 old and the badge stays,
// and at 2.1 it is gone. If each request kept its own hide timer, the first would hide the badge
// too early.
TEST_F(PreviewContentTest, TheZoomIndicatorShowsThisCardsZoomAndHidesASecondAfterTheLastRequest)
{
    auto card = textCard(QStringLiteral("a.txt"), "a");
    openPanel(card);
    TextZoomIndicator* indicator = panel->textZoomIndicator();
    EXPECT_FALSE(indicator->isVisible());

    state.showTextZoomIndicator(card->id(), 1.25);
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_EQ(indicator->shownText(), QStringLiteral("125%"));
    scheduler.advance(0.5);
    state.showTextZoomIndicator(card->id(), 1.5);
    scheduler.advance(0.5);
    state.showTextZoomIndicator(card->id(), 1.75);
    // One second after the first, the newest request still holds it.
    scheduler.advance(0.9);
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_EQ(indicator->shownText(), QStringLiteral("175%"));
    scheduler.advance(0.2);
    EXPECT_FALSE(state.isTextZoomIndicatorVisible());
    EXPECT_FALSE(indicator->isVisible());

    // Another card's zoom is not shown here.
    state.showTextZoomIndicator(QUuid::createUuid(), 2.0);
    EXPECT_FALSE(indicator->isVisible());
}

TEST_F(PreviewContentTest, ClosingThePanelHidesTheZoomIndicator)
{
    auto card = textCard(QStringLiteral("a.txt"), "a");
    openPanel(card);
    state.showTextZoomIndicator(card->id(), 1.1);
    // The hide set up by the request is still waiting in the scheduler when the panel goes. The
    // closing panel therefore has to clear the state itself.
    panel.reset();
    EXPECT_FALSE(state.isTextZoomIndicatorVisible());
    // The pending hide found no panel and did nothing.
    scheduler.advance(2);
}

// A zoom scale and the label it must produce.
struct ZoomTextCase {
    double scale;
    const char* text;
};

class TextZoomIndicatorTextTest : public ::testing::TestWithParam<ZoomTextCase> {};

TEST_P(TextZoomIndicatorTextTest, ShowsTheWholePercent)
{
    EXPECT_EQ(TextZoomIndicator::text(GetParam().scale), QString::fromLatin1(GetParam().text));
}

// The label cuts down to a whole percent, since 0.999 gives 99% and rounding would give 100%. The
// summed scale just under 1.5 must still read 150%, so the cut has to allow for the tiny error of
// adding tenths.
INSTANTIATE_TEST_SUITE_P(Scales, TextZoomIndicatorTextTest,
                         ::testing::Values(ZoomTextCase{1.25, "125%"}, ZoomTextCase{0.999, "99%"},
                                           ZoomTextCase{2.5, "250%"}, ZoomTextCase{0.5, "50%"},
                                           // Ten steps of a tenth from 0.5 land just below 1.5.
                                           ZoomTextCase{0.5 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1,
                                                        "150%"},
                                           ZoomTextCase{1.0 + 0.1, "110%"}));

TEST_F(PreviewContentTest, GhostModeHidesTheWindowButtonsAndShowsTheIndicatorForAMoment)
{
    auto card = textCard(QStringLiteral("a.txt"), "a");
    openPanel(card);
    // Sent straight to the panel, so the test does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(panel.get(), &enter);
    // isVisibleTo asks whether the button would show within the panel, which leaves the state of
    // the window itself out of the answer.
    EXPECT_TRUE(panel->closeButton()->isVisibleTo(panel.get()));

    host.ghost = true;
    host.ghostIndicator = true;
    host.notify();
    EXPECT_FALSE(panel->closeButton()->isVisibleTo(panel.get()));
    EXPECT_TRUE(panel->ghostIndicator()->isVisible());
    EXPECT_TRUE(panel->ghostIndicator()->ghostMode());
    // Entering again in ghost mode must not bring the buttons back, although the same event showed
    // them before.
    QApplication::sendEvent(panel.get(), &enter);
    EXPECT_FALSE(panel->closeButton()->isVisibleTo(panel.get()));

    // The indicator follows its own flag and can go while ghost mode stays on.
    host.ghostIndicator = false;
    host.notify();
    EXPECT_FALSE(panel->ghostIndicator()->isVisible());

    host.ghost = false;
    host.notify();
    // The button returns without a new enter event, so the panel still counts the pointer as
    // inside.
    EXPECT_TRUE(panel->closeButton()->isVisibleTo(panel.get()));
}

TEST_F(PreviewContentTest, AVideoPlaysInThePanelWithItsTransportAndZooms)
{
    const QString clip = test::makeVideo(QStringLiteral("preview.mp4"), 1.0);
    ASSERT_FALSE(clip.isEmpty());
    auto card = QorCard::create(CardType::video, {});
    card->setSourceFilePath(clip);
    openPanel(storeCard(card));
    auto* video = dynamic_cast<PreviewVideoContent*>(panel->providedContent());
    ASSERT_NE(video, nullptr);
    ASSERT_NE(panel->transportControls(), nullptr);
    EXPECT_TRUE(panel->transportControls()->isVisible());
    EXPECT_LE(panel->transportControls()->width(), 600);
    // At scale 1 the player fills the whole 500 by 400 panel, which is the size the zoom below is
    // measured against.
    EXPECT_EQ(video->player()->geometry(), QRect(0, 0, 500, 400));

    panel->handleHoverZoom(std::nullopt, 1);
    // One wheel notch is 120 units, so this is ten notches at once, at the centre of the panel.
    // With the pointer there, the zoom must not move the picture's centre away from x = 250.
    QWheelEvent wheel(QPointF(250, 200), panel->zoomPanView()->mapToGlobal(QPointF(250, 200)), QPoint(),
                      QPoint(0, 120 * 10), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(panel->zoomPanView(), &wheel);
    // Zoomed about the pointer at the centre: larger and still centred.
    const QRect zoomed = video->player()->geometry();
    EXPECT_GT(zoomed.width(), 500);
    EXPECT_NEAR(zoomed.center().x(), 250, 2);

    panel->setPanelOpacity(0.5);
    EXPECT_DOUBLE_EQ(video->player()->surface()->contentOpacity(), 0.5);
}

TEST_F(PreviewContentTest, APaletteFadesWithTheWindow)
{
    auto palette = makeCard(QStringLiteral("Reds"), CardType::palette);
    palette->setContent("[\"#FF0000\"]");
    openPanel(storeCard(palette));
    // Takes a new grab on each call, so the same reading can be made before and after the fade.
    const auto redAtCentre = [this] {
        return panel->grab().toImage().pixelColor(panel->width() / 2, panel->height() / 2).red();
    };
    const int opaque = redAtCentre();
    EXPECT_GT(opaque, 200);
    panel->setPanelOpacity(0.4);
    // A margin of 80 makes sure that the colour really faded and did not just shift by rounding.
    EXPECT_LT(redAtCentre(), opaque - 80);
}

TEST_F(PreviewContentTest, AnAnimatedImagePlaysAndHoldsItsFrameWhileAnnotated)
{
    const QString gif = test::makeGif(QStringLiteral("preview.gif"), 6);
    ASSERT_FALSE(gif.isEmpty());
    auto card = makeCard(QStringLiteral("Loop"));
    card->setSourceFilePath(gif);
    card->setSourceFileName(QStringLiteral("loop.gif"));
    card->setIsAnimatedImage(true);
    openPanel(storeCard(card));
    GifEngine* engine = panel->animationEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_NE(panel->transportControls(), nullptr);

    // The engine runs on the fixture's scheduler here, so this moves the animation on without real
    // waiting.
    scheduler.advance(0.35);
    // Frames are decoded on a worker.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->imageView()->showsAnimationFrame(); }, 10000));

    panel->toggleEditMode();
    EXPECT_TRUE(panel->annotationState().isActive());
    EXPECT_FALSE(engine->isPlaying());
    // Editing pauses the engine, and shapes are drawn over this frame. A full second later the
    // index must be the same, or the picture would change under them.
    const int held = engine->currentIndex();
    scheduler.advance(1);
    EXPECT_EQ(engine->currentIndex(), held);

    // The held frame turns gray with the card.
    card->setIsGrayscale(true);
    // The notification carries the card's id, which tells the panel which card has changed.
    notifications.postObject(NotificationNames::toggleGrayscale, QVariant::fromValue(card->id()));
    QApplication::processEvents();
    const QImage shown = panel->imageView()->grab().toImage();
    int colourful = 0;
    // Samples each seventh pixel along the middle row, leaving out 10 pixels at both ends.
    for (int x = 10; x < shown.width() - 10; x += 7) {
        const QColor c = shown.pixelColor(x, shown.height() / 2);
        // The comparison binds tighter than +=, so this adds 1 when the strongest and weakest
        // channels are more than 12 apart. Pure gray has a spread of 0, and the margin allows for
        // small conversion errors.
        colourful += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 12;
    }
    EXPECT_EQ(colourful, 0);
}

TEST_F(PreviewContentTest, AnImageOpenedForEditingStartsAnnotatingOnce)
{
    auto card = makeCard(QStringLiteral("Photo"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString file = path(QStringLiteral("photo.png"));
    ASSERT_TRUE(image.save(file));
    card->setSourceFilePath(file);
    // The request is made before the panel exists, so the panel has to look for it when it opens
    // and not only listen for changes.
    state.setAutoEnterImageEditMode(true);
    openPanel(storeCard(card), true);
    EXPECT_TRUE(panel->annotationState().isActive());
    // The request is used up once it has been followed, so it cannot start annotating a second
    // time by itself.
    EXPECT_FALSE(state.autoEnterImageEditMode());

    panel->toggleEditMode();
    EXPECT_FALSE(panel->annotationState().isActive());
    // A later request for the same panel still needs the window opened for editing.
    state.setAutoEnterImageEditMode(true);
    // Holds right after the flag is set, so the open panel reacts to the change itself.
    EXPECT_TRUE(panel->annotationState().isActive());
}

TEST_F(PreviewContentTest, AnImageNotOpenedForEditingIgnoresTheRequest)
{
    auto card = makeCard(QStringLiteral("Photo"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString file = path(QStringLiteral("photo2.png"));
    ASSERT_TRUE(image.save(file));
    card->setSourceFilePath(file);
    state.setAutoEnterImageEditMode(true);
    openPanel(storeCard(card), false);
    EXPECT_FALSE(panel->annotationState().isActive());
    // A panel that ignores the request also leaves it standing, so the panel it was meant for can
    // still take it.
    EXPECT_TRUE(state.autoEnterImageEditMode());
}

TEST_F(PreviewContentTest, AHoverPeekCentresThePointAndEndsFitted)
{
    auto card = makeCard(QStringLiteral("Wide"));
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString file = path(QStringLiteral("wide.png"));
    ASSERT_TRUE(image.save(file));
    card->setSourceFilePath(file);
    storeCard(card);
    // The peek is running when the window shows the card.
    host.hoverPoint = QPointF(0, 0);
    // The host names the hovered card before the panel opens, so the peek has to be picked up from
    // the start and without a notify.
    host.hoverCard = card->id();
    openPanel(card);
    panel->resize(400, 400);
    // Placing the point depends on the picture's size, so the test waits for the first image
    // unless it is already there.
    if (!panel->imageView()->imageSize().isValid()) {
        QSignalSpy shown(panel->imageView(), &PreviewImageView::firstImageShown);
        ASSERT_TRUE(shown.wait(20000));
    }
    EXPECT_DOUBLE_EQ(panel->scale(), 10);
    // The 200 by 100 picture fits the 400 by 400 panel at 400 by 200, and at scale 10 it is 4000
    // by 2000. Point (0, 0) is its top left corner, so centring it takes a shift of half that
    // size: 2000 and 1000.
    EXPECT_EQ(panel->offset(), QPointF(2000, 1000));

    // A point of another card's peek leaves this one where it is.
    host.hoverPoint = QPointF(0.5, 0.5);
    host.hoverCard = QUuid::createUuid();
    host.notify();
    EXPECT_EQ(panel->offset(), QPointF(2000, 1000));

    host.hoverCard = card->id();
    host.hoverZoom = 4;
    host.notify();
    EXPECT_DOUBLE_EQ(panel->scale(), 4);
    // The point (0.5, 0.5) is the picture's middle, so no shift is left at any zoom.
    EXPECT_EQ(panel->offset(), QPointF(0, 0));

    host.hoverPoint.reset();
    host.notify();
    // The end of a peek is animated, so time has to pass before the picture is fitted again.
    scheduler.advance(1.0);
    EXPECT_DOUBLE_EQ(panel->scale(), 1);
    EXPECT_EQ(panel->offset(), QPointF(0, 0));
}

TEST_F(PreviewContentTest, AVideoPeekShowsAStillFrameWithTheCardsFlipsUntilItEnds)
{
    const QString clip = test::makeVideo(QStringLiteral("peek.mp4"), 1.0);
    ASSERT_FALSE(clip.isEmpty());
    auto card = QorCard::create(CardType::video, {});
    card->setSourceFilePath(clip);
    card->setIsFlippedHorizontal(true);
    storeCard(card);
    openPanel(card);
    EXPECT_EQ(panel->hoverVideoView(), nullptr);

    host.hoverPoint = QPointF(0.5, 0.5);
    host.hoverCard = card->id();
    host.notify();
    // The still frame is fetched asynchronously, so the view appears some time after notify.
    ASSERT_TRUE(QTest::qWaitFor([this] { return panel->hoverVideoView() != nullptr; }, 20000));
    EXPECT_TRUE(panel->hoverVideoView()->isVisible());
    // The player is hidden while the still frame stands in its place, and it comes back when the
    // peek ends.
    EXPECT_FALSE(panel->providedContent()->isVisible());
    EXPECT_DOUBLE_EQ(panel->scale(), 10);

    host.hoverPoint.reset();
    host.notify();
    // The still frame goes at once with the notify, and only the zoom takes time to settle back.
    EXPECT_EQ(panel->hoverVideoView(), nullptr);
    EXPECT_TRUE(panel->providedContent()->isVisible());
    scheduler.advance(1.0);
    EXPECT_DOUBLE_EQ(panel->scale(), 1);
}

TEST_F(PreviewContentTest, APerCardWindowNeverFollowsAPeek)
{
    auto card = makeCard(QStringLiteral("Own window"));
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString file = path(QStringLiteral("own.png"));
    ASSERT_TRUE(image.save(file));
    card->setSourceFilePath(file);
    storeCard(card);
    // The peek below names this very card, so the perCard flag is the one reason for the panel not
    // to follow it.
    host.perCard = true;
    host.hoverPoint = QPointF(0.1, 0.1);
    host.hoverCard = card->id();
    openPanel(card);
    if (!panel->imageView()->imageSize().isValid()) {
        QSignalSpy shown(panel->imageView(), &PreviewImageView::firstImageShown);
        ASSERT_TRUE(shown.wait(20000));
    }
    host.notify();
    EXPECT_DOUBLE_EQ(panel->scale(), 1);
}

TEST_F(PreviewContentTest, TheCardActionsToggleGhostModeCopyAndSaveTheCard)
{
    auto card = textCard(QStringLiteral("notes.txt"), "copied and saved\n");
    openPanel(card);
    PreviewToolbar* bar = panel->previewToolbar();
    ASSERT_NE(bar, nullptr);

    QTest::mouseClick(bar->button(PreviewToolbar::Item::ghostMode), Qt::LeftButton);
    EXPECT_EQ(host.ghostToggles, 1);

    // Empties the clipboard first, so text left over from elsewhere cannot make the check pass.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(bar->button(PreviewToolbar::Item::copy), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("copied and saved\n"));

    PreviewSaveAsChooser chooser;
    chooser.answer = path(QStringLiteral("out/notes.txt"));
    // The chooser only names a path, so the folder it points into is made here.
    QDir().mkpath(path(QStringLiteral("out")));
    vm->setSaveFileChooser(&chooser);
    QTest::mouseClick(bar->button(PreviewToolbar::Item::saveAs), Qt::LeftButton);
    // The chooser is a local object, so the view model must not keep its pointer beyond this test.
    vm->setSaveFileChooser(nullptr);
    EXPECT_EQ(chooser.asked, 1);
    QFile saved(chooser.answer);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("copied and saved\n"));
}

// The card is created but not stored, so the view model does not have it. The three actions
// concern cards on the board, and their buttons are not made at all.
TEST_F(PreviewContentTest, ACaptureNotOnTheBoardHasNoGhostCopyOrSaveAs)
{
    auto capture = QorCard::create(CardType::image, {});
    openPanel(capture);
    PreviewToolbar* bar = panel->previewToolbar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->button(PreviewToolbar::Item::ghostMode), nullptr);
    EXPECT_EQ(bar->button(PreviewToolbar::Item::copy), nullptr);
    EXPECT_EQ(bar->button(PreviewToolbar::Item::saveAs), nullptr);
}

TEST_F(PreviewContentTest, TheTextEditorFadesWithTheWindow)
{
    auto card = textCard(QStringLiteral("fade.txt"), "x\n");
    openPanel(card);
    // Faded before the text is ready: the editor made later fades too.
    panel->setPanelOpacity(0.4);
    waitUntilReady(textContent());
    ASSERT_NE(textContent()->editor(), nullptr);
    // The text area at the centre and the page margin by the left edge fade
    // alike: the light page over the dark panel lies between the two.
    const auto pageAt = [this](QPoint at) { return panel->grab().toImage().pixelColor(at); };
    const QPoint centre(panel->width() / 2, panel->height() / 2);
    // This point lies 6 pixels below the panel's top edge at mid width, away from the text area's
    // centre.
    const QPoint margin(panel->width() / 2, 6);
    const QColor faded = pageAt(centre);
    // The two spots may differ by 3 in lightness. A larger gap would show the text area and its
    // margin fading separately.
    EXPECT_NEAR(pageAt(margin).lightness(), faded.lightness(), 3);
    panel->setPanelOpacity(1.0);
    const QColor opaque = pageAt(centre);
    EXPECT_GT(opaque.lightness(), 200);
    EXPECT_LT(faded.lightness(), opaque.lightness() - 80);
    EXPECT_NEAR(pageAt(margin).lightness(), opaque.lightness(), 3);
    panel->setPanelOpacity(0.4);
    // Going back to 0.4 has to give exactly the first colour. Fading must be worked out from the
    // full colour each time, or repeated changes would add up.
    EXPECT_EQ(pageAt(centre), faded);
}
