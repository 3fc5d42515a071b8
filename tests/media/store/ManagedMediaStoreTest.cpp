#include "media/store/ManagedMediaStore.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

using namespace quorvane;
using namespace quorvane::test;

namespace {

class ManagedMediaStoreTest : public TempDirTest {
public:
    void SetUp() override
    {
        TempDirTest::SetUp();
        folder = path(QStringLiteral("Quorvane/.Quorvane_SUPPORT"));
        ManagedMediaStore::setBaseFolderForTesting(folder);
    }
    void TearDown() override { ManagedMediaStore::setBaseFolderForTesting({}); }

    QString write(const QString& relative, const QByteArray& bytes)
    {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    }
    static QByteArray read(const QString& file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    QStringList files() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    QString folder;
    const QUuid card{QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}")};
    const QString id = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
};

TEST_F(ManagedMediaStoreTest, StoredDataTrimsTheExtensionAndReplacesTheOldFileAfterwards)
{
    const Result<QString> jpg = ManagedMediaStore::storeMediaData("jpeg bytes", QStringLiteral("jpg"), card);
    ASSERT_TRUE(jpg.ok());
    const Result<QString> png =
        ManagedMediaStore::storeMediaData("png bytes", QStringLiteral(" png\n"), card, jpg.value());
    ASSERT_TRUE(png.ok()) << png.errorString().toStdString();
    EXPECT_EQ(QFileInfo(png.value()).fileName(), id + QStringLiteral(".png"));
    EXPECT_EQ(files(), QStringList{id + QStringLiteral(".png")});

    // Replacing the destination itself: the new bytes take its place.
    const Result<QString> again =
        ManagedMediaStore::storeMediaData("new png", QStringLiteral("png"), card, png.value());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(read(again.value()), QByteArray("new png"));
    EXPECT_EQ(files(), QStringList{id + QStringLiteral(".png")});
}

TEST_F(ManagedMediaStoreTest, AFailedWriteDeletesNothing)
{
    const Result<QString> jpg = ManagedMediaStore::storeMediaData("jpeg bytes", QStringLiteral("jpg"), card);
    ASSERT_TRUE(jpg.ok());
    // A folder where the new file should go makes the write fail.
    ASSERT_TRUE(QDir().mkpath(QDir(folder).filePath(id + QStringLiteral(".png"))));
    const Result<QString> png = ManagedMediaStore::storeMediaData("png bytes", QStringLiteral("png"), card, jpg.value());
    EXPECT_FALSE(png.ok());
    EXPECT_EQ(read(jpg.value()), QByteArray("jpeg bytes")) << "the file to replace survives a failed write";
}

TEST_F(ManagedMediaStoreTest, ExtensionsThatLeaveTheFolderAreRefused)
{
    for (const QString& extension : {QStringLiteral("../../evil"), QStringLiteral("png/x"), QStringLiteral(".."),
                                     QStringLiteral("a\\b")}) {
        const Result<QString> stored = ManagedMediaStore::storeMediaData("x", extension, card);
        EXPECT_FALSE(stored.ok()) << extension.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("evil"))));
    EXPECT_TRUE(ManagedMediaStore::isSafeExtension(QStringLiteral("png")));
    EXPECT_TRUE(ManagedMediaStore::isSafeExtension(QString()));
}

TEST_F(ManagedMediaStoreTest, PathsOutsideTheFolderAreNeverTouched)
{
    const QString own = write(QStringLiteral("Pictures/mine.jpg"), "user's own");
    // A sibling whose name only begins with the folder's name is outside.
    const QString sibling = write(QStringLiteral("Quorvane/.Quorvane_SUPPORT2/") + id + QStringLiteral(".jpg"), "sibling");
    // So is a link inside the folder that leads out of it, and the store's
    // own data in a sub-folder.
    QDir().mkpath(folder);
    const QString link = QDir(folder).filePath(QStringLiteral("link.jpg"));
    ASSERT_TRUE(QFile::link(own, link));
    const QString storeData = write(QStringLiteral("Quorvane/.Quorvane_SUPPORT/_EXTERNAL_DATA/blob"), "store");
    const QString dotted = folder + QStringLiteral("/../Pictures/mine.jpg");

    for (const QString& outside : {own, sibling, link, storeData, dotted}) {
        EXPECT_FALSE(ManagedMediaStore::isInsideFolder(outside)) << outside.toStdString();
        ManagedMediaStore::deleteManagedFileIfNeeded(outside);
        ASSERT_TRUE(ManagedMediaStore::storeMediaData("new", QStringLiteral("png"), card, outside).ok());
    }
    EXPECT_EQ(read(own), QByteArray("user's own"));
    EXPECT_EQ(read(sibling), QByteArray("sibling"));
    EXPECT_EQ(read(storeData), QByteArray("store"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST_F(ManagedMediaStoreTest, DeleteRemovesManagedFilesAndIgnoresTheRest)
{
    const Result<QString> stored = ManagedMediaStore::storeMediaData("x", QStringLiteral("png"), card);
    ASSERT_TRUE(stored.ok());
    ManagedMediaStore::deleteManagedFileIfNeeded(std::nullopt);
    ManagedMediaStore::deleteManagedFileIfNeeded(QString());
    ManagedMediaStore::deleteManagedFileIfNeeded(QDir(folder).filePath(QStringLiteral("nothing.png")));
    EXPECT_TRUE(QFileInfo::exists(stored.value()));
    ManagedMediaStore::deleteManagedFileIfNeeded(stored.value());
    EXPECT_FALSE(QFileInfo::exists(stored.value()));
}

TEST_F(ManagedMediaStoreTest, NoWriteFollowsALinkPlantedAtTheCardsName)
{
    struct Case {
        const char* label;
        const char* extension;
        std::function<Result<QString>(ManagedMediaStoreTest&)> store;
    };
    const Case cases[] = {
        {"stored bytes", "png",
         [](ManagedMediaStoreTest& t) { return ManagedMediaStore::storeMediaData("new media", QStringLiteral("png"), t.card); }},
        {"stored bytes replacing a file", "gif",
         [](ManagedMediaStoreTest& t) {
             return ManagedMediaStore::storeMediaData("new media", QStringLiteral("gif"), t.card,
                                                      QDir(t.folder).filePath(t.id + QStringLiteral(".webp")));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString victim = write(QStringLiteral("outside/victim.txt"), "the user's file");
        QDir().mkpath(folder);
        const QString planted = QDir(folder).filePath(id + u'.' + QLatin1String(c.extension));
        QFile::remove(planted);
        ASSERT_TRUE(QFile::link(victim, planted));

        const Result<QString> stored = c.store(*this);
        ASSERT_TRUE(stored.ok()) << stored.errorString().toStdString();
        EXPECT_EQ(stored.value(), planted);
        EXPECT_EQ(read(victim), QByteArray("the user's file"));
        EXPECT_FALSE(QFileInfo(planted).isSymLink());
        EXPECT_EQ(read(planted), QByteArray("new media"));
    }
}

TEST_F(ManagedMediaStoreTest, RemovingALinkedNameNeverRemovesWhatItPointsTo)
{
    // A link in the folder to another card's managed file.
    const Result<QString> kept = ManagedMediaStore::storeMediaData("kept", QStringLiteral("png"), card);
    ASSERT_TRUE(kept.ok());
    const QString link = QDir(folder).filePath(QStringLiteral("0F8FAD5B-0000-0000-0000-000000000000.png"));
    ASSERT_TRUE(QFile::link(kept.value(), link));
    ManagedMediaStore::deleteManagedFileIfNeeded(link);
    const QUuid other{QStringLiteral("{6f1c2f0e-8a4b-4c57-9a0d-1b2c3d4e5f60}")};
    ASSERT_TRUE(ManagedMediaStore::storeMediaData("other", QStringLiteral("jpg"), other, link).ok());
    EXPECT_EQ(read(kept.value()), QByteArray("kept"));
}

} // namespace

namespace {

// Only names the store gives its files can be removed as unused; a name in
// use, a link, a folder and every other name stay.
TEST_F(ManagedMediaStoreTest, RemovingUnusedFilesTakesOnlyManagedNamesNobodyUses)
{
    const QString other = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    const struct {
        QString name;
        bool managed;
    } names[] = {
        {id + QStringLiteral(".mp4"), true},
        {id, true},
        {other + QStringLiteral(".JPG"), true},
        {id.toLower() + QStringLiteral(".png"), false},
        {id + QStringLiteral(".tar.gz"), false},
        {QStringLiteral(".") + id + QStringLiteral(".png"), false},
        {id + QStringLiteral("-copy.png"), false},
        {QStringLiteral("holiday.png"), false},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.name.toStdString());
        EXPECT_EQ(ManagedMediaStore::isManagedFileName(n.name), n.managed);
        write(QStringLiteral("Quorvane/.Quorvane_SUPPORT/") + n.name, "bytes");
    }
    const QString linked = QStringLiteral("A1B2C3D4-0000-4000-8000-000000000001.png");
    write(QStringLiteral("outside.png"), "user's");
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside.png")), QDir(folder).filePath(linked)));
    QDir().mkpath(QDir(folder).filePath(QStringLiteral("A1B2C3D4-0000-4000-8000-000000000002.png")));

    const QStringList removed = ManagedMediaStore::removeFilesNotIn(folder, {other + QStringLiteral(".JPG")});
    EXPECT_EQ(QSet<QString>(removed.begin(), removed.end()), (QSet<QString>{id + QStringLiteral(".mp4"), id}));
    for (const auto& n : names) {
        SCOPED_TRACE(n.name.toStdString());
        const bool gone = n.name == id + QStringLiteral(".mp4") || n.name == id;
        EXPECT_EQ(QFileInfo::exists(QDir(folder).filePath(n.name)), !gone);
    }
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath(linked)).isSymLink());
    EXPECT_EQ(read(path(QStringLiteral("outside.png"))), QByteArray("user's"));
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath(QStringLiteral("A1B2C3D4-0000-4000-8000-000000000002.png"))).isDir());
}

} // namespace

namespace {

// A write killed before its rename leaves "<name>.tmp-<random>" behind: only
// those of managed names go; the cards' files, other names, links and folders
// stay.
TEST_F(ManagedMediaStoreTest, LeftoverTemporariesOfMediaWritesGoAndNothingElse)
{
    const struct {
        QString name;
        bool gone;
    } names[] = {
        {id + QStringLiteral(".png.tmp-1x2y3z"), true},
        {id + QStringLiteral(".tmp-9"), true},
        {id + QStringLiteral(".png"), false},
        {id + QStringLiteral(".png.tmp-"), false},
        {id.toLower() + QStringLiteral(".png.tmp-1x2y3z"), false},
        {QStringLiteral("holiday.png.tmp-1x2y3z"), false},
        {id + QStringLiteral(".png.tmp-1x2y3z.png"), false},
    };
    for (const auto& n : names)
        write(QStringLiteral("Quorvane/.Quorvane_SUPPORT/") + n.name, "bytes");
    write(QStringLiteral("outside.png"), "user's");
    const QString linked = QStringLiteral("A1B2C3D4-0000-4000-8000-000000000001.png.tmp-abc");
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside.png")), QDir(folder).filePath(linked)));
    const QString folderNamed = QStringLiteral("A1B2C3D4-0000-4000-8000-000000000002.png.tmp-abc");
    QDir().mkpath(QDir(folder).filePath(folderNamed));

    const QStringList removed = ManagedMediaStore::removeLeftoverTemporaries(folder);
    EXPECT_EQ(removed.size(), 2);
    for (const auto& n : names) {
        SCOPED_TRACE(n.name.toStdString());
        EXPECT_EQ(QFileInfo::exists(QDir(folder).filePath(n.name)), !n.gone);
        EXPECT_EQ(removed.contains(n.name), n.gone);
    }
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath(linked)).isSymLink());
    EXPECT_EQ(read(path(QStringLiteral("outside.png"))), QByteArray("user's"));
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath(folderNamed)).isDir());
    EXPECT_TRUE(ManagedMediaStore::removeLeftoverTemporaries(path(QStringLiteral("missing"))).isEmpty());
}

} // namespace
