/*
 * Checks the sidebar card menu, which is built from a plain configuration of flags, titles,
 * applications and callbacks. Most entries the configuration rules out stay in the list but are
 * disabled, so the menu keeps its shape. The presentation entry is added to a finished menu in a
 * second step, the trash has a menu of its own, and the pin title and icon come from a separate
 * rule over the pinned states of the target cards.
 */
#include "support/MenuTitles.h"
#include "viewmodels/menus/SidebarCardMenu.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// Gives null for a missing title, so callers assert before using the result. The pointer leads
// into the menu: look the entry up after the menu's last change.
const MenuEntry* sidebarCardEntry(const MenuEntries& menu, const QString& title)
{
    for (const MenuEntry& entry : menu) {
        if (entry.title == title)
            return &entry;
    }
    return nullptr;
}

// Empty parts are skipped, so "" gives an empty list, which is how a case says that no entry is
// disabled.
QStringList sidebarCardTitles(const char* titles)
{
    return QString::fromUtf8(titles).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

} // namespace

TEST(SidebarCardMenuTest, EntriesAndEnablingFollowTheConfiguration)
{
    struct Case {
        const char* name;
        SidebarCardMenuConfiguration config;
        const char* titles;
        const char* disabled;
    };
    SidebarCardMenuConfiguration one;
    one.supportsSaveAs = one.canRename = one.hasContextFileURL = one.canRevealInFinder = one.canShare = true;
    // Relies on the configuration's defaults: the flags set for the first case are off here, and
    // no callbacks are given.
    SidebarCardMenuConfiguration several;
    several.pinTitle = QStringLiteral("Unpin");
    several.pinImageName = QStringLiteral("pin.slash");
    // "Save As..." is the exception among the unsupported entries: it disappears from the second
    // list, while Rename and the four file entries stay and turn up under disabled. In the first
    // case "Open with" is enabled although no applications are listed, because the file flag
    // decides that.
    const Case cases[] = {
        {"one card with a file", one,
         "Open with Default App,Open with,Show in Folder,Share,-,Pin,-,Rename,Copy,Duplicate,Save As...,Move to "
         "Folder,Delete",
         ""},
        {"several pinned cards without files", several,
         "Open with Default App,Open with,Show in Folder,Share,-,Unpin,-,Rename,Copy,Duplicate,Move to Folder,Delete",
         "Open with Default App,Open with,Show in Folder,Share,Rename"},
    };
    for (const Case& c : cases) {
        const MenuEntries menu = SidebarCardMenu::build(c.config);
        EXPECT_EQ(menuTitles(menu), sidebarCardTitles(c.titles)) << c.name;
        QStringList disabled;
        for (const MenuEntry& entry : menu) {
            // Separators cannot be chosen, so their enabled flag does not count.
            if (entry.kind != MenuEntry::Kind::separator && !entry.enabled)
                disabled << entry.title;
        }
        EXPECT_EQ(disabled, sidebarCardTitles(c.disabled)) << c.name;
        // Delete must stay last; both this check and the placing of the presentation entry depend
        // on it.
        EXPECT_TRUE(menu.back().destructive) << c.name;
        EXPECT_EQ(menu.back().icon, QStringLiteral("trash"));
        // Entries without an action do nothing when chosen.
        for (const MenuEntry& entry : menu) {
            if (entry.action)
                entry.action();
        }
    }
}

TEST(SidebarCardMenuTest, OpenWithListsAppsOrSaysThereAreNone)
{
    SidebarCardMenuConfiguration config;
    config.hasContextFileURL = true;
    const MenuEntries none = SidebarCardMenu::build(config);
    const MenuEntry* empty = sidebarCardEntry(none, QStringLiteral("Open with"));
    ASSERT_TRUE(empty);
    // Stops the test before the placeholder is read by index.
    ASSERT_EQ(empty->children.size(), 1u);
    EXPECT_EQ(empty->children[0].title, QStringLiteral("No Compatible Apps"));
    EXPECT_FALSE(empty->children[0].enabled);

    QStringList opened;
    // Each application is its desktop ID, shown name and icon, where the icon may be a theme name
    // or a file path. The submenu keeps this order.
    config.openWithApps = {{QStringLiteral("org.gnome.eog.desktop"), QStringLiteral("Image Viewer"),
                            QStringLiteral("org.gnome.eog")},
                           {QStringLiteral("gimp.desktop"), QStringLiteral("GIMP"), QStringLiteral("/opt/gimp/gimp.png")}};
    config.onOpenWithApp = [&](const QString& id) { opened << id; };
    const MenuEntries apps = SidebarCardMenu::build(config);
    const MenuEntry* openWith = sidebarCardEntry(apps, QStringLiteral("Open with"));
    ASSERT_TRUE(openWith);
    EXPECT_EQ(menuTitles(openWith->children), (QStringList{"Image Viewer", "GIMP"}));
    // Each application shows its own icon, not a symbol of ours.
    EXPECT_EQ(openWith->children[0].desktopIcon, QStringLiteral("org.gnome.eog"));
    EXPECT_EQ(openWith->children[1].desktopIcon, QStringLiteral("/opt/gimp/gimp.png"));
    EXPECT_TRUE(openWith->children[0].icon.isEmpty());
    // The callback receives the desktop ID, not the title shown.
    openWith->children[1].action();
    EXPECT_EQ(opened, QStringList{"gimp.desktop"});
}

TEST(SidebarCardMenuTest, PresentationGoesJustBeforeDeleteAndRestoreStandsAlone)
{
    MenuEntries menu = SidebarCardMenu::build({});
    int presented = 0;
    SidebarCardMenu::insertPresentationEntry(menu, false, [&] { ++presented; });
    const QStringList titles = menuTitles(menu);
    // The last four titles show that the entry brings its own separator and lands between "Move to
    // Folder" and "Delete".
    EXPECT_EQ(titles.mid(titles.size() - 4), (QStringList{"Move to Folder", "-", "Presentation Mode", "Delete"}));
    const MenuEntry* presentation = sidebarCardEntry(menu, QStringLiteral("Presentation Mode"));
    ASSERT_TRUE(presentation);
    EXPECT_FALSE(presentation->enabled);
    EXPECT_EQ(presentation->icon, QStringLiteral("play.rectangle.on.rectangle"));

    MenuEntries empty;
    // With no Delete entry to go before, the separator and the entry simply form the whole menu.
    SidebarCardMenu::insertPresentationEntry(empty, true, [&] { ++presented; });
    EXPECT_EQ(menuTitles(empty), (QStringList{"-", "Presentation Mode"}));
    empty.back().action();
    // One, not two: the disabled entry above was inspected but not run.
    EXPECT_EQ(presented, 1);

    int restored = 0;
    const MenuEntries trash = SidebarCardMenu::trashMenu([&] { ++restored; });
    EXPECT_EQ(menuTitles(trash), QStringList{"Restore"});
    EXPECT_EQ(trash[0].icon, QStringLiteral("arrow.uturn.backward"));
    trash[0].action();
    EXPECT_EQ(restored, 1);
}

// The pair is title and icon name. One unpinned target is enough to offer "Pin", and an empty list
// counts as not pinned, which a bare "are all pinned" test would get wrong.
TEST(SidebarCardMenuTest, UnpinOnlyWhenEveryTargetIsPinned)
{
    using Pin = std::pair<QString, QString>;
    EXPECT_EQ(SidebarCardMenu::pinConfiguration({}), Pin("Pin", "pin"));
    EXPECT_EQ(SidebarCardMenu::pinConfiguration({true, false}), Pin("Pin", "pin"));
    EXPECT_EQ(SidebarCardMenu::pinConfiguration({true, true}), Pin("Unpin", "pin.slash"));
}
