/*
 * Covers how a canvas card is captured into a snapshot and how that snapshot is written back,
 * either onto a live card with apply or into the context with recreate. The tests take the
 * snapshot first and then change or remove the card, since whatever the card holds at capture is
 * what must come back. Media bytes and file paths get cases of their own, because recreate can
 * write a file through the fixture's media object as well as set fields. The closing test checks
 * the managed-folder rule alone, on which that writing depends.
 */
#include "EditingFixture.h"

#include "platform/store/ModelContext.h"
#include "viewmodels/history/CanvasCardSnapshot.h"

namespace quorvane::test {
namespace {

class CanvasCardSnapshotTest : public EditingTest {};

TEST_F(CanvasCardSnapshotTest, HoldsTheResolvedNameAndContentOnlyWhenAsked)
{
    // The padding spaces are there on purpose: the snapshot has to hold the trimmed name, so "
    // Sunset " is read back as "Sunset".
    auto card = canvasCard(QStringLiteral("  Sunset "));
    card->setContent("bytes");
    EXPECT_EQ(CanvasCardSnapshot(*card).values().name, QStringLiteral("Sunset"));
    // A plain snapshot tells "no bytes held" apart from "empty bytes held": content() has no value
    // at all, while the content inside values() is merely empty.
    EXPECT_FALSE(CanvasCardSnapshot(*card).content().has_value());
    EXPECT_TRUE(CanvasCardSnapshot(*card).values().content.isEmpty());
    EXPECT_EQ(CanvasCardSnapshot(*card, true).content(), QByteArray("bytes"));
    // Bytes handed in as the third argument are held even though the second is false, and they win
    // over the card's own "bytes".
    EXPECT_EQ(CanvasCardSnapshot(*card, false, QByteArray("other")).content(), QByteArray("other"));
}

TEST_F(CanvasCardSnapshotTest, TakingTheBytesOfASavedCardLeavesThemOutOfTheCard)
{
    auto card = canvasCard(QStringLiteral("photo"));
    card->setContent("stored bytes");
    // The save is what makes the card let go of its bytes. The next line requires that state,
    // since a card with its bytes still loaded would make the last check meaningless.
    ASSERT_TRUE(context()->save().ok());
    ASSERT_FALSE(card->values().contentLoaded);
    EXPECT_EQ(CanvasCardSnapshot(*card, true).content(), QByteArray("stored bytes"));
    EXPECT_FALSE(card->values().contentLoaded) << "the card kept bytes only the snapshot needs";
}

TEST_F(CanvasCardSnapshotTest, ApplyWritesEveryHeldFieldButNotTheOnesItDoesNotHold)
{
    auto card = canvasCard(QString());
    card->setPositionX(5);
    card->setIsPinned(true);
    card->setCommentFontSize(30);
    // Taken while the position is 5, the card is pinned and the note is unset. The font size is 30
    // here, but that field is not among those apply writes.
    const CanvasCardSnapshot before(*card);
    card->setPositionX(50);
    card->setIsPinned(false);
    card->setNote(QStringLiteral("later"));
    // The font size goes from 30 to 12 and the trash time from none to now, both after the
    // capture. They must still read 12 and now after apply, which shows that it leaves these two
    // alone.
    card->setCommentFontSize(12);
    const QDateTime trashed = clock.now();
    card->setTrashedAt(trashed);
    before.apply(*card);
    EXPECT_EQ(card->positionX(), 5);
    EXPECT_TRUE(card->isPinned());
    EXPECT_EQ(card->note(), QString());
    EXPECT_EQ(card->name(), QStringLiteral("Untitled Image")); // the default name is written
    EXPECT_EQ(card->commentFontSize(), 12);
    EXPECT_EQ(card->trashedAt(), trashed);
}

TEST_F(CanvasCardSnapshotTest, ApplyWritesOnlyTheFieldsThatDiffer)
{
    auto card = canvasCard(QStringLiteral("moved"));
    card->setPositionX(5);
    card->setPositionY(7);
    ASSERT_TRUE(context()->save().ok());
    const CanvasCardSnapshot before(*card);
    card->setPositionX(50);
    card->setPositionY(70);
    ASSERT_TRUE(context()->save().ok());
    QStringList written;
    // Connected after the setters above, so the list gathers just the changes made by apply. It
    // moves x from 50 to 5 and y from 70 to 7, and the list comparison below also fixes x before
    // y.
    QObject::connect(context(), &ModelContext::recordFieldChanged,
                     [&written](const QUuid&, const QString&, const QString& field) { written << field; });
    before.apply(*card);
    EXPECT_EQ(written, (QStringList{QStringLiteral("positionX"), QStringLiteral("positionY")}));
    // Emptied so that the second apply is judged alone. A write of an equal value would announce a
    // change here.
    written.clear();
    before.apply(*card); // nothing differs any more
    EXPECT_TRUE(written.isEmpty()) << written.join(u',').toStdString();
}

TEST_F(CanvasCardSnapshotTest, ApplyKeepsAMediaPathThatStillNamesAFileOverOneThatNamesNone)
{
    const QString jpg = path(QStringLiteral(".Quorvane_SUPPORT/A.jpg"));
    const QString png = path(QStringLiteral(".Quorvane_SUPPORT/A.png"));
    writeFile(jpg, "jpeg");
    auto card = canvasCard(QStringLiteral("photo"));
    card->setSourceFilePath(jpg);
    card->setSourceFileName(QStringLiteral("photo.jpg"));
    card->setSourceFileExtension(QStringLiteral("jpg"));
    // At this moment A.jpg exists, so the snapshot holds a path that names a file. What apply does
    // with it later depends on the disk at that time.
    const CanvasCardSnapshot locked(*card);
    // A later save wrote the annotated image and removed the old file.
    writeFile(png, "png");
    QFile::remove(jpg);
    card->setSourceFilePath(png);
    card->setSourceFileName(QStringLiteral("photo.png"));
    card->setSourceFileExtension(QStringLiteral("png"));
    // The held path A.jpg now names nothing while the card's own A.png does. Writing the held path
    // would leave the card without its file, so path, name and extension stay as one set.
    locked.apply(*card);
    EXPECT_EQ(card->sourceFilePath(), png);
    // The name and extension go on describing the file the card keeps.
    EXPECT_EQ(card->sourceFileName(), QStringLiteral("photo.png"));
    EXPECT_EQ(card->sourceFileExtension(), QStringLiteral("png"));
    // A path that names a file is written back as usual, with its name.
    writeFile(jpg, "jpeg");
    // Both files exist now, and the held path wins, so the rule above applies just when the held
    // file is missing.
    locked.apply(*card);
    EXPECT_EQ(card->sourceFilePath(), jpg);
    EXPECT_EQ(card->sourceFileName(), QStringLiteral("photo.jpg"));
}

TEST_F(CanvasCardSnapshotTest, RecreateKeepsIdentityAndCreationTimeWithFreshUpdateTime)
{
    auto card = canvasCard(QStringLiteral("note"), CardType::palette);
    // Both times are set three days back so that the two can be told apart after recreate:
    // creation must come back equal, while the update time must be later.
    card->setCreatedAt(clock.now().addDays(-3));
    card->setUpdatedAt(clock.now().addDays(-3));
    card->setTrashedAt(clock.now());
    card->setCommentFontSize(40);
    const CanvasCardSnapshot snapshot(*card, true);
    // The old handle is kept after the removal, because the checks below read the identifier and
    // the times from it.
    context()->remove(card);
    saveStore();

    auto made = snapshot.recreate(*context(), media);
    EXPECT_EQ(made->id(), card->id());
    EXPECT_EQ(made->createdAt(), card->createdAt());
    EXPECT_GT(made->updatedAt(), card->updatedAt());
    EXPECT_FALSE(made->trashedAt().has_value());
    // The size of 40 is not held by the snapshot, so the new card has 16. The trash time is left
    // out the same way, and a card that was in the trash comes back outside it.
    EXPECT_EQ(made->commentFontSize(), 16.0);
    EXPECT_EQ(made->typeString(), QStringLiteral("palette"));
    EXPECT_TRUE(media.written.empty());
}

TEST_F(CanvasCardSnapshotTest, RecreateOfAnUnknownKindGivesATextCard)
{
    auto card = canvasCard(QStringLiteral("odd"));
    // The kind is set as a plain string, which can hold a value that is no known kind. Recreate
    // then falls back to "text" instead of passing the odd string on.
    card->setTypeString(QStringLiteral("hologram"));
    const CanvasCardSnapshot snapshot(*card, true);
    context()->remove(card);
    EXPECT_EQ(snapshot.recreate(*context(), media)->typeString(), QStringLiteral("text"));
}

TEST_F(CanvasCardSnapshotTest, RecreateWritesHeldMediaBackOnlyInsideTheManagedFolder)
{
    // One row gives the folder of the card's source path, the kind of card, and whether recreate
    // should write the held bytes to a file.
    struct Case {
        const char* folder;
        CardType type;
        bool writes;
    };
    // The sibling folder's name begins with the managed folder's name.
    const Case cases[] = {{".Quorvane_SUPPORT", CardType::image, true},
                          {".Quorvane_SUPPORT", CardType::video, true},
                          {".Quorvane_SUPPORT", CardType::palette, false},
                          {".Quorvane_SUPPORT", CardType::text, false},
                          {".Quorvane_SUPPORT2", CardType::image, false},
                          {"elsewhere", CardType::image, false}};
    // The folders exist but gone.png does not, so what decides a row is the folder's place and the
    // card's kind, not a missing folder.
    for (const char* folder : {".Quorvane_SUPPORT", ".Quorvane_SUPPORT2", "elsewhere"})
        QDir().mkpath(path(QLatin1String(folder)));
    for (const auto& c : cases) {
        // The media object is shared by the rows, so a write from an earlier row would otherwise
        // count for this one.
        media.written.clear();
        auto card = canvasCard(QStringLiteral("m"), c.type);
        const QString original = path(QStringLiteral("%1/gone.png").arg(QLatin1String(c.folder)));
        card->setSourceFilePath(original);
        card->setSourceFileName(QStringLiteral("Holiday.JPG"));
        const CanvasCardSnapshot snapshot(*card, true, QByteArray("pixels"));
        context()->remove(card);
        auto made = snapshot.recreate(*context(), media);
        // The written file is named after the card's identifier in upper case without braces. Its
        // extension comes from the source file name, so "Holiday.JPG" gives ".JPG" with its case
        // kept, although the path ends in ".png".
        const QString expected = QDir(media.folder).filePath(card->id().toString(QUuid::WithoutBraces).toUpper()
                                                             + QStringLiteral(".JPG"));
        EXPECT_EQ(!media.written.empty(), c.writes) << c.folder << int(c.type);
        EXPECT_EQ(made->sourceFilePath(), c.writes ? expected : original) << c.folder;
        if (c.writes) {
            EXPECT_EQ(readFileBytes(expected), QByteArray("pixels"));
        }
        // Holds for every row: the bytes go into the new card whether or not a file was written.
        EXPECT_EQ(made->content(), QByteArray("pixels"));
    }
}

TEST_F(CanvasCardSnapshotTest, RecreateNeverReadsAMediaFileIntoContent)
{
    const QString video = path(QStringLiteral(".Quorvane_SUPPORT/V.mp4"));
    const QString text = path(QStringLiteral("notes.txt"));
    writeFile(video, QByteArray(4096, 'v'));
    writeFile(text, "hello");
    auto movie = canvasCard(QStringLiteral("movie"), CardType::video);
    movie->setSourceFilePath(video);
    auto note = canvasCard(QStringLiteral("note"), CardType::text);
    note->setSourceFilePath(text);
    auto lost = canvasCard(QStringLiteral("lost"), CardType::text);
    lost->setSourceFilePath(path(QStringLiteral("missing.txt")));
    // These snapshots hold no bytes, so recreate has just the path to go on. For the text card it
    // reads "hello" from the file, for the video it leaves the content empty, and a text file that
    // is missing gives empty content, not a failure.
    std::vector<CanvasCardSnapshot> snapshots{CanvasCardSnapshot(*movie), CanvasCardSnapshot(*note),
                                              CanvasCardSnapshot(*lost)};
    for (const auto& card : {movie, note, lost})
        context()->remove(card);
    EXPECT_TRUE(snapshots[0].recreate(*context(), media)->content().isEmpty());
    EXPECT_EQ(snapshots[1].recreate(*context(), media)->content(), QByteArray("hello"));
    EXPECT_TRUE(snapshots[2].recreate(*context(), media)->content().isEmpty());
}

TEST_F(CanvasCardSnapshotTest, EmptyBytesNeverReplaceAManagedFileThatIsThere)
{
    auto card = canvasCard(QStringLiteral("photo"));
    const QString file = QDir(media.folder).filePath(card->id().toString(QUuid::WithoutBraces).toUpper() + ".png");
    writeFile(file, "real pixels");
    card->setSourceFilePath(file);
    // Empty bytes are handed in while the file holds real ones. Writing them would wipe the
    // picture, so recreate has to leave both the file and the path as they are.
    const CanvasCardSnapshot snapshot(*card, false, QByteArray());
    context()->remove(card);
    auto made = snapshot.recreate(*context(), media);
    EXPECT_EQ(readFileBytes(file), QByteArray("real pixels"));
    EXPECT_EQ(made->sourceFilePath(), file);
}

TEST_F(CanvasCardSnapshotTest, RecreateOfAStoredIdentifierUpdatesThatCard)
{
    auto card = canvasCard(QStringLiteral("one"));
    load();
    const CanvasCardSnapshot snapshot(*card);
    card->setPositionX(300);
    // The card was not removed, so its identifier is still taken. The result is the same object
    // with x back from 300 to 0, and the store holds one card, not two.
    auto made = vm->recreateCard(snapshot);
    EXPECT_EQ(made, card);
    EXPECT_EQ(card->positionX(), 0);
    saveStore();
    EXPECT_EQ(storedCount<QorCard>(), 1);
}

TEST_F(CanvasCardSnapshotTest, ManagedFolderTestUsesCanonicalFoldersAndAllowsMissingFiles)
{
    // A canonical path can be had just for a folder that exists, so the folders are made first.
    // The files named in the rows are left missing.
    QDir().mkpath(media.folder);
    QDir().mkpath(path(QStringLiteral(".Quorvane_SUPPORT2")));
    QDir().mkpath(media.folder + QStringLiteral("/sub"));
    struct Case {
        QString path;
        bool inside;
    };
    // A path that steps out and back in with ".." counts as inside, but one in "sub" does not: the
    // file has to lie directly in the folder. ".Quorvane_SUPPORT2" would pass a plain comparison
    // of beginnings, which is why it has a row.
    const Case cases[] = {{media.folder + QStringLiteral("/missing.png"), true},
                          {media.folder + QStringLiteral("/../.Quorvane_SUPPORT/x.png"), true},
                          {path(QStringLiteral(".Quorvane_SUPPORT2/x.png")), false},
                          {media.folder + QStringLiteral("/sub/x.png"), false},
                          {media.folder + QStringLiteral("/../x.png"), false},
                          {QStringLiteral("x.png"), false},
                          {QString(), false}};
    for (const auto& c : cases)
        EXPECT_EQ(isPathInManagedFolder(c.path, media.folder), c.inside) << c.path.toStdString();
}

} // namespace
} // namespace quorvane::test
