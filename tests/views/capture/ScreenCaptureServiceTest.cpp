#include "views/capture/CaptureInterface.h"
#include "views/capture/ScreenCaptureService.h"

#include "viewmodels/model/ViewModelFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSemaphore>

namespace quorvane::test {
namespace {

// Records what the service asked of the window owner.
class RecordingCaptureInterface final : public CaptureInterface {
public:
    void showCaptureToolbar() override { calls << QStringLiteral("toolbar"); }
    void showColorPickerOverlay() override { calls << QStringLiteral("picker"); }
    // The flag is written as a number, so a dismissal that restores the app reads "dismiss 1".
    void dismissCaptureUI(bool restore) override { calls << QStringLiteral("dismiss %1").arg(restore); }
    void showPreviewForEditing(const std::shared_ptr<QorCard>& card) override
    {
        calls << QStringLiteral("edit");
        // Kept so that a test can hand the same card back to performFinalSave, as the editor does
        // on saving.
        edited = card;
    }
    QStringList calls;
    std::shared_ptr<QorCard> edited;
};

// Builds the service on the inherited settings, board and recorders, and adds its own pool,
// clipboard list and pictures folder. Tests change these members to steer a service that already
// exists.
class ScreenCaptureServiceTest : public ViewModelTest {
protected:
    void SetUp() override
    {
        ViewModelTest::SetUp();
        pictures = path(QStringLiteral("Pictures"));
        QDir().mkpath(pictures);
        makeService();
    }
    void TearDown() override
    {
        // The service holds plain pointers to what the base fixture owns, so it has to go first.
        service.reset();
        ViewModelTest::TearDown();
    }

    // Also called in the middle of a test to replace the service, which stands for a restart of
    // the app: the new one sees only what was stored.
    void makeService()
    {
        ScreenCaptureService::Dependencies deps;
        deps.defaults = defaults.get();
        deps.board = vm.get();
        deps.alerts = &alerts;
        deps.sounds = &sounds;
        deps.usage = &usage;
        deps.windows = &capture;
        // Read at the time of the call, so a test can take screen access away without a new
        // service.
        deps.screenAccess = [this] { return ScreenCaptureService::ScreenAccess{screenReadable, unreadableReason}; };
        // A fixed clock makes the file name predictable, Screenshot_20240131_154502.png, and puts
        // two captures in the same second.
        deps.now = [] { return QDateTime(QDate(2024, 1, 31), QTime(15, 45, 2)); };
        deps.copyImage = [this](const QImage& image) { clipboard.push_back(image); };
        deps.picturesFolder = pictures;
        // A pool of the fixture's own can be waited for, or blocked, without touching other work.
        deps.pool = &pool;
        service = std::make_unique<ScreenCaptureService>(deps);
    }

    // Hands a capture over and lets its worker encode and deliver it.
    void deliver(const CapturedImage& image)
    {
        service->handleCapturedImage(image);
        settle();
    }

    // Lets the workers finish and their results arrive, hop after hop.
    void settle()
    {
        // A finished worker may lead to more work, such as a file save after the encode, so one
        // round need not be enough. The limit of four keeps a stuck service from hanging the test.
        for (int hop = 0; hop < 4 && service && service->workInFlight() > 0; ++hop) {
            pool.waitForDone();
            QCoreApplication::processEvents();
        }
        if (service) {
            // A failed assertion here leaves only this helper; the test that called it goes on.
            ASSERT_EQ(service->workInFlight(), 0);
        }
    }

    // 300x200 points captured at ratio 2.
    static CapturedImage retinaCapture()
    {
        // Twice as many pixels as points each way, so a test can tell which of the two sizes was
        // used.
        QImage pixels(600, 400, QImage::Format_RGB32);
        pixels.fill(QColor(0xFF, 0x57, 0x33));
        return CapturedImage{pixels, QSizeF(300, 200)};
    }

    // A delivery to the clipboard or to the folder is reported under this same name, so one
    // capture can give two entries.
    std::vector<UsageSignal> captureSignals() const { return usageSink->signalsNamed(UsageSignalNames::captureDone); }

    QString pictures;
    bool screenReadable = true;
    QString unreadableReason;
    RecordingCaptureInterface capture;
    std::vector<QImage> clipboard;
    // Declared before the service, so it is destroyed after it.
    QThreadPool pool;
    std::unique_ptr<ScreenCaptureService> service;
};

TEST_F(ScreenCaptureServiceTest, FreshSettingsAndExactRawValues)
{
    EXPECT_EQ(service->currentMode(), ScreenCaptureService::Mode::region);
    EXPECT_EQ(service->currentDestination(), ScreenCaptureService::Destination::sidebar);
    EXPECT_TRUE(service->editAfterCapture());
    EXPECT_TRUE(service->hideAppDuringCapture());
    EXPECT_EQ(service->magnifierZoomLevel(), 10.0);
    EXPECT_EQ(service->magnifierSize(), 200.0);
    EXPECT_EQ(service->saveFolder(), pictures);

    struct Case {
        QVariant stored;
        ScreenCaptureService::Destination loaded;
    };
    const Case cases[] = {
        {QStringLiteral("Folder"), ScreenCaptureService::Destination::sidebar},
        {QStringLiteral("folder"), ScreenCaptureService::Destination::folder},
        {QStringLiteral("sidebarAndClipboard"), ScreenCaptureService::Destination::sidebarAndClipboard},
        {42, ScreenCaptureService::Destination::sidebar},
    };
    for (const Case& c : cases) {
        defaults->set(SettingsKeys::captureDestination, c.stored);
        // The stored value is read only when a service is built.
        makeService();
        EXPECT_EQ(service->currentDestination(), c.loaded) << c.stored.toString().toStdString();
    }
    // Stored numbers are taken as they are; a non-boolean switch reads as on.
    defaults->set(SettingsKeys::magnifierZoomLevel, 99.5);
    // The text "no" is not a boolean, so the switch keeps its default of on, while the real false
    // below is honoured.
    defaults->set(SettingsKeys::captureHideApp, QStringLiteral("no"));
    defaults->set(SettingsKeys::captureEditAfter, false);
    makeService();
    EXPECT_EQ(service->magnifierZoomLevel(), 99.5);
    EXPECT_TRUE(service->hideAppDuringCapture());
    EXPECT_FALSE(service->editAfterCapture());
}

TEST_F(ScreenCaptureServiceTest, ChangingOneSettingWritesThemAll)
{
    // With the store emptied first, the keys found afterwards can only come from the one setter
    // call.
    defaults->removeAll();
    service->setCurrentMode(ScreenCaptureService::Mode::window);
    EXPECT_EQ(defaults->storedValues().value(SettingsKeys::captureMode), QStringLiteral("window"));
    for (const QString& key : {SettingsKeys::captureDestination, SettingsKeys::captureEditAfter,
                               SettingsKeys::captureHideApp, SettingsKeys::magnifierZoomLevel,
                               SettingsKeys::magnifierSize, SettingsKeys::captureSaveFolder})
        EXPECT_TRUE(defaults->storedValues().contains(key)) << key.toStdString();
    makeService();
    EXPECT_EQ(service->currentMode(), ScreenCaptureService::Mode::window);
}

TEST_F(ScreenCaptureServiceTest, ResetGoesBackToPicturesAndStoresNoOldValueLater)
{
    const QString other = path(QStringLiteral("Elsewhere"));
    QDir().mkpath(other);
    ASSERT_TRUE(service->applySaveFolderSelection(other));
    service->setMagnifierSize(300);

    // The store is emptied before the reload, which then finds nothing and takes the defaults. A
    // service that kept its old values would write them back with the next change.
    defaults->removeAll();
    service->reloadAfterReset();
    EXPECT_EQ(service->saveFolder(), pictures);
    EXPECT_EQ(service->currentDestination(), ScreenCaptureService::Destination::sidebar);
    EXPECT_EQ(service->magnifierSize(), 200.0);
    // The next toolbar change stores the reset values, not the old ones.
    service->setEditAfterCapture(false);
    EXPECT_EQ(defaults->storedValues().value(SettingsKeys::captureDestination), QStringLiteral("sidebar"));
    EXPECT_EQ(defaults->stringValue(SettingsKeys::captureSaveFolder), pictures);
}

TEST_F(ScreenCaptureServiceTest, AChosenFolderIsValidatedWithItsAlert)
{
    struct Case {
        QString folder;
        QString title;
    };
    const Case cases[] = {
        {QStringLiteral("/"), QStringLiteral("Cannot Use Root Folder")},
        {QStringLiteral("/tmp/../"), QStringLiteral("Cannot Use Root Folder")},
        {path(QStringLiteral("missing")), QStringLiteral("Invalid Folder")},
        // A read-only file system: root ignores permission bits.
        {QStringLiteral("/proc/self"), QStringLiteral("Folder Access Needed")},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(service->applySaveFolderSelection(c.folder)) << c.folder.toStdString();
        ASSERT_FALSE(alerts.shown().empty());
        EXPECT_EQ(alerts.shown().back().alert.messageText, c.title) << c.folder.toStdString();
        EXPECT_TRUE(alerts.shown().back().placement.centred && alerts.shown().back().placement.keepInFront)
            << "placed as the other alerts are";
        // A refused folder leaves both the destination and the earlier folder as they were.
        EXPECT_EQ(service->currentDestination(), ScreenCaptureService::Destination::sidebar);
        EXPECT_EQ(service->saveFolder(), pictures);
    }
    // The folder has to exist to be accepted, and it is stored in its cleaned form, without the
    // detour.
    const QString good = path(QStringLiteral("shots/../shots"));
    QDir().mkpath(path(QStringLiteral("shots")));
    EXPECT_TRUE(service->applySaveFolderSelection(good));
    EXPECT_EQ(service->saveFolder(), path(QStringLiteral("shots")));
    // Choosing a folder also makes the folder the destination.
    EXPECT_EQ(service->currentDestination(), ScreenCaptureService::Destination::folder);
}

TEST_F(ScreenCaptureServiceTest, EntryPointsToggleTheToolbarAndStartAnEmptyBatch)
{
    service->startCapture();
    // The recorder opens no window, so the test itself reports the toolbar as visible. That report
    // turns the second startCapture into a dismissal.
    service->setCaptureToolbarVisible(true);
    service->startCapture();
    EXPECT_EQ(capture.calls, (QStringList{"toolbar", "dismiss 1"}));

    service->appendPendingPickedColor(QColor(1, 2, 3));
    service->startPickColor();
    // A new picker run starts with no colours left over from an earlier one.
    EXPECT_TRUE(service->pendingPickedColorHexes().isEmpty());
    EXPECT_EQ(capture.calls.back(), QStringLiteral("picker"));

    // No screen access (XWayland without a portal): no capture interface,
    // but the user is told why.
    screenReadable = false;
    unreadableReason = QStringLiteral("Under Wayland, no portal.");
    service->setCaptureToolbarVisible(false);
    capture.calls.clear();
    const std::size_t alertsBefore = alerts.shown().size();
    service->startCapture();
    service->startPickColor();
    EXPECT_TRUE(capture.calls.isEmpty());
    // One alert for each of the two entry points.
    ASSERT_EQ(alerts.shown().size(), alertsBefore + 2);
    EXPECT_EQ(alerts.shown().back().alert.messageText, QStringLiteral("Screen Capture Unavailable"));
    EXPECT_EQ(alerts.shown().back().alert.informativeText, unreadableReason);
}

TEST_F(ScreenCaptureServiceTest, ACaptureBecomesACardInPointsWithItsNativePixels)
{
    // Editing is on by default and would send the card to the preview instead of the board.
    service->setEditAfterCapture(false);
    deliver(retinaCapture());
    ASSERT_EQ(vm->allCardsCache().size(), 1u);
    const auto card = vm->allCardsCache().front();
    EXPECT_EQ(card->type(), CardType::image);
    // The card is measured in points, 300x200, while the PNG inside it keeps all 600x400 pixels.
    EXPECT_EQ(card->width(), 300);
    EXPECT_EQ(card->height(), 200);
    EXPECT_EQ(card->originalWidth(), 300);
    EXPECT_EQ(card->sourceFileName(), QStringLiteral("Screenshot_20240131_154502.png"));
    EXPECT_EQ(card->sourceDimensionsText(), QStringLiteral("300 x 200"));
    EXPECT_EQ(card->sourceFileExtension(), QStringLiteral("PNG"));
    const QImage stored = QImage::fromData(card->contentWithoutHolding());
    EXPECT_EQ(stored.size(), QSize(600, 400));
    EXPECT_EQ(stored.pixelColor(5, 5), QColor(0xFF, 0x57, 0x33));
    EXPECT_TRUE(vm->localThumbnailCardIDs().contains(card->id()));
    EXPECT_EQ(sounds.played, (std::vector<SoundEffect>{SoundEffect::cardCreated}));
    ASSERT_EQ(captureSignals().size(), 1u);
    EXPECT_EQ(captureSignals()[0].parameters.value("mode"), QStringLiteral("region"));
    ASSERT_EQ(usageSink->signalsNamed(UsageSignalNames::cardAdded).size(), 1u);
    EXPECT_EQ(usageSink->signalsNamed(UsageSignalNames::cardAdded)[0].parameters.value("method"), "capture");

    // Nothing of zero size becomes a card; the signal is still sent.
    deliver(CapturedImage{QImage(), QSizeF(0, 10)});
    EXPECT_EQ(vm->allCardsCache().size(), 1u);
    EXPECT_EQ(captureSignals().size(), 2u);
}

TEST_F(ScreenCaptureServiceTest, DestinationsDeliverWithTheirSignalsAndSounds)
{
    service->setEditAfterCapture(false);
    struct Case {
        ScreenCaptureService::Destination destination;
        size_t cards;
        size_t clipboardImages;
        std::vector<SoundEffect> sounds;
        QString signalDestination; // empty: no destination signal
    };
    const Case cases[] = {
        {ScreenCaptureService::Destination::sidebar, 1, 0, {SoundEffect::cardCreated}, {}},
        {ScreenCaptureService::Destination::clipboard, 0, 1, {SoundEffect::clipboardCopy}, "clipboard"},
        {ScreenCaptureService::Destination::sidebarAndClipboard, 1, 1, {SoundEffect::cardCreated}, {}},
        {ScreenCaptureService::Destination::folder, 0, 0, {SoundEffect::cardCreated}, "folder"},
    };
    for (const Case& c : cases) {
        // Cards pile up from case to case, so the difference is checked; the sounds, clipboard and
        // signals are cleared instead.
        const size_t cardsBefore = vm->allCardsCache().size();
        sounds.played.clear();
        clipboard.clear();
        usageSink->clear();
        service->setCurrentDestination(c.destination);
        deliver(retinaCapture());
        const auto name = ScreenCaptureService::rawValue(c.destination).toStdString();
        EXPECT_EQ(vm->allCardsCache().size() - cardsBefore, c.cards) << name;
        EXPECT_EQ(clipboard.size(), c.clipboardImages) << name;
        if (!clipboard.empty()) {
            EXPECT_EQ(clipboard.front().size(), QSize(600, 400)) << name;
        }
        EXPECT_EQ(sounds.played, c.sounds) << name;
        const auto signalsSent = captureSignals();
        // The capture itself is reported first. The clipboard and the folder alone add a second
        // signal that names the destination.
        ASSERT_EQ(signalsSent.size(), c.signalDestination.isEmpty() ? 1u : 2u) << name;
        if (!c.signalDestination.isEmpty()) {
            EXPECT_EQ(signalsSent[1].parameters.value("destination"), c.signalDestination) << name;
            EXPECT_EQ(signalsSent[1].parameters.value("method"), QStringLiteral("capture")) << name;
        }
    }
    // Only the last case writes a file, so the plain name is still free.
    EXPECT_TRUE(QFile::exists(QDir(pictures).filePath("Screenshot_20240131_154502.png")));
}

TEST_F(ScreenCaptureServiceTest, FolderSavesNeverReplaceAFileNorFollowALinkOrAPath)
{
    service->setEditAfterCapture(false);
    service->setCurrentDestination(ScreenCaptureService::Destination::folder);
    const QDir dir(pictures);
    // A file of that name is already there, and a link takes the next name.
    QFile existing(dir.filePath("Screenshot_20240131_154502.png"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    existing.close();
    const QString victim = path(QStringLiteral("victim.txt"));
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("victim");
    v.close();
    // The second name is taken by a link to a file outside the folder. Writing through it would
    // overwrite that file, so the saves have to move on to _3 and _4.
    ASSERT_TRUE(QFile::link(victim, dir.filePath("Screenshot_20240131_154502_2.png")));

    deliver(retinaCapture());
    deliver(retinaCapture()); // the same second
    // Both earlier files must keep their bytes: neither the plain name nor the link was written
    // to.
    EXPECT_EQ(test::readFileBytes(existing.fileName()), QByteArray("keep me"));
    EXPECT_EQ(test::readFileBytes(victim), QByteArray("victim"));
    EXPECT_EQ(QImageReader(dir.filePath("Screenshot_20240131_154502_3.png")).size(), QSize(600, 400));
    EXPECT_EQ(QImageReader(dir.filePath("Screenshot_20240131_154502_4.png")).size(), QSize(600, 400));

    // A card named with a path writes only its file-name part into the folder.
    auto card = QorCard::create(CardType::image, test::readFileBytes(dir.filePath("Screenshot_20240131_154502_3.png")));
    // Taken as a path, this name would leave the folder; only "escape.png" may be used.
    card->setSourceFileName(QStringLiteral("../../escape.png"));
    service->performFinalSave(card);
    settle();
    EXPECT_TRUE(QFile::exists(dir.filePath("escape.png")));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("escape.png"))));
}

TEST_F(ScreenCaptureServiceTest, AFolderThatIsGoneShowsItsAlertAndWritesNothing)
{
    service->setEditAfterCapture(false);
    service->setCurrentDestination(ScreenCaptureService::Destination::folder);
    // Set directly, because applySaveFolderSelection would refuse a missing folder. It stands for
    // a folder removed after it was chosen, which the save itself must notice.
    service->setSaveFolder(path(QStringLiteral("removed")));
    deliver(retinaCapture());
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].alert.messageText, QStringLiteral("Invalid Folder"));
    EXPECT_TRUE(sounds.played.empty());

    // A folder the system will not write into: the failure alert, no sound.
    service->setSaveFolder(QStringLiteral("/proc/self"));
    deliver(retinaCapture());
    ASSERT_EQ(alerts.shown().size(), 2u);
    EXPECT_EQ(alerts.shown()[1].alert.messageText, QStringLiteral("Failed to Save Capture"));
    EXPECT_TRUE(alerts.shown()[1].alert.informativeText.startsWith(
        QStringLiteral("Quorvane could not save to \"/proc/self\".\n\n")));
    EXPECT_TRUE(sounds.played.empty());
}

TEST_F(ScreenCaptureServiceTest, EditAfterCaptureDeliversWhereTheDestinationIsAtSaveTime)
{
    service->setCurrentDestination(ScreenCaptureService::Destination::folder);
    deliver(retinaCapture());
    // With editing on, the capture waits as a card in the preview and is neither on the board nor
    // saved.
    ASSERT_TRUE(capture.edited);
    EXPECT_TRUE(vm->allCardsCache().empty());
    // The destination changes between capture and save. The save goes by the current one, so the
    // card reaches the sidebar and no file appears in the folder.
    service->setCurrentDestination(ScreenCaptureService::Destination::sidebar);
    service->performFinalSave(capture.edited);
    EXPECT_EQ(vm->allCardsCache().size(), 1u);
    EXPECT_FALSE(QFile::exists(QDir(pictures).filePath("Screenshot_20240131_154502.png")));
}

TEST_F(ScreenCaptureServiceTest, ALateCaptureIsDeliveredButLeavesTheNewerFlowAlone)
{
    service->setEditAfterCapture(false);
    const quint64 first = service->beginSession();
    const quint64 second = service->beginSession();
    // The first session is already outdated: its picture still becomes a card, but no dismissal is
    // sent, since the interface now belongs to the second.
    service->finishCapture(first, retinaCapture());
    pool.waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(capture.calls.isEmpty()) << "the newer flow's interface was torn down";
    EXPECT_EQ(vm->allCardsCache().size(), 1u);
    // Finishing the current session without a picture closes the interface and adds no card.
    service->finishCapture(second, std::nullopt);
    EXPECT_EQ(capture.calls, QStringList{"dismiss 1"});
    EXPECT_EQ(vm->allCardsCache().size(), 1u);
}

TEST_F(ScreenCaptureServiceTest, ThePngIsEncodedOffTheCallingThreadAndStillDeliveredAfterANewFlow)
{
    service->setEditAfterCapture(false);
    pool.setMaxThreadCount(1);
    QSemaphore gate;
    // Holds the pool's single thread, so the encode stays queued and the state before it can be
    // checked.
    pool.start([&gate] { gate.acquire(); });

    service->handleCapturedImage(retinaCapture());
    EXPECT_EQ(service->workInFlight(), 1);
    EXPECT_TRUE(vm->allCardsCache().empty()) << "the card was made before its PNG";
    // Delivery does not depend on the session still being current: the queued capture must arrive
    // even so.
    service->beginSession(); // the user starts another capture meanwhile
    gate.release();
    pool.waitForDone();
    QCoreApplication::processEvents();
    ASSERT_EQ(vm->allCardsCache().size(), 1u);
    EXPECT_EQ(QImage::fromData(vm->allCardsCache().front()->contentWithoutHolding()).size(), QSize(600, 400));

    // A service gone before its encode finishes drops the result quietly.
    pool.start([&gate] { gate.acquire(); });
    service->handleCapturedImage(retinaCapture());
    // The encode is still queued here. Its result comes back with no service to receive it, and
    // the card count must stay at 1.
    service.reset();
    gate.release();
    pool.waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(vm->allCardsCache().size(), 1u);
}

TEST_F(ScreenCaptureServiceTest, ShiftSlowsThePointerOnlyInRegionModeAndThePicker)
{
    std::vector<QPointF> warps;
    // A service with only what tracking needs, and no capturer, so that pointer warps are the sole
    // effect to record.
    ScreenCaptureService::Dependencies deps;
    deps.defaults = defaults.get();
    deps.windows = &capture;
    deps.picturesFolder = pictures;
    deps.warpPointer = [&warps](QPointF p) { warps.push_back(p); };
    ScreenCaptureService tracked(deps);

    struct Case {
        ScreenCaptureService::Mode mode;
        bool picker;
        QPointF after;
    };
    const Case cases[] = {
        {ScreenCaptureService::Mode::region, false, {502, 500}},
        {ScreenCaptureService::Mode::window, false, {600, 500}},
        {ScreenCaptureService::Mode::fullScreen, false, {600, 500}},
        {ScreenCaptureService::Mode::window, true, {502, 500}},
    };
    for (const Case& c : cases) {
        tracked.setCurrentMode(c.mode);
        tracked.setColorPickerActive(c.picker);
        tracked.startMouseTracking(QPointF(500, 500));
        tracked.shiftChanged(true);
        tracked.trackPointer(QPointF(600, 500), QPointF(100, 0), true);
        EXPECT_EQ(tracked.globalMouseLocation(), c.after) << int(c.mode) << c.picker;
        tracked.stopMouseTracking();
        // Shift is never released in this test; stopping the tracking must end precision mode by
        // itself.
        EXPECT_FALSE(tracked.isPrecisionModeActive());
    }
    // One warp for each of the two slowed cases; at normal speed the real pointer is left alone.
    EXPECT_EQ(warps.size(), 2u);
    // Without a capturer there is nothing to capture.
    EXPECT_FALSE(tracked.captureFullScreen(0));
}

TEST_F(ScreenCaptureServiceTest, PickedColoursBecomePaletteCards)
{
    service->handlePickedColor(QColor(0xFF, 0x57, 0x33));
    ASSERT_EQ(vm->allCardsCache().size(), 1u);
    auto card = vm->allCardsCache().back();
    EXPECT_EQ(card->type(), CardType::palette);
    EXPECT_EQ(card->paletteColors(), QStringList{"#FF5733"});
    EXPECT_EQ(card->width(), 180);
    // A single colour gives its hex digits to the name; a larger palette uses its first colour and
    // adds the count.
    EXPECT_EQ(card->sourceFileName(), QStringLiteral("Palette_FF5733.palette"));
    EXPECT_EQ(card->sourceFileExtension(), QStringLiteral("PALETTE"));
    EXPECT_EQ(card->sourceDimensionsText(), QStringLiteral("180 x 180"));
    EXPECT_EQ(usageSink->signalsNamed(UsageSignalNames::cardAdded).back().parameters.value("method"),
              QStringLiteral("color_picker"));

    // A batch of two plus the clicked colour: one card of three, in order.
    service->appendPendingPickedColor(QColor(0xFF, 0x57, 0x33));
    service->appendPendingPickedColor(QColor(0x00, 0xAA, 0x00));
    service->handlePickedColor(QColor(0x11, 0x11, 0x11)); // leaves the batch alone
    EXPECT_EQ(service->pendingPickedColorHexes().size(), 2);
    // The clicked colour goes in last, after those already waiting.
    EXPECT_TRUE(service->commitPendingPickedColors(QColor(0x00, 0x00, 0xFF)));
    // The variable still holds the first palette here, so its place is noted before the new card
    // replaces it.
    const qint64 below = card->orderIndex();
    card = vm->allCardsCache().back();
    EXPECT_EQ(card->paletteColors(), (QStringList{"#FF5733", "#00AA00", "#0000FF"}));
    // Each new palette stacks above the cards before it.
    EXPECT_GT(card->orderIndex(), below);
    EXPECT_EQ(card->sourceFileName(), QStringLiteral("Palette_FF5733_3colors.palette"));
    EXPECT_TRUE(service->pendingPickedColorHexes().isEmpty());

    const size_t cards = vm->allCardsCache().size();
    // The batch was emptied by the commit above. With no colours waiting, neither a bare commit
    // nor one with an invalid colour makes a card.
    EXPECT_FALSE(service->commitPendingPickedColors());
    EXPECT_FALSE(service->commitPendingPickedColors(QColor()));
    EXPECT_EQ(vm->allCardsCache().size(), cards);
    // Without a colour to name it after, the file name falls back to a fixed word.
    EXPECT_EQ(ScreenCaptureService::paletteFileName({}), QStringLiteral("Palette_Palette.palette"));
}

} // namespace
} // namespace quorvane::test
