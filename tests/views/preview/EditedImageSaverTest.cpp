/*
 * Checks how an edited picture is written back to its card. The fixture points the managed media
 * folder at a test folder, managedImageCard puts a picture file and its card there, requestFor
 * decodes that file into a request, and runSave starts the saver and waits for its finished
 * signal. The tests then compare three things that have to agree after a save: the card's record,
 * the bytes on disk and the list of files left in the folder. Saving ends asynchronously, so a
 * test that calls start itself has to run the event loop before it looks at the result.
 */
#include "media/images/ImageCache.h"
#include "media/store/ManagedMediaStore.h"
#include "support/FlattenedCopy.h"
#include "viewmodels/model/ViewModelFixture.h"
#include "views/preview/EditedImageSaver.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QSignalSpy>

using namespace quorvane;

namespace {

// Owns the saver under test and the services it reports to. The alerts, sounds, vm and log used in
// the tests come from the base fixture.
class EditedImageSaverTest : public test::ViewModelTest {
protected:
    void SetUp() override
    {
        // The base fixture has to be set up first, because path() and vm are used below.
        ViewModelTest::SetUp();
        // This is a static override that outlives the fixture object, so TearDown has to clear it
        // or the next test would inherit this folder.
        ManagedMediaStore::setBaseFolderForTesting(managedFolder());
        // QImageWriter does not create missing folders, so the managed folder has to exist before
        // the first card is made.
        QDir().mkpath(managedFolder());
        EditedImageSaver::Services services;
        services.images = &images;
        services.alerts = &alerts;
        services.sounds = &sounds;
        services.deliverCapture = [this](const std::shared_ptr<QorCard>& card) { delivered.push_back(card); };
        saver = std::make_unique<EditedImageSaver>(*vm, services);
    }
    void TearDown() override
    {
        // The saver was built on *vm and holds pointers to this fixture's services, so it goes
        // before the base class takes its own parts down.
        saver.reset();
        ManagedMediaStore::setBaseFolderForTesting({});
        ViewModelTest::TearDown();
    }
    QString managedFolder() const { return path(QStringLiteral(".Quorvane_SUPPORT")); }

    // An image card whose file is in the managed folder, as an import leaves it.
    CardPtr managedImageCard(const QImage& image, const char* format, const QString& extension,
                             QImageIOHandler::Transformations transform = QImageIOHandler::TransformationNone)
    {
        // The card is made before the file because the managed file name is derived from the
        // card's id and the extension.
        auto card = makeCard(QStringLiteral("Photo"));
        const QString file = QDir(managedFolder()).filePath(ManagedMediaStore::fileName(card->id(), extension));
        QImageWriter writer(file, format);
        // The transformation is stored as orientation metadata beside the pixels. A 40 by 20
        // picture written with a 90 degree turn still has 40 by 20 pixels in the file and only
        // reads as 20 by 40 once the turn is applied.
        writer.setTransformation(transform);
        EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
        card->setSourceFilePath(file);
        card->setSourceFileName(QStringLiteral("Photo.") + extension);
        storeCard(card);
        return card;
    }

    EditedImageRequest requestFor(const CardPtr& card, AnnotationList annotations = {})
    {
        EditedImageRequest request;
        request.card = card;
        // The picture is decoded by the same function for each test, from the card's path and
        // content. A card without a file passes an empty path and is decoded from its content.
        request.image = ImageCache::decodeCard(card->sourceFilePath().value_or(QString()), CardContentSource::fromCard(*card));
        request.annotations = std::move(annotations);
        // With the view as large as the picture, one unit in a shape's coordinates is one picture
        // pixel, which is what lets the tests name exact pixels afterwards.
        request.viewSize = request.image.size();
        return request;
    }

    // Runs one save to its end and returns the outcome, the first argument of finished. It also
    // covers a save that ends inside start, since the signal may come before or after start
    // returns.
    EditedImageSaver::Outcome runSave(EditedImageRequest request)
    {
        // The spy has to be connected before start, or a finish signalled from within start would
        // be missed.
        QSignalSpy spy(saver.get(), &EditedImageSaver::finished);
        const bool started = saver->start(std::move(request));
        // Waiting is only right when the save began and has not reported yet. QSignalSpy::wait
        // looks for a new signal, so after an early finish it would sit out the full 20 seconds
        // and fail.
        if (spy.isEmpty() && started) {
            EXPECT_TRUE(spy.wait(20000));
        }
        EXPECT_EQ(spy.size(), 1);
        // The fallback only keeps front() from being called on an empty list. The count check
        // above has already failed the test by then.
        return spy.isEmpty() ? EditedImageSaver::Outcome::nothingToSave
                             : spy.front().front().value<EditedImageSaver::Outcome>();
    }

    // Makes a short red stroke through the middle of the picture. Shape coordinates count from the
    // picture's centre, so in a 300 by 200 picture it runs from x 145 to 155 and covers pixel
    // (150, 100). Each call gives a fresh id, so copies changed into other shapes stay distinct.
    static AnnotationItem redLine()
    {
        AnnotationItem item;
        item.id = QUuid::createUuid();
        item.type = AnnotationType::line;
        item.startPoint = {-5, 0};
        item.endPoint = {5, 0};
        item.color = Qt::red;
        item.lineWidth = 2;
        return item;
    }

    ImageCache images{64 << 20, 64 << 20};
    std::vector<std::shared_ptr<QorCard>> delivered;
    // Held by pointer so that a test can destroy the saver while a save is still running.
    std::unique_ptr<EditedImageSaver> saver;
};

QImage solidImage(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace

// Covers a change of both format and orientation: the jpg becomes a png under a new name, and the
// turn moves from metadata into the pixels.
TEST_F(EditedImageSaverTest, RotatedJpegBecomesAnUprightManagedPngAndTheOldFileGoesAfterTheSave)
{
    auto card = managedImageCard(solidImage(40, 20, Qt::blue), "jpeg", QStringLiteral("jpg"),
                                 QImageIOHandler::TransformationRotate90);
    // Copied before the save, because the card's path is replaced by it.
    const QString oldFile = *card->sourceFilePath();
    ASSERT_EQ(runSave(requestFor(card, {redLine()})), EditedImageSaver::Outcome::savedInPlace);

    // The card's id stays the same, so only the extension tells the new managed name from the old
    // one.
    const QString newFile = QDir(managedFolder()).filePath(ManagedMediaStore::fileName(card->id(), "png"));
    EXPECT_EQ(card->sourceFilePath(), newFile);
    EXPECT_EQ(card->sourceFileName(), QStringLiteral("Photo.png"));
    EXPECT_EQ(card->sourceFileExtension(), QStringLiteral("PNG"));
    EXPECT_FALSE(QFileInfo::exists(oldFile));
    // QImageReader ignores orientation metadata unless told otherwise, so a size of 20 by 40 read
    // here proves that the pixels themselves were turned.
    QImageReader reader(newFile);
    EXPECT_EQ(reader.format(), "png");
    EXPECT_EQ(reader.read().size(), QSize(20, 40)); // upright
    EXPECT_EQ(card->content(), test::readFileBytes(newFile));
    EXPECT_TRUE(vm->localThumbnailCardIDs().contains(card->id()));
}

// The edit still counts as saved in place when the board's own save fails, but the old jpg has to
// stay. Otherwise a board read back from its last good save could name a file that is gone.
TEST_F(EditedImageSaverTest, OldFileSurvivesAFailedBoardSave)
{
    auto card = managedImageCard(solidImage(30, 30, Qt::green), "jpeg", QStringLiteral("jpg"));
    const QString oldFile = *card->sourceFilePath();
    // Set right before the edit, after the card has been stored, so that the save that fails is
    // the one following the edit.
    context()->setFailNextSaveForTesting(QStringLiteral("disk full"));
    ASSERT_EQ(runSave(requestFor(card, {redLine()})), EditedImageSaver::Outcome::savedInPlace);
    EXPECT_TRUE(QFileInfo::exists(oldFile));
}

// A card may point at a user's own file anywhere on disk. The edit goes to a new file in the
// managed folder and the card is moved over to it, while the outside file keeps its exact bytes.
TEST_F(EditedImageSaverTest, FileOutsideTheManagedFolderIsNeverTouched)
{
    const QString outside = path(QStringLiteral("elsewhere/photo.png"));
    // QImage::save does not create folders, so the parent folder is made first.
    QDir().mkpath(QFileInfo(outside).path());
    ASSERT_TRUE(solidImage(16, 16, Qt::yellow).save(outside));
    const QByteArray original = test::readFileBytes(outside);
    auto card = makeCard(QStringLiteral("Outside"));
    card->setSourceFilePath(outside);
    storeCard(card);

    ASSERT_EQ(runSave(requestFor(card, {redLine()})), EditedImageSaver::Outcome::savedInPlace);
    EXPECT_EQ(test::readFileBytes(outside), original);
    EXPECT_TRUE(ManagedMediaStore::isInsideFolder(*card->sourceFilePath()));
    // Without a stored file name, the base name comes from the path.
    EXPECT_EQ(card->sourceFileName(), QStringLiteral("photo.png"));
}

TEST_F(EditedImageSaverTest, AFailedWriteChangesNothingAndSaysSo)
{
    // The card's own file is a jpg, so the blocked png name is a different path and the original
    // can be checked for survival afterwards.
    auto card = managedImageCard(solidImage(20, 20, Qt::gray), "jpeg", QStringLiteral("jpg"));
    // A folder where the new file would go makes the write fail.
    ASSERT_TRUE(QDir().mkpath(QDir(managedFolder()).filePath(ManagedMediaStore::fileName(card->id(), "png"))));
    // Path and time are noted before the attempt. A failed write must leave both as they were, or
    // the card would look edited without a file to show for it.
    const auto pathBefore = card->sourceFilePath();
    const QDateTime updatedBefore = card->updatedAt();

    EXPECT_EQ(runSave(requestFor(card, {redLine()})), EditedImageSaver::Outcome::failed);
    EXPECT_EQ(card->sourceFilePath(), pathBefore);
    EXPECT_TRUE(card->content().isEmpty());
    EXPECT_EQ(card->updatedAt(), updatedBefore);
    EXPECT_TRUE(QFileInfo::exists(*pathBefore));
    // The count is asserted, not just expected, because front() on an empty list would be
    // undefined.
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown().front().alert.messageText, QStringLiteral("Failed to save the edited image"));
    EXPECT_TRUE(logged(QStringLiteral("Failed to save the edited image")));
}

TEST_F(EditedImageSaverTest, ColourProfileAndSixteenBitsAreKept)
{
    // Sixteen bits per channel, so that a detour through eight bits shows up in the numbers
    // checked at the end.
    QImage p3(24, 24, QImage::Format_RGBA64);
    p3.fill(QColor::fromRgba64(100, 30000, 60000, 65535));
    p3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    auto card = managedImageCard(p3, "png", QStringLiteral("png"));
    auto request = requestFor(card, {redLine()});
    // Confirms that decoding kept the profile. If the later checks fail, the loss then lies in the
    // save and not in the request.
    ASSERT_EQ(request.image.colorSpace().primaries(), QColorSpace::Primaries::DciP3D65);
    ASSERT_EQ(runSave(request), EditedImageSaver::Outcome::savedInPlace);

    const QImage saved(*card->sourceFilePath());
    EXPECT_EQ(saved.colorSpace().primaries(), QColorSpace::Primaries::DciP3D65);
    EXPECT_EQ(saved.depth(), 64);
    // Pixel (1, 1) lies clear of the stroke in the middle. The value 30000 cannot survive eight
    // bits: those widen in steps of 257, and the nearest ones are 29812 and 30069.
    EXPECT_EQ(saved.pixelColor(1, 1).rgba64().green(), 30000);
}

// An animated card is left as it is. The edit is made on one frame and becomes a card of its own,
// and without a frame there is nothing to save.
TEST_F(EditedImageSaverTest, AnimatedCardsAreNeverRewritten)
{
    auto gif = makeCard(QStringLiteral("Loop"));
    gif->setIsAnimatedImage(true);
    gif->setSourceFileName(QStringLiteral("Loop.GIF"));
    // These bytes are only a marker for the comparisons below and need not decode as a picture.
    gif->setContent(QByteArray("GIF89a-not-touched"));
    storeCard(gif);
    vm->refreshAllCards(false);

    // No frame to work from: nothing changes, and it is logged.
    EditedImageRequest none;
    none.card = gif;
    // A still picture is supplied on purpose: for an animated card it does not stand in for the
    // missing animatedFrame.
    none.image = solidImage(8, 8, Qt::red);
    none.viewSize = {8, 8};
    EXPECT_EQ(runSave(none), EditedImageSaver::Outcome::nothingToSave);
    EXPECT_EQ(gif->content(), QByteArray("GIF89a-not-touched"));
    EXPECT_TRUE(logged(QStringLiteral("no frame to work from")));

    EditedImageRequest frame = none;
    frame.animatedFrame = solidImage(12, 10, Qt::cyan);
    frame.annotations = {redLine()};
    frame.viewSize = {12, 10};
    // This run uses its own spy instead of runSave because it also needs the third signal
    // argument, the created card.
    QSignalSpy spy(saver.get(), &EditedImageSaver::finished);
    ASSERT_TRUE(saver->start(frame));
    ASSERT_TRUE(spy.wait(20000));
    EXPECT_EQ(spy.front().at(0).value<EditedImageSaver::Outcome>(), EditedImageSaver::Outcome::createdCard);
    const auto created = spy.front().at(2).value<std::shared_ptr<QorCard>>();
    ASSERT_TRUE(created);
    // The old extension is dropped before the suffix is added, so Loop.GIF gives Loop_edited.png.
    EXPECT_EQ(created->sourceFileName(), QStringLiteral("Loop_edited.png"));
    // The size follows the 12 by 10 frame and not the 8 by 8 still picture that is also in the
    // request.
    EXPECT_EQ(created->width(), 12);
    EXPECT_EQ(QImage::fromData(created->content()).size(), QSize(12, 10));
    EXPECT_EQ(gif->content(), QByteArray("GIF89a-not-touched"));
    // Counts over both runs of this test, so the two together played exactly one sound.
    EXPECT_EQ(sounds.played.size(), 1u);
}

TEST_F(EditedImageSaverTest, ASecondSaveIsRefusedWhileOneRuns)
{
    auto card = managedImageCard(solidImage(20, 20, Qt::gray), "png", QStringLiteral("png"));
    QSignalSpy spy(saver.get(), &EditedImageSaver::finished);
    // No shapes are passed, and the save still starts.
    ASSERT_TRUE(saver->start(requestFor(card)));
    EXPECT_TRUE(saver->isSaving());
    EXPECT_FALSE(saver->start(requestFor(card)));
    // wait only counts signals that arrive after it is called. This works because no event loop
    // has run since the first start, so its result is still to be delivered.
    ASSERT_TRUE(spy.wait(20000));
    EXPECT_FALSE(saver->isSaving());
}

TEST_F(EditedImageSaverTest, ClosingWithASavePendingDoesNotCrash)
{
    auto card = managedImageCard(solidImage(400, 400, Qt::gray), "png", QStringLiteral("png"));
    const QByteArray fileBefore = test::readFileBytes(*card->sourceFilePath());
    ASSERT_TRUE(saver->start(requestFor(card, {redLine()})));
    // Destroys the saver while its work may still be on the thread pool.
    saver.reset();
    // The pool is drained first and the event queue second. The other way round, a result posted
    // by a worker that finished late would go undelivered and the test would miss its effect.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(card->content().isEmpty());
    // The file the worker wrote meanwhile never took the card's file's place.
    EXPECT_EQ(test::readFileBytes(*card->sourceFilePath()), fileBefore);
    // One entry with the card's own name means the worker's unfinished file was removed as well.
    EXPECT_EQ(QDir(managedFolder()).entryList(QDir::Files), QStringList{QFileInfo(*card->sourceFilePath()).fileName()});
}

TEST_F(EditedImageSaverTest, TheManagedFileHoldsThePictureTheBoardRecords)
{
    auto card = managedImageCard(solidImage(300, 200, Qt::gray), "png", QStringLiteral("png"));
    ASSERT_EQ(runSave(requestFor(card, {redLine()})), EditedImageSaver::Outcome::savedInPlace);
    const QByteArray file = test::readFileBytes(*card->sourceFilePath());
    EXPECT_EQ(file, card->content());
    EXPECT_EQ(card->sourceFileSizeBytes(), file.size());
    const QImage saved = QImage::fromData(file);
    EXPECT_EQ(saved.size(), QSize(300, 200));
    // Qt::gray has a red value of 160, so a value above 200 at the centre can only come from the
    // red stroke.
    EXPECT_GT(saved.pixelColor(150, 100).red(), 200) << "the shape is in the file";
    EXPECT_EQ(QDir(managedFolder()).entryList(QDir::Files), QStringList{QFileInfo(*card->sourceFilePath()).fileName()});
}

// A picture large enough that its PNG is deflated in bands on several
// threads, marked with a stroke, a rectangle and a mosaic across band edges:
// the file holds exactly the picture with the shapes drawn, and the card's
// record follows it.
TEST_F(EditedImageSaverTest, ALargeAnnotatedPictureIsSavedPixelForPixel)
{
    QImage photo(1500, 1100, QImage::Format_RGB32);
    // A fixed seed gives the same picture on each run, so a failure can be repeated.
    QRandomGenerator random(11);
    // Red follows the column, green the row plus noise from 0 to 7, and blue mixes both.
    // Neighbouring rows differ, so a band written in the wrong place would change the picture.
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            line[x] = qRgb(x & 255, (y + int(random.generate() & 7)) & 255, (x ^ y) & 255);
    }
    auto card = managedImageCard(photo, "png", QStringLiteral("png"));
    AnnotationItem rectangle = redLine();
    rectangle.type = AnnotationType::rectangle;
    rectangle.startPoint = {-300, -200};
    rectangle.endPoint = {250, 310};
    AnnotationItem mosaic = redLine();
    mosaic.type = AnnotationType::mosaic;
    mosaic.startPoint = {-100, -400};
    mosaic.endPoint = {200, 450};
    AnnotationItem line = redLine();
    line.startPoint = {-700, 500};
    line.endPoint = {700, -500};
    line.lineWidth = 9;
    auto request = requestFor(card, {mosaic, rectangle, line});
    // The expected picture is drawn from the same request before the save and without the saver,
    // so the comparison does not lean on the code under test.
    const auto expected = test::flattenedCopy(request.image, request.annotations, request.viewSize, request.fitMode);
    ASSERT_TRUE(expected.ok());

    ASSERT_EQ(runSave(request), EditedImageSaver::Outcome::savedInPlace);
    const QByteArray file = test::readFileBytes(*card->sourceFilePath());
    EXPECT_EQ(file, card->content());
    const QImage saved = QImage::fromData(file, "png");
    ASSERT_EQ(saved.size(), photo.size());
    // Both sides are brought to one format, as images in different formats could differ without a
    // visible change.
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), expected.value().convertToFormat(QImage::Format_RGB32));
    EXPECT_NE(saved.convertToFormat(QImage::Format_RGB32), photo) << "the shapes are in the file";
    EXPECT_EQ(card->sourcePixelWidth(), 1500);
    EXPECT_EQ(card->sourcePixelHeight(), 1100);
    EXPECT_EQ(card->sourceFileSizeBytes(), file.size());
    EXPECT_TRUE(vm->localThumbnailCardIDs().contains(card->id()));
    EXPECT_EQ(QDir(managedFolder()).entryList(QDir::Files), QStringList{QFileInfo(*card->sourceFilePath()).fileName()});
}

// What the board's save keeps after an edit: the saved picture beside its new
// path for a card with a file, the picture alone for a card without one.
TEST_F(EditedImageSaverTest, TheStoreKeepsTheSavedPictureOfACardWithOrWithoutAFile)
{
    auto card = managedImageCard(solidImage(64, 48, Qt::gray), "jpeg", QStringLiteral("jpg"));
    // Gives the card bytes of its own beside the file before the edit, so old content is there to
    // be replaced.
    card->setContent(test::readFileBytes(*card->sourceFilePath()));
    saveStore();
    ASSERT_EQ(runSave(requestFor(card, {redLine()})), EditedImageSaver::Outcome::savedInPlace);

    // A second container on the same store file reads what was really written, not the card
    // objects still in memory.
    auto reopened = ModelContainer::open(path(QStringLiteral("Quorvane.store")));
    ASSERT_TRUE(reopened.ok());
    auto cards = reopened.value()->mainContext()->fetch<QorCard>();
    ASSERT_TRUE(cards.ok());
    ASSERT_EQ(cards.value().size(), 1u);
    const QorCard& stored = *cards.value().front();
    EXPECT_EQ(stored.content(), test::readFileBytes(*card->sourceFilePath()));
    EXPECT_EQ(stored.sourceFilePath(), card->sourceFilePath());
    EXPECT_EQ(QImage(*stored.sourceFilePath()).size(), QSize(64, 48));

    auto inBoard = makeCard(QStringLiteral("Pasted"));
    QByteArray png;
    {
        // The inner scope ends the buffer's use of png before the bytes are handed to the card.
        QBuffer buffer(&png);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(solidImage(20, 10, Qt::blue).save(&buffer, "PNG"));
    }
    inBoard->setContent(png);
    storeCard(inBoard);
    ASSERT_EQ(runSave(requestFor(inBoard, {redLine()})), EditedImageSaver::Outcome::savedInPlace);
    // A card that had no file does not gain one. The edited picture lives in its content alone.
    EXPECT_FALSE(inBoard->sourceFilePath().has_value());
    const QImage kept = QImage::fromData(inBoard->content());
    EXPECT_EQ(kept.size(), QSize(20, 10));
    EXPECT_NE(kept.convertToFormat(QImage::Format_RGB32), solidImage(20, 10, Qt::blue)) << "the shape is in it";
}

TEST_F(EditedImageSaverTest, APictureChangedWhileTheShapesWereDrawnIsNotWrittenOver)
{
    auto card = managedImageCard(solidImage(30, 20, Qt::blue), "png", QStringLiteral("png"));
    const QString file = *card->sourceFilePath();
    const QByteArray current = test::readFileBytes(file);
    const QDateTime updatedBefore = card->updatedAt();
    EditedImageRequest request = requestFor(card, {redLine()});
    // Stands in for a picture that was replaced while the shapes were being drawn. A save based on
    // the old picture would undo that change, so it has to end as staleBase and leave file, path
    // and time alone.
    request.pictureIsCurrent = [] { return false; };

    EXPECT_EQ(runSave(std::move(request)), EditedImageSaver::Outcome::staleBase);
    EXPECT_EQ(test::readFileBytes(file), current);
    EXPECT_EQ(card->sourceFilePath(), file);
    EXPECT_EQ(card->updatedAt(), updatedBefore);
    EXPECT_FALSE(saver->isSaving());
    // No half-made file is left beside the card's own.
    EXPECT_EQ(QDir(managedFolder()).entryList(QDir::Files), QStringList{QFileInfo(file).fileName()});
}
