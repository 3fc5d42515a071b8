#include "views/grid/GridViewFixture.h"

#include "views/grid/CardOpeners.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Desktop entries are read once per process: point the data folders at a
// fixture folder before anything asks.
QString openWithFixtureRoot()
{
    // The lambda runs on the first call; later calls return the same folder.
    static const QString root = [] {
        // The process id keeps parallel runs apart. applicationPid is static and needs no
        // application object, which matters because this runs before one is created.
        const QString folder = QDir::temp().filePath(QStringLiteral("quorvane-openwith-%1").arg(QCoreApplication::applicationPid()));
        // Clears what an earlier process with the same id may have left, since the script appends
        // to its output.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder + QStringLiteral("/data/applications"));
        const QString script = folder + QStringLiteral("/record.sh");
        QFile recorder(script);
        recorder.open(QIODevice::WriteOnly);
        // The script appends one line per argument, and the quoted "$@" keeps a path with spaces
        // whole.
        recorder.write("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> \"" + QFile::encodeName(folder) + "/opened.txt\"; done\n");
        recorder.close();
        // The desktop entry runs the script directly, so it needs the execute bit.
        recorder.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile entry(folder + QStringLiteral("/data/applications/quorvane-recorder.desktop"));
        entry.open(QIODevice::WriteOnly);
        // %F hands over local file paths, and the MimeType line ties the entry to PNG files.
        entry.write("[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + QFile::encodeName(script)
                    + " %F\nMimeType=image/png;\n");
        entry.close();
        // What update-desktop-database writes; GIO finds handlers through it.
        QFile cache(folder + QStringLiteral("/data/applications/mimeinfo.cache"));
        cache.open(QIODevice::WriteOnly);
        cache.write("[MIME Cache]\nimage/png=quorvane-recorder.desktop;\n");
        cache.close();
        // Both variables name the fixture folder; /usr/share stays in the list so the system's
        // MIME data can still be found.
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder + QStringLiteral("/data")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(folder + QStringLiteral("/data")) + ":/usr/share");
        return folder;
    }();
    return root;
}

// Being at namespace scope, this sets the environment before the tests run.
const QString g_openWithRoot = openWithFixtureRoot();

// Declared after g_openWithRoot and therefore destroyed before it, so the path is still valid when
// the folder is removed.
struct OpenWithFixtureCleanup {
    ~OpenWithFixtureCleanup() { QDir(g_openWithRoot).removeRecursively(); }
} g_openWithCleanup;

// Stands in for the desktop's file manager on the session bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    // The two parameters follow the D-Bus method: a list of URIs and a startup id, which is
    // ignored. URIs add up over several calls.
    void ShowItems(const QStringList& uris, const QString&) { shown << uris; }
};

// Records what would be handed to xdg-open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Called by name through QDesktopServices, so it must remain a slot that takes one QUrl.
    void open(const QUrl& url) { opened << url; }
};

class SidebarGridMenuTest : public GridViewTest {
protected:
    // Separators become "-", so a comparison covers the grouping as well as the order.
    static QStringList titles(const QMenu& menu)
    {
        QStringList out;
        for (QAction* action : menu.actions())
            out << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return out;
    }
    // Returns the first match in this menu alone; submenus have to be passed in themselves. Null
    // means there is no such entry, which the tests also use to prove absence.
    static QAction* entry(const QMenu& menu, const QString& title)
    {
        for (QAction* action : menu.actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }
    // The suffix of the name decides the image format that is written, so it should be one Qt can
    // save.
    CardPtr fileCard(const QString& name)
    {
        const QString file = path(name);
        ScriptedCardSources::solid(Qt::red).save(file);
        auto card = addCard(300, 200);
        card->setSourceFilePath(file);
        return card;
    }
};

TEST_F(SidebarGridMenuTest, EntriesForOneCardAndForASelection)
{
    auto first = fileCard(QStringLiteral("a.png"));
    auto second = addCard(300, 200, CardType::text);
    publishCards();
    makeGrid();
    // Nothing is selected yet, so the menu is for this card alone.
    auto one = grid->buildContextMenu(first);
    EXPECT_EQ(titles(*one), (QStringList{"Open with Default App", "Open with", "Show in Folder", "Share", "-", "Pin",
                                         "-", "Rename", "Copy", "Duplicate", "Save As...", "Move to Folder", "Delete"}));
    EXPECT_TRUE(entry(*one, "Rename")->isEnabled());
    EXPECT_EQ(titles(*entry(*one, "Share")->menu()), (QStringList{"Email", "Copy"}));

    // A plain click selects the first card and Ctrl+click adds the second.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(first));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(second));
    auto both = grid->buildContextMenu(second);
    const QStringList names = titles(*both);
    // Guards the index below: with fewer than three titles, mid would start at a negative
    // position.
    ASSERT_GE(names.size(), 3);
    EXPECT_EQ(names.mid(names.size() - 3), (QStringList{"-", "Presentation Mode", "Delete"}));
    EXPECT_TRUE(entry(*both, "Presentation Mode")->isEnabled()); // one image card among them
    // Rename stays in the menu but is disabled, whereas Save As is left out altogether.
    EXPECT_FALSE(entry(*both, "Rename")->isEnabled());
    EXPECT_FALSE(entry(*both, "Save As...")) << "saving content is for one card";

    // With both selected cards pinned, a newly built menu offers the opposite action.
    second->setIsPinned(true);
    first->setIsPinned(true);
    EXPECT_TRUE(entry(*grid->buildContextMenu(second), "Unpin"));
}

TEST_F(SidebarGridMenuTest, DuplicateActsOnTheSelectionAndSaveAsOnTheCard)
{
    auto a = addCard(150, 100);
    auto b = addCard(150, 100, CardType::text);
    auto c = addCard(150, 100);
    publishCards();
    makeGrid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(a));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(b));

    // The menu is opened on b, but b belongs to the selection, so a is duplicated with it.
    entry(*grid->buildContextMenu(b), "Duplicate")->trigger();
    ASSERT_EQ(actions.duplicated.size(), 1u);
    EXPECT_EQ(actions.duplicated[0], (SidebarCardActions::CardList{a, b})); // display order
    // An unselected card acts alone and leaves the selection as it was.
    auto single = grid->buildContextMenu(c);
    entry(*single, "Duplicate")->trigger();
    entry(*single, "Save As...")->trigger();
    ASSERT_EQ(actions.duplicated.size(), 2u);
    EXPECT_EQ(actions.duplicated[1], (SidebarCardActions::CardList{c}));
    // The id of c alone: the selection of a and b plays no part in saving.
    EXPECT_EQ(actions.savedContent, (std::vector<QUuid>{c->id()}));
    EXPECT_EQ(grid->selection().selected().size(), 2u);
}

TEST_F(SidebarGridMenuTest, DeleteIsDrawnInRedAndPinShowsItsSymbol)
{
    auto card = addCard(150, 100);
    publishCards();
    makeGrid();
    auto menu = grid->buildContextMenu(card);
    QAction* remove = entry(*menu, "Delete");
    ASSERT_TRUE(remove);
    EXPECT_TRUE(remove->property("destructive").toBool());
    EXPECT_FALSE(entry(*menu, "Pin")->icon().isNull());
    // The menu is not shown here, so it is laid out by hand; otherwise the row's geometry need not
    // match the grabbed image.
    menu->adjustSize();
    const QImage shot = menu->grab().toImage();
    const QRect row = menu->actionGeometry(remove);
    int reddish = 0;
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = row.left(); x <= row.right(); ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            // The comparison adds 0 or 1. A pixel of (220, 50, 40) counts, a grey of (180, 180,
            // 180) does not.
            reddish += pixel.red() > 150 && pixel.green() < 110 && pixel.blue() < 110;
        }
    }
    // More than ten pixels are required, so a few tinted edge pixels are not enough.
    EXPECT_GT(reddish, 10) << "the Delete row shows no red";
}

TEST_F(SidebarGridMenuTest, PresentationNeedsAnImageCard)
{
    auto a = addCard(150, 100, CardType::text);
    auto b = addCard(150, 100, CardType::palette);
    publishCards();
    makeGrid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(a));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(b));
    auto menu = grid->buildContextMenu(a);
    // Neither a text nor a palette card will do; one image card in the selection would enable the
    // entry.
    EXPECT_FALSE(entry(*menu, "Presentation Mode")->isEnabled());
    EXPECT_FALSE(entry(*menu, "Open with Default App")->isEnabled());
}

TEST_F(SidebarGridMenuTest, OpenWithListsDesktopEntriesAndLaunchesThem)
{
    auto card = fileCard(QStringLiteral("photo.png"));
    publishCards();
    makeGrid();
    auto menu = grid->buildContextMenu(card);
    QMenu* openWith = entry(*menu, "Open with")->menu();
    ASSERT_TRUE(openWith);
    // The chain is .png to image/png, then mimeinfo.cache to the desktop entry, whose Name is the
    // title looked up here.
    QAction* recorder = entry(*openWith, "Recorder");
    ASSERT_TRUE(recorder) << titles(*openWith).join(",").toStdString();
    // The script runs as a separate process, so its output turns up some time later and has to be
    // waited for, at most 10 s.
    recorder->trigger();
    const QString log = g_openWithRoot + QStringLiteral("/opened.txt");
    // The launched program makes its file before it writes the path into it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(log).size() > 0; }, 10000));
    QFile opened(log);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    // trimmed drops the newline that echo adds. Equality also shows that exactly one path was
    // handed over.
    EXPECT_EQ(QString::fromUtf8(opened.readAll()).trimmed(), path(QStringLiteral("photo.png")));
}

TEST_F(SidebarGridMenuTest, CardsWithoutFilesHaveNoCompatibleApps)
{
    auto text = addCard(150, 100, CardType::text);
    publishCards();
    makeGrid();
    auto menu = grid->buildContextMenu(text);
    QMenu* openWith = entry(*menu, "Open with")->menu();
    // The submenu still exists for such a card and holds a single disabled placeholder.
    EXPECT_EQ(titles(*openWith), QStringList{"No Compatible Apps"});
    EXPECT_FALSE(openWith->actions().front()->isEnabled());
    EXPECT_FALSE(entry(*menu, "Show in Folder")->isEnabled());
}

TEST_F(SidebarGridMenuTest, RevealPrefersTheUsersOwnFileAndFallsBackToTheFolder)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus";
    // The card gets two files, its source file and the user's original; the original must win.
    const QString own = path(QStringLiteral("mine.png"));
    ScriptedCardSources::solid(Qt::blue).save(own);
    auto card = fileCard(QStringLiteral("managed.png"));
    card->setOriginalLocalFilePath(own);
    ASSERT_EQ(CardOpeners::revealableFile(*card), QUrl::fromLocalFile(own));

    UrlRecorder recorder;
    // The handler applies to the whole process, hence the unset call at the end. Until then file
    // URLs reach the recorder instead of opening a window.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    // Nobody answers: the folder opens instead.
    EXPECT_FALSE(CardOpeners::revealInFileManager({QUrl::fromLocalFile(own)}, bus));
    // The false result goes with one opened URL, the folder that holds the file and not the file
    // itself.
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened[0], QUrl::fromLocalFile(path()));

    // The object is exported before the name is claimed, so a caller that finds the service also
    // finds its object.
    FakeFileManager manager;
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    EXPECT_TRUE(CardOpeners::revealInFileManager({QUrl::fromLocalFile(own)}, bus));
    EXPECT_EQ(manager.shown, QStringList{QUrl::fromLocalFile(own).toString()});
    // Still the one URL from before: when the file manager answers, the folder is not opened as
    // well.
    EXPECT_EQ(recorder.opened.size(), 1);
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

TEST_F(SidebarGridMenuTest, ShareEmailsFilesAndTextAndGroupsShareNothing)
{
    auto group = QorCard::create(CardType::group, {});
    // A group yields no item, which converts to false.
    EXPECT_FALSE(CardOpeners::shareItem(*group));
    CardOpeners::ShareItem file;
    file.file = QUrl::fromLocalFile(QStringLiteral("/tmp/a b.png"));
    CardOpeners::ShareItem web;
    web.web = QUrl(QStringLiteral("https://example.org"));
    CardOpeners::ShareItem text;
    text.text = QStringLiteral("hello");
    // Files become --attach arguments, while links and texts are joined by a blank line into one
    // --body. The path with a space stays unquoted because it is an argument of its own.
    EXPECT_EQ(CardOpeners::emailArguments({file, web, text}),
              (QStringList{"--attach", "/tmp/a b.png", "--body", "https://example.org\n\nhello"}));
}

} // namespace

#include "SidebarGridMenuTest.moc"
