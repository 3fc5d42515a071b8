/*
 * Runs the view model's save command from the chooser's answer to the file on disk. A scripted
 * chooser stands in for the save dialog: it records the request and answers at once, so a test can
 * look at the file, the alerts and the log as soon as saveCardContent returns. The cases cover the
 * content written for each card type, the proposed name, cancelling, and failures, which must
 * leave old files alone and end in an alert. One test exports a live card directly, through its
 * snapshot.
 */
#include "viewmodels/export/CardExport.h"
#include "viewmodels/export/SaveFileChooser.h"

#include "viewmodels/model/ViewModelFixture.h"
#include "platform/files/AppPaths.h"

#include <QBuffer>
#include <QImage>

namespace quorvane::test {

namespace {

// Answers the save dialog at once with a prepared path (none: Cancel).
class ScriptedSaveChooser final : public SaveFileChooser {
public:
    // Must be set before saveCardContent is called, because it is read during that call.
    std::optional<QString> answer;
    std::vector<SaveFileRequest> requests;

    // Records the request before calling done, so a test can inspect it whatever the answer leads
    // to. done runs inside this call, which makes the save synchronous for the tests.
    void chooseSaveFile(const SaveFileRequest& request,
                        std::function<void(std::optional<QString>)> done) override
    {
        requests.push_back(request);
        done(answer);
    }
};

class SaveContentTest : public ViewModelTest {
protected:
    void SetUp() override
    {
        ViewModelTest::SetUp();
        vm->setSaveFileChooser(&chooser);
    }

    // Stores a card with the given bytes and, optionally, a media file path. It sets no source
    // file name, so the proposed name is not taken from one.
    CardPtr saveCard(CardType type, const QByteArray& content, std::optional<QString> sourcePath = {})
    {
        auto card = makeCard(QStringLiteral("card"), type);
        card->setContent(content);
        card->setSourceFilePath(sourcePath);
        return storeCard(card);
    }

    void put(const QString& filePath, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(filePath).absolutePath());
        QFile file(filePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    ScriptedSaveChooser chooser;
};

} // namespace

TEST_F(SaveContentTest, EachKindWritesItsContent)
{
    put(path(QStringLiteral("media/IMG.jpg")), "media file bytes");
    struct Case {
        CardType type;
        QByteArray content;
        std::optional<QString> source;
        QByteArray expected;
        QString firstFilter;
    };
    // The first filter follows the card type, not the file: a .jpg source still offers PNG first,
    // and the video row copies the same .jpg bytes unchanged. A group has nothing to write and
    // yields an empty file here, whereas CardExport::writeFile refuses groups.
    const Case cases[] = {
        {CardType::group, {}, {}, {}, QStringLiteral("Plain text (*.txt)")},
        {CardType::palette, "[\"#FF0000\",\"#00FF00\"]", {}, "[\"#FF0000\",\"#00FF00\"]",
         QStringLiteral("Quorvane palette (*.palette)")},
        {CardType::image, {}, path(QStringLiteral("media/IMG.jpg")), "media file bytes",
         QStringLiteral("PNG image (*.png)")},
        {CardType::image, QByteArray("\x89PNG\r\n", 6), {}, QByteArray("\x89PNG\r\n", 6),
         QStringLiteral("PNG image (*.png)")},
        {CardType::video, {}, path(QStringLiteral("media/IMG.jpg")), "media file bytes",
         QStringLiteral("MPEG-4 video (*.mp4 *.m4v)")},
        {CardType::comment, QStringLiteral("héllo").toUtf8(), {}, QStringLiteral("héllo").toUtf8(),
         QStringLiteral("Plain text (*.txt)")},
        {CardType::text, QStringLiteral("# Titel ü").toUtf8(), {}, QStringLiteral("# Titel ü").toUtf8(),
         QStringLiteral("Plain text (*.txt *.md *.markdown)")},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The targets out/0, out/1 and so on have no extension, so finding the file under exactly
        // this name shows that the chosen path is used as given.
        const QString target = path(QStringLiteral("out/%1").arg(n++));
        QDir().mkpath(path(QStringLiteral("out")));
        chooser.answer = target;
        const auto card = saveCard(c.type, c.content, c.source);
        vm->saveCardContent(card);
        // Checked apart from the content, because the group row expects empty bytes, and these
        // alone would not show that a file was created.
        EXPECT_TRUE(QFile::exists(target)) << toString(c.type).toStdString();
        EXPECT_EQ(readFileBytes(target), c.expected) << toString(c.type).toStdString();
        // The chooser is shared by the whole loop, so the newest request is the one that belongs
        // to this card.
        EXPECT_EQ(chooser.requests.back().nameFilters.front(), c.firstFilter);
        EXPECT_EQ(chooser.requests.back().proposedName,
                  CardExport::fileName(CardExport::snapshot(*card)));
    }
    EXPECT_TRUE(alerts.shown().empty());
}

TEST_F(SaveContentTest, CancelWritesNothing)
{
    chooser.answer = std::nullopt;
    vm->saveCardContent(saveCard(CardType::palette, "[]"));
    // Shows that the dialog was really asked, so the missing file is due to the cancel and not to
    // a save that stopped earlier.
    ASSERT_EQ(chooser.requests.size(), 1u);
    EXPECT_EQ(QDir(path()).entryList({QStringLiteral("*.palette")}, QDir::Files), QStringList());
    EXPECT_TRUE(alerts.shown().empty());
}

TEST_F(SaveContentTest, ProposedNameIsSanitised)
{
    // Cancelling is enough here, since the proposed name is already in the request when the answer
    // is given.
    chooser.answer = std::nullopt;
    auto card = makeCard(QStringLiteral("x"), CardType::image);
    card->setSourceFileName(QStringLiteral("../../etc/passwd"));
    vm->saveCardContent(storeCard(card));
    EXPECT_EQ(chooser.requests.back().proposedName, QStringLiteral("passwd"));
}

TEST_F(SaveContentTest, ChoosingTheCardsOwnMediaFileKeepsIt)
{
    const QString media = path(QStringLiteral(".Quorvane_SUPPORT/ABC.jpg"));
    put(media, "the only copy");
    chooser.answer = media;
    // The chosen path equals the card's source path and the card has no stored bytes, so this file
    // is the sole source of the image. The save has to count as a success and leave it untouched.
    vm->saveCardContent(saveCard(CardType::image, {}, media));
    EXPECT_EQ(readFileBytes(media), QByteArray("the only copy"));
    EXPECT_TRUE(alerts.shown().empty());
}

TEST_F(SaveContentTest, FailedSaveKeepsTheOldFileAndShowsAnAlert)
{
    // A folder at the chosen name cannot be replaced, for root too.
    put(path(QStringLiteral("taken/inside")), "old");
    chooser.answer = path(QStringLiteral("taken"));
    vm->saveCardContent(saveCard(CardType::palette, "[]"));
    EXPECT_EQ(readFileBytes(path(QStringLiteral("taken/inside"))), QByteArray("old"));
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown().front().alert.messageText, QStringLiteral("Could Not Save Card"));
    // The detail text is just required to be present, while the title and the log prefix are
    // compared literally.
    EXPECT_FALSE(alerts.shown().front().alert.informativeText.isEmpty());
    ASSERT_FALSE(logLines.isEmpty());
    EXPECT_TRUE(logLines.back().startsWith(QStringLiteral("Failed to save card content: ")));
}

TEST_F(SaveContentTest, TextThatIsNotUtf8EndsInAnAlert)
{
    chooser.answer = path(QStringLiteral("bad.txt"));
    // The byte 0xff cannot occur in UTF-8, so no text can be decoded from the card. The save then
    // ends like one for a card without text, and no file may appear at the chosen path.
    vm->saveCardContent(saveCard(CardType::text, QByteArray("\xff\xfe\xfa bad", 7)));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("bad.txt"))));
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown().front().alert.informativeText, QStringLiteral("Cannot extract text content"));
}

TEST_F(SaveContentTest, UnreadableImageFileFallsBackToPngOfTheStoredBytes)
{
    // Width and height differ, so swapped dimensions would be noticed after the round trip.
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    // BMP is chosen because its data starts with BM: a PNG signature in the output proves that the
    // stored bytes were converted and not merely copied.
    ASSERT_TRUE(image.save(&buffer, "BMP"));
    // A regular file whose read fails: the copy fails after opening it.
    chooser.answer = path(QStringLiteral("fallback.png"));
    // On Linux this file opens, but reading it from the start fails because address 0 is not
    // mapped. The save has to recover from an error in the middle of copying, not just from a
    // missing file.
    vm->saveCardContent(saveCard(CardType::image, bmp, QStringLiteral("/proc/self/mem")));
    const QByteArray written = readFileBytes(path(QStringLiteral("fallback.png")));
    ASSERT_TRUE(written.startsWith("\x89PNG"));
    const QImage back = QImage::fromData(written, "PNG");
    EXPECT_EQ(back.size(), QSize(3, 2));
    EXPECT_EQ(back.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_TRUE(alerts.shown().empty());
}

TEST_F(SaveContentTest, LiveCardExportsItsCurrentText)
{
    AppPaths::Roots roots;
    // Needed because this fixture's SetUp sets no roots itself. Only the temp root matters for the
    // export.
    roots.temp = path(QStringLiteral("tmp"));
    QDir().mkpath(roots.temp);
    AppPaths::setRootsForTesting(roots);
    const auto card = saveCard(CardType::text, "first");
    // Changes the text after the card was stored, so the export shows whether the snapshot reads
    // the live card or the content it was stored with.
    card->setStringContent(QStringLiteral("second"));
    const auto exported = CardExport::exportToTempFile(CardExport::snapshot(*card));
    // Reset before the assertions, since a failing ASSERT returns from the test and would leave
    // the override in place for later tests.
    AppPaths::setRootsForTesting({});
    ASSERT_TRUE(exported.ok()) << exported.errorString().toStdString();
    EXPECT_TRUE(exported->startsWith(path(QStringLiteral("tmp/"))));
    EXPECT_EQ(readFileBytes(*exported), QByteArray("second"));
}

TEST_F(SaveContentTest, NoChooserAsksNothing)
{
    // The fixture's chooser still exists but is no longer connected, so an empty request list
    // shows that the save stopped quietly.
    vm->setSaveFileChooser(nullptr);
    vm->saveCardContent(saveCard(CardType::palette, "[]"));
    EXPECT_TRUE(chooser.requests.empty());
}

} // namespace quorvane::test
