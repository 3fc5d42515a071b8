/*
 * Turns cards into the mime data of a drag and checks what lands on disk. The data carries the
 * card ids from the start, while the files are written below a given root when a target first asks
 * for them, in a drag folder of their own. Some tests call the folder and export steps directly to
 * check names and contents. The last one removes what earlier drags left behind.
 */
#include "views/grid/CardDragExport.h"

#include "models/QorCard.h"
#include "support/TempDir.h"
#include "viewmodels/explorer/ExplorerCardSelectionPayload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// The tests need nothing beyond the temporary directory that the base gives them through path().
class CardDragExportTest : public TempDirTest {};

std::shared_ptr<QorCard> namedCard(const QString& name, QByteArray bytes, CardType type = CardType::image)
{
    auto card = QorCard::create(type, std::move(bytes));
    card->setSourceFileName(name);
    return card;
}

// Matches directories alone, so a plain file whose name starts with "drag-" is not counted.
QStringList dragFolders(const QString& root)
{
    return QDir(root).entryList({QStringLiteral("drag-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

TEST_F(CardDragExportTest, SameNamesBecomeDistinctFilesInAFreshFolder)
{
    // Two calls on the same root must give two folders, or one drag could overwrite the files of
    // another.
    const auto first = CardDragExport::makeDragFolder(path());
    const auto second = CardDragExport::makeDragFolder(path());
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);

    // The third name differs in letter case alone, which a file system that ignores case would
    // treat as the same name.
    const std::vector<std::shared_ptr<QorCard>> cards{namedCard("image.png", "AAAA1"), namedCard("image.png", "BBBB2"),
                                                      namedCard("Image.PNG", "CCCC3")};
    QSet<QUuid> ids;
    for (const auto& card : cards)
        ids.insert(card->id());
    // path() already holds the two folders made above. A root of its own lets the count below
    // speak for this drag alone.
    const QString root = path(QStringLiteral("drags"));
    ASSERT_TRUE(QDir().mkpath(root));
    const auto data = CardDragExport::makeMimeData(cards, ids, root);
    ASSERT_TRUE(data);
    // Asking for the urls is what writes the files, so the folder can be counted only after this
    // line.
    const QList<QUrl> urls = data->urls();
    ASSERT_EQ(urls.size(), 3);
    ASSERT_EQ(dragFolders(root).size(), 1);
    const QString folder = QDir(root).filePath(dragFolders(root).front());
    QSet<QString> files;
    for (const QUrl& url : urls) {
        EXPECT_EQ(QFileInfo(url.toLocalFile()).absolutePath(), folder);
        files.insert(url.toLocalFile());
    }
    EXPECT_EQ(files.size(), 3);
    // The urls keep the order of the cards: the second one must hold the second card's bytes,
    // although both were named image.png.
    QFile file(urls[1].toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("BBBB2"));

    const auto decoded = ExplorerCardSelectionPayload::decodedCardIDs(data->data(ExplorerCardSelectionPayload::contentType));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, ids);
}

TEST_F(CardDragExportTest, NamesAreOneSafePathComponent)
{
    // The leading dots go and each slash becomes an underscore. What is left of "../" is "_", the
    // inner dots stay, and no separator remains.
    EXPECT_EQ(CardDragExport::sanitizedFileName("../../etc/passwd", "x"), QStringLiteral("_.._etc_passwd"));
    // Nothing usable is left of "..", so the second argument serves as the name.
    EXPECT_EQ(CardDragExport::sanitizedFileName("..", "card.png"), QStringLiteral("card.png"));
    EXPECT_EQ(CardDragExport::sanitizedFileName("a\nb.txt", "x"), QStringLiteral("a_b.txt"));

    const auto folder = CardDragExport::makeDragFolder(path());
    QSet<QString> taken;
    const auto file = CardDragExport::exportCard(*namedCard("../escape.png", "PNGDATA"), *folder, taken);
    ASSERT_TRUE(file);
    // If the dots and the slash had survived, the file would have landed one level above the drag
    // folder.
    EXPECT_EQ(QFileInfo(*file).absolutePath(), *folder);
}

TEST_F(CardDragExportTest, CardsWithoutFilesCarryOnlyThePayload)
{
    // None of these gives a file. The palette does hold bytes, so having data is not enough; the
    // type counts as well.
    auto group = QorCard::create(CardType::group, {});
    auto palette = QorCard::create(CardType::palette, QByteArray("[\"#FF0000\"]"));
    auto emptyText = QorCard::create(CardType::text, {});
    const auto data = CardDragExport::makeMimeData({group, palette, emptyText},
                                                   {group->id(), palette->id(), emptyText->id()}, path());
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->hasUrls());
    EXPECT_TRUE(data->hasFormat(ExplorerCardSelectionPayload::contentType));
    // Asks for the urls before looking for folders, since that request is what would write files.
    // Even then no empty folder may be left behind.
    EXPECT_TRUE(data->urls().isEmpty());
    EXPECT_TRUE(dragFolders(path()).isEmpty());
}

// A drop inside the application reads the payload: nothing is written until
// a target asks for the files, and then once, whichever way it asks.
TEST_F(CardDragExportTest, FilesAreWrittenOnlyWhenATargetAsksForThem)
{
    const std::vector<std::shared_ptr<QorCard>> cards{namedCard("one.png", "ONE"), namedCard("two.png", "TWO")};
    QSet<QUuid> ids{cards[0]->id(), cards[1]->id()};
    const auto data = CardDragExport::makeMimeData(cards, ids, path());
    ASSERT_TRUE(data);
    // Whether there are urls must be answered without writing anything, because a drop target may
    // ask this before it decides to take the drop.
    EXPECT_TRUE(data->hasUrls());
    EXPECT_TRUE(data->formats().contains(QStringLiteral("text/uri-list")));
    const auto decoded = ExplorerCardSelectionPayload::decodedCardIDs(data->data(ExplorerCardSelectionPayload::contentType));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, ids);
    EXPECT_TRUE(dragFolders(path()).isEmpty()) << "the payload alone writes no file";

    // Another application asks by format, as the X11 selection does.
    const QList<QByteArray> lines = data->data(QStringLiteral("text/uri-list")).split('\n');
    // The request by format wrote the files. The call to urls() below has to reuse them and not
    // make a second folder.
    ASSERT_EQ(dragFolders(path()).size(), 1);
    const QList<QUrl> urls = data->urls();
    ASSERT_EQ(urls.size(), 2);
    // Lines of text/uri-list end in a carriage return and a newline. The split removes the
    // newline, trimmed() the rest.
    EXPECT_EQ(QUrl(QString::fromUtf8(lines.front().trimmed())), urls.front());
    QFile two(urls[1].toLocalFile());
    ASSERT_TRUE(two.open(QIODevice::ReadOnly));
    EXPECT_EQ(two.readAll(), QByteArray("TWO"));
    EXPECT_EQ(dragFolders(path()).size(), 1) << "asked twice, written once";
}

TEST_F(CardDragExportTest, ExistingSourceFileIsCopiedNotMoved)
{
    const QString source = path("photo.jpg");
    QFile out(source);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("JPEGBYTES");
    out.close();
    // The card has no bytes of its own, so the export has to read the source file.
    auto card = QorCard::create(CardType::image, {});
    card->setSourceFilePath(source);
    card->setSourceFileName(QStringLiteral("holiday"));
    const auto folder = CardDragExport::makeDragFolder(path());
    QSet<QString> taken;
    const auto file = CardDragExport::exportCard(*card, *folder, taken);
    ASSERT_TRUE(file);
    // The name "holiday" has no extension and takes ".jpg" from the source path.
    EXPECT_EQ(QFileInfo(*file).fileName(), QStringLiteral("holiday.jpg"));
    EXPECT_TRUE(QFileInfo(source).isFile());
}

TEST_F(CardDragExportTest, CmdDragCarriesTheUpperCaseIdentifier)
{
    const QUuid id = QUuid::createUuid();
    // Another reader compares this as text, so the form matters: hyphens, no braces, upper case.
    const auto data = CardDragExport::makeCmdDragMimeData(id);
    EXPECT_EQ(QString::fromUtf8(data->data(QStringLiteral("app.quorvane.cmd-drag-id"))),
              id.toString(QUuid::WithoutBraces).toUpper());
    // Both sizes shrink by 0.3, which brings the longer side to 120 and keeps the proportions: 400
    // by 200 becomes 120 by 60.
    EXPECT_EQ(CardDragExport::cmdDragFrame(QSizeF(400, 200)), QSizeF(120, 60));
    EXPECT_EQ(CardDragExport::cmdDragFrame(QSizeF(100, 400)), QSizeF(30, 120));
}

TEST_F(CardDragExportTest, LeftoversOfAnEarlierSessionGoAndNothingElse)
{
    const auto drag = CardDragExport::makeDragFolder(path());
    const auto another = CardDragExport::makeDragFolder(path());
    ASSERT_TRUE(drag && another);
    QDir().mkpath(path("export/0A1B/inner"));
    QDir().mkpath(path("other"));
    // The folders are given files so that the removal has to cope with ones that are not empty.
    const QStringList files{*drag + "/a.png", path("export/0A1B/b.png"), path("other/c.png"), path("drag-notes.txt")};
    for (const QString& file : files) {
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    }
    // Two drag folders and "export" make three. Folders nested inside "export" go with it and are
    // not counted separately.
    EXPECT_EQ(CardDragExport::removeLeftoverFolders(path()), 3);
    EXPECT_TRUE(dragFolders(path()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("export")));
    EXPECT_TRUE(QFileInfo::exists(path("other/c.png")));
    EXPECT_TRUE(QFileInfo::exists(path("drag-notes.txt"))) << "a file of that name is no drag folder";
    // A second run finds nothing to remove and reports 0, so repeating it does no harm.
    EXPECT_EQ(CardDragExport::removeLeftoverFolders(path()), 0);
}

} // namespace
