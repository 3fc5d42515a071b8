/*
 * Checks how MenuPresenter turns MenuEntry values into a QMenu, from plain items and submenus to
 * embedded widgets and application icons. Entries carry callbacks that record into local
 * variables; build() or fill() makes the menu, and findAction() finds an entry by a
 * slash-separated path of titles so that a test can inspect or trigger it. The segment and colour
 * tests show the menu and click with the mouse, since they check which choices leave it open. The
 * icon test changes process-wide theme settings and an environment variable, and puts them back at
 * its end.
 */
#include "views/menus/MenuPresenter.h"

#include "views/capture/ColorChipGrid.h"
#include "views/chrome/SymbolIcons.h"

#include <QPointer>
#include <QStyleOptionMenuItem>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// Exposes the style option the menu draws an entry with.
class InspectableEntryMenu : public EntryMenu {
public:
    // initStyleOption() is protected in QMenu, so a subclass is needed to call it. The result
    // holds the palette the entry is drawn with, which makes its colour testable without
    // rendering.
    QStyleOptionMenuItem optionFor(const QAction* action) const
    {
        QStyleOptionMenuItem option;
        initStyleOption(&option, action);
        return option;
    }
};

// Returns the first embedded widget's action, or null. Submenus are not searched, so the colour
// test passes the submenu itself.
QWidgetAction* widgetActionOf(const QMenu& menu)
{
    for (QAction* action : menu.actions()) {
        if (auto* widgetAction = qobject_cast<QWidgetAction*>(action))
            return widgetAction;
    }
    return nullptr;
}

} // namespace

TEST(MenuPresenterTest, EntriesBecomeActionsWithTheirStates)
{
    QStringList ran;
    MenuEntries entries;
    entries.push_back(MenuEntry::item(QStringLiteral("Lock"), QStringLiteral("lock"), [&] { ran << "lock"; },
                                      QKeySequence(Qt::CTRL | Qt::Key_L)));
    MenuEntry off = MenuEntry::item(QStringLiteral("Unlock All"), QStringLiteral("lock.open.fill"), [&] { ran << "off"; });
    off.enabled = false;
    entries.push_back(off);
    entries.push_back(MenuEntry::separator());
    MenuEntry right = MenuEntry::item(QStringLiteral("Right"), QStringLiteral("sidebar.right"), [&] { ran << "right"; });
    right.checked = true;
    entries.push_back(MenuEntry::submenu(QStringLiteral("Display Position"), QStringLiteral("location.circle"),
                                         {MenuEntry::item(QStringLiteral("Left"), {}, [&] { ran << "left"; }), right}));
    MenuEntry remove = MenuEntry::item(QStringLiteral("Delete"), QStringLiteral("trash"), [&] { ran << "delete"; },
                                       QKeySequence(Qt::Key_Delete));
    remove.destructive = true;
    entries.push_back(remove);

    auto menu = MenuPresenter::build(entries);
    // Titles cover the top level only: the submenu appears by its own title, without Left and
    // Right, and a separator reads as "-".
    EXPECT_EQ(MenuPresenter::titles(*menu), (QStringList{"Lock", "Unlock All", "-", "Display Position", "Delete"}));

    QAction* lock = MenuPresenter::findAction(*menu, QStringLiteral("Lock"));
    ASSERT_TRUE(lock);
    EXPECT_FALSE(lock->icon().isNull());
    EXPECT_EQ(lock->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    EXPECT_FALSE(MenuPresenter::findAction(*menu, QStringLiteral("Unlock All"))->isEnabled());

    QAction* anchor = MenuPresenter::findAction(*menu, QStringLiteral("Display Position/Right"));
    ASSERT_TRUE(anchor);
    EXPECT_TRUE(anchor->isCheckable() && anchor->isChecked());
    // The style draws the icon of the on state in place of a check mark.
    EXPECT_EQ(anchor->icon().pixmap(QSize(16, 16), QIcon::Normal, QIcon::On).toImage(),
              SymbolIcons::icon(QStringLiteral("checkmark"), menu->palette().color(QPalette::Text), 16).pixmap(16).toImage());
    EXPECT_FALSE(MenuPresenter::findAction(*menu, QStringLiteral("Display Position/Left"))->isChecked());
    EXPECT_FALSE(MenuPresenter::findAction(*menu, QStringLiteral("Display Position"))->icon().isNull());

    lock->trigger();
    anchor->trigger();
    MenuPresenter::findAction(*menu, QStringLiteral("Delete"))->trigger();
    // Order and count both matter: the three triggered callbacks ran once each, in the order
    // triggered, and the entries left alone recorded nothing.
    EXPECT_EQ(ran, (QStringList{"lock", "right", "delete"}));
    // A lookup gives null both for an unknown title and for a path that goes on below an entry
    // without a submenu.
    EXPECT_FALSE(MenuPresenter::findAction(*menu, QStringLiteral("Nothing")));
    EXPECT_FALSE(MenuPresenter::findAction(*menu, QStringLiteral("Lock/Deeper")));
}

TEST(MenuPresenterTest, DestructiveTitlesAreRedOnlyWhileEnabled)
{
    InspectableEntryMenu menu;
    MenuEntry remove = MenuEntry::item(QStringLiteral("Delete"), QStringLiteral("trash"), [] {});
    remove.destructive = true;
    MenuEntry plain = MenuEntry::item(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), [] {});
    MenuPresenter::fill(menu, {remove, plain});
    const QList<QAction*> actions = menu.actions();
    EXPECT_EQ(menu.optionFor(actions[0]).palette.color(QPalette::Text), EntryMenu::destructiveColor());
    EXPECT_NE(menu.optionFor(actions[1]).palette.color(QPalette::Text), EntryMenu::destructiveColor());
    // The action is disabled after the menu was filled, so the red has to be decided when the
    // option is made, from the action's current state, and not fixed once by fill().
    actions[0]->setEnabled(false);
    EXPECT_NE(menu.optionFor(actions[0]).palette.color(QPalette::Text), EntryMenu::destructiveColor());
}

TEST(MenuPresenterTest, SegmentsChangeWithoutClosingTheMenu)
{
    std::vector<int> chosen;
    MenuEntry segments;
    segments.kind = MenuEntry::Kind::segmented;
    segments.segments = {QStringLiteral("Asc"), QStringLiteral("Desc")};
    // Starts on Desc, so the click on Asc below is a real change from 1 to 0.
    segments.selectedSegment = 1;
    segments.width = 160;
    segments.onSegment = [&](int index) { chosen.push_back(index); };
    auto menu = MenuPresenter::build({segments, MenuEntry::item(QStringLiteral("Name"), {}, [] {})});
    // popup() returns at once, unlike exec(), so the test can go on to click inside the open menu.
    menu->popup({100, 100});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));

    QWidgetAction* action = widgetActionOf(*menu);
    ASSERT_TRUE(action);
    auto* control = qobject_cast<MenuSegmentedControl*>(action->defaultWidget());
    ASSERT_TRUE(control);
    EXPECT_EQ(control->size(), QSize(160, 28));
    EXPECT_EQ(control->selectedIndex(), 1);
    ASSERT_EQ(control->segments().size(), 2);
    QToolButton* ascending = control->segments()[0];
    QTest::mouseClick(ascending, Qt::LeftButton, Qt::NoModifier, ascending->rect().center());
    EXPECT_EQ(chosen, std::vector<int>{0});
    EXPECT_EQ(control->selectedIndex(), 0);
    EXPECT_TRUE(control->segments()[0]->isChecked());
    EXPECT_FALSE(control->segments()[1]->isChecked());
    EXPECT_TRUE(menu->isVisible());
    menu->close();
}

TEST(MenuPresenterTest, AColourPickClosesTheWholeMenuChain)
{
    std::vector<std::optional<QString>> picks;
    MenuEntry grid;
    grid.kind = MenuEntry::Kind::colorGrid;
    grid.chips = groupColorHexes();
    grid.selectedChip = QStringLiteral("#3B82F6");
    grid.onChip = [&](std::optional<QString> color) { picks.push_back(color); };
    auto menu = MenuPresenter::build({MenuEntry::submenu(QStringLiteral("Color"), QStringLiteral("paintpalette"), {grid}),
                                      MenuEntry::item(QStringLiteral("Copy"), {}, [] {})});
    QMenu* colors = MenuPresenter::findAction(*menu, QStringLiteral("Color"))->menu();
    ASSERT_TRUE(colors);
    // Both levels are opened by hand, so that the pick has a whole chain to close.
    menu->popup({100, 100});
    colors->popup({300, 100});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(colors));

    auto* chips = qobject_cast<ColorChipGrid*>(widgetActionOf(*colors)->defaultWidget());
    ASSERT_TRUE(chips);
    ASSERT_EQ(chips->chips().size(), 16);
    int selected = 0;
    // Counts the selected chips: with one colour given, exactly one of the 16 may be marked.
    for (ColorChip* chip : chips->chips())
        selected += chip->isChipSelected();
    EXPECT_EQ(selected, 1);

    ColorChip* red = chips->chips().front();
    QTest::mouseClick(red, Qt::LeftButton, Qt::NoModifier, red->rect().center());
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0], std::optional<QString>(QStringLiteral("#EF4444")));
    EXPECT_FALSE(colors->isVisible());
    EXPECT_FALSE(menu->isVisible());

    // The clear chip reports no colour.
    ColorChip* clear = chips->chips().back();
    // The menus are hidden by now but not destroyed, as the local unique_ptr still owns the top
    // one, so the grid can be clicked again. An empty optional tells clearing apart from a colour.
    QTest::mouseClick(clear, Qt::LeftButton, Qt::NoModifier, clear->rect().center());
    ASSERT_EQ(picks.size(), 2u);
    EXPECT_FALSE(picks[1].has_value());
}

TEST(MenuPresenterTest, AMenuShownOnceGoesAfterItsChosenEntryRan)
{
    int ran = 0;
    // release() gives up ownership, so nothing in the test deletes the menu. The QPointer turns
    // null by itself when the object is destroyed, which is what the last check waits for.
    QPointer<QMenu> menu =
        MenuPresenter::build({MenuEntry::item(QStringLiteral("Rename"), {}, [&ran] { ++ran; })}).release();
    QAction* rename = MenuPresenter::findAction(*menu, QStringLiteral("Rename"));
    ASSERT_NE(rename, nullptr);
    MenuPresenter::popUpOnce(menu, QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // Hidden first, then triggered, as a real choice does.
    menu->hide();
    // Hiding must not destroy the menu on the spot: the action is still used here, so deletion has
    // to wait for the event loop, which qWaitFor() then runs.
    rename->trigger();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(QTest::qWaitFor([&menu] { return menu.isNull(); }));
}

#include <QTemporaryDir>

TEST(MenuPresenterTest, ApplicationEntriesShowTheIconTheirDesktopEntryNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Saves a solid red 16 by 16 image below the temporary directory, making missing folders
    // first, and returns its full path. The file extension picks the image format.
    auto writeIcon = [&](const QString& relative) {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage icon(16, 16, QImage::Format_ARGB32);
        icon.fill(Qt::red);
        EXPECT_TRUE(icon.save(path));
        return path;
    };
    const QString file = writeIcon(QStringLiteral("apps/viewer.png"));
    writeIcon(QStringLiteral("icons/hicolor/16x16/apps/quorvane-test-editor.png"));
    QFile index(dir.filePath(QStringLiteral("icons/hicolor/index.theme")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    // The theme lookup goes by this index: the folder of the editor icon has to be listed, with
    // its size, for the name to be found.
    index.write("[Icon Theme]\nName=Hicolor\nDirectories=16x16/apps\n\n[16x16/apps]\nSize=16\nType=Fixed\n");
    index.close();
    writeIcon(QStringLiteral("data/pixmaps/quorvane-test-tool.png"));

    const QStringList oldPaths = QIcon::themeSearchPaths();
    const QString oldTheme = QIcon::themeName();
    const QByteArray oldData = qgetenv("XDG_DATA_DIRS");
    QIcon::setThemeSearchPaths({dir.filePath(QStringLiteral("icons"))});
    QIcon::setThemeName(QStringLiteral("hicolor"));
    qputenv("XDG_DATA_DIRS", dir.filePath(QStringLiteral("data")).toLocal8Bit());

    struct Case {
        QString icon;
        bool found;
    };
    const Case cases[] = {
        {file, true},                                        // a file path
        {QStringLiteral("quorvane-test-editor"), true},      // a theme name
        {QStringLiteral("quorvane-test-tool"), true},        // a shared pixmap
        {QStringLiteral("quorvane-test-tool.png"), true},    // one named with its extension
        {QStringLiteral("quorvane-test-missing"), false},
        {dir.filePath(QStringLiteral("apps/gone.png")), false},
        {QString(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!MenuPresenter::desktopIcon(c.icon).isNull(), c.found) << c.icon.toStdString();

    MenuEntry app = MenuEntry::item(QStringLiteral("Viewer"), {}, [] {});
    // The symbol name was left empty, so the icon checked below has to come from this field.
    app.desktopIcon = file;
    const auto menu = MenuPresenter::build({MenuEntry::submenu(QStringLiteral("Open with"), QStringLiteral("square.grid.2x2"), {app})});
    QAction* viewer = MenuPresenter::findAction(*menu, QStringLiteral("Open with/Viewer"));
    ASSERT_TRUE(viewer);
    EXPECT_FALSE(viewer->icon().isNull());
    // The point (8, 8) lies in the middle of the 16 by 16 image; red there shows the icon was read
    // from the written file.
    EXPECT_EQ(viewer->icon().pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));

    QIcon::setThemeSearchPaths(oldPaths);
    QIcon::setThemeName(oldTheme);
    // A null array means the variable was not set, which differs from set but empty, so it is
    // removed again instead of being set to nothing.
    if (oldData.isNull())
        qunsetenv("XDG_DATA_DIRS");
    else
        qputenv("XDG_DATA_DIRS", oldData);
}
