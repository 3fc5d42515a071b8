/*
 * Checks the menus CardMenuBuilder builds for the sidebar and for a card on the canvas. A menu
 * comes back as a list of entries, so the tests read titles, icons, shortcuts and submenus
 * straight from it and choose an entry by calling its action. Sidebar menus depend on the window
 * state and callbacks passed in, while the canvas card menu works on a live view model and its
 * actions change that board. Titles are compared as one list, in which a separator reads as "-".
 */
#include "support/MenuTitles.h"
#include "viewmodels/menus/CardMenuBuilder.h"

#include "models/QorCard.h"
#include "viewmodels/editing/EditingFixture.h"
#include "viewmodels/menus/CanvasMenuSections.h"

namespace quorvane::test {

namespace {

using SidebarAnchor = SidebarMenuState::Anchor;

// Splits at commas, so an expected title cannot contain one. The anchor test uses it for icon
// names as well.
QStringList sidebarTitles(const char* titles)
{
    return QString::fromUtf8(titles).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Returns a reference into the menu, so the menu must stay in a variable while the entry is used.
// A missing title records a failure without stopping the test, and the static blank entry gives
// that path something valid to refer to.
const MenuEntry& sidebarEntry(const MenuEntries& menu, const QString& title)
{
    for (const MenuEntry& item : menu) {
        if (item.title == title)
            return item;
    }
    static const MenuEntry none;
    ADD_FAILURE() << "no entry " << title.toStdString();
    return none;
}

} // namespace

TEST(CardMenuBuilderTest, SidebarMenusByWindowState)
{
    struct Case {
        const char* name;
        SidebarMenuState state;
        bool background;
        bool newNote;
        const char* titles;
    };
    // The state's first flag picks "Switch to Floating" (true) or "Switch to Dock" (false), and
    // its third turns "Collapse Sidebar" into "Expand Sidebar". Floating has neither a display
    // position nor a collapse entry and gets "Reset Position" instead. Without "New Note" its
    // separator goes too, so two separators never meet.
    const Case cases[] = {
        {"docked", {true, SidebarAnchor::right, false, {}}, false, true,
         "Add Files,Paste from Clipboard,-,New Note,-,Canvas Mode,Switch to Floating,Display Position,"
         "Collapse Sidebar,-,Settings,Quit"},
        {"no new note", {true, SidebarAnchor::right, false, {}}, false, false,
         "Add Files,Paste from Clipboard,-,Canvas Mode,Switch to Floating,Display Position,Collapse Sidebar,-,"
         "Settings,Quit"},
        {"floating", {false, SidebarAnchor::right, false, {}}, false, true,
         "Add Files,Paste from Clipboard,-,New Note,-,Canvas Mode,Switch to Dock,Reset Position,-,Settings,Quit"},
        {"background", {true, SidebarAnchor::left, true, {}}, true, false,
         "Add Files,Paste from Clipboard,-,Toggle Canvas Mode,Switch to Floating,Display Position,Expand Sidebar,-,"
         "Settings,Quit"},
    };
    for (const Case& c : cases) {
        // The background menu takes no new-note argument, so that column has no effect on its
        // case.
        const MenuEntries menu = c.background ? CardMenuBuilder::sidebarBackgroundMenu(c.state, {})
                                              : CardMenuBuilder::sidebarContextMenu(c.state, {}, c.newNote);
        EXPECT_EQ(menuTitles(menu), sidebarTitles(c.titles)) << c.name;
        // Runs the top-level actions; entries inside "Display Position" are not reached here.
        for (const MenuEntry& entry : menu) {
            if (entry.action)
                entry.action(); // empty actions do nothing
        }
    }
}

// While expanded, the chevron points to the edge the sidebar sits on; when collapsed, it points
// the opposite way.
TEST(CardMenuBuilderTest, CollapseChevronFollowsAnchorAndState)
{
    struct Case {
        SidebarAnchor anchor;
        const char* expanded;
        const char* collapsed;
    };
    const Case cases[] = {
        {SidebarAnchor::top, "chevron.up", "chevron.down"},
        {SidebarAnchor::bottom, "chevron.down", "chevron.up"},
        {SidebarAnchor::left, "chevron.left", "chevron.right"},
        {SidebarAnchor::right, "chevron.right", "chevron.left"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CardMenuBuilder::collapseChevron(c.anchor, false), QString::fromLatin1(c.expanded));
        EXPECT_EQ(CardMenuBuilder::collapseChevron(c.anchor, true), QString::fromLatin1(c.collapsed));
    }
    const MenuEntries menu = CardMenuBuilder::sidebarContextMenu({true, SidebarAnchor::left, true, {}}, {}, true);
    const MenuEntry& collapse = sidebarEntry(menu, QStringLiteral("Expand Sidebar"));
    EXPECT_EQ(collapse.icon, QStringLiteral("chevron.right"));
    // The state binds no command keys here, yet this entry still carries Ctrl+B.
    EXPECT_EQ(collapse.shortcut, QKeySequence(QStringLiteral("Ctrl+B")));
}

TEST(CardMenuBuilderTest, AnchorEntriesMarkTheCurrentOneAndSetTheChosenOne)
{
    std::optional<SidebarAnchor> chosen;
    SidebarMenuActions actions;
    actions.setAnchor = [&](SidebarAnchor anchor) { chosen = anchor; };
    SidebarMenuState state{true, SidebarAnchor::bottom, false, {}};
    // The keys come from the command table, whatever it binds.
    state.commandKey = [](const QString& id) {
        return id == QStringLiteral("positionRight") ? QKeySequence(QStringLiteral("Ctrl+3")) : QKeySequence();
    };

    const MenuEntries menu = CardMenuBuilder::sidebarContextMenu(state, actions, true);
    const auto& context = sidebarEntry(menu, QStringLiteral("Display Position")).children;
    EXPECT_EQ(menuTitles(context), sidebarTitles("Top,Bottom,Left,Right"));
    QStringList icons;
    for (const MenuEntry& entry : context)
        icons << entry.icon;
    // The current anchor is bottom, so in the context menu a checkmark takes the place of its own
    // icon. The background menu keeps that icon and sets the checked flag instead.
    EXPECT_EQ(icons, sidebarTitles("rectangle.topthird.inset.filled,checkmark,sidebar.left,sidebar.right"));
    EXPECT_EQ(context[3].shortcut, QKeySequence(QStringLiteral("Ctrl+3")));
    // Index 2 is "Left" in the order Top, Bottom, Left, Right.
    context[2].action();
    EXPECT_EQ(chosen, SidebarAnchor::left);

    const MenuEntries background = CardMenuBuilder::sidebarBackgroundMenu(state, actions);
    const auto& anchors = sidebarEntry(background, QStringLiteral("Display Position")).children;
    EXPECT_EQ(anchors[1].icon, QStringLiteral("rectangle.bottomthird.inset.filled"));
    EXPECT_TRUE(anchors[1].checked);
    EXPECT_FALSE(anchors[0].checked);
    EXPECT_TRUE(anchors[0].shortcut.isEmpty());
}

TEST(CardMenuBuilderTest, SidebarKeysAreTheOnesTheCommandTableBinds)
{
    SidebarMenuState state{true, SidebarAnchor::right, false, {}};
    const MenuEntries unbound = CardMenuBuilder::sidebarContextMenu(state, {}, true);
    EXPECT_TRUE(sidebarEntry(unbound, QStringLiteral("Add Files")).shortcut.isEmpty()) << "no key of its own";
    // A menu takes its shortcuts from the state it is built with, hence the second build below.
    state.commandKey = [](const QString& id) {
        return id == QStringLiteral("addFiles") ? QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_O) : QKeySequence();
    };
    const MenuEntries menu = CardMenuBuilder::sidebarContextMenu(state, {}, true);
    EXPECT_EQ(sidebarEntry(menu, QStringLiteral("Add Files")).shortcut, QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_O));
}

// An empty subclass gives these tests their own suite name on the editing fixture.
class CanvasCardMenuTest : public EditingTest {};

TEST_F(CanvasCardMenuTest, OneCardMenuFromTheBoard)
{
    const auto locked = canvasCard(QStringLiteral("locked"));
    locked->setIsLocked(true);
    const auto image = canvasCard(QStringLiteral("image"));
    load();
    // A locked card offers nothing but unlocking.
    EXPECT_EQ(menuTitles(CardMenuBuilder::canvasCardMenu(locked, *vm, 800, {})), sidebarTitles("Unlock"));
    EXPECT_EQ(menuTitles(CardMenuBuilder::canvasCardMenu(image, *vm, 800, {})),
              sidebarTitles("Lock,Add Comment,-,Crop Image,Grayscale,Flip Horizontal,Flip Vertical,-,Copy,"
                            "Move to Folder,Delete"));

    // "Add Comment" opens the new comment's editor.
    const MenuEntries menu = CardMenuBuilder::canvasCardMenu(image, *vm, 1440, {});
    sidebarEntry(menu, QStringLiteral("Add Comment")).action();
    // Must stop the test when no editor opened, because the next line dereferences the ID.
    ASSERT_TRUE(vm->canvasState().editingCommentID().has_value());
    const auto comment = stored(*vm->canvasState().editingCommentID());
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->type(), CardType::comment);
}

} // namespace quorvane::test
