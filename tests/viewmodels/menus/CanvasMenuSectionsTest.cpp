/*
 * Checks the canvas context menus as data: which entries appear for a selection, and what their
 * actions do to cards, settings and undo history. A test makes cards, usually calls load(), builds
 * a MenuContext for the chosen cards and passes it to a menu or section builder. It then compares
 * titles or finds an entry by title and runs its action. Layout commands go to a recorder that
 * notes each call and returns a preset result, so no real layout is computed.
 */
#include "support/MenuTitles.h"
#include "viewmodels/menus/CanvasMenuSections.h"

#include "models/QorCard.h"
#include "platform/settings/Defaults.h"
#include "viewmodels/canvas/CanvasLayoutTools.h"
#include "viewmodels/canvas/CanvasState.h"
#include "viewmodels/editing/EditingFixture.h"

namespace quorvane::test {

namespace {

// Records which layout command ran, with what.
class RecordingMenuLayoutTools final : public CanvasLayoutTools {
public:
    // The three commands share one list, so a test can also check the order in which they ran.
    std::vector<QString> calls;
    // Empty unless a test sets it, so by default each command reports that it changed nothing.
    std::optional<CanvasLayoutChange> result; // what every command reports having changed

    std::optional<CanvasLayoutChange> arrange(const std::vector<std::shared_ptr<QorCard>>&, const QSet<QUuid>&,
                                              CanvasArrange::Mode mode, CanvasArrange::Direction direction,
                                              QuorvaneViewModel*) override
    {
        // The mode is written as its enum number, so reordering the enum changes the expected
        // text: Name with descending direction gives "arrange 2 desc".
        calls.push_back(QStringLiteral("arrange %1 %2")
                            .arg(int(mode))
                            .arg(direction == CanvasArrange::Direction::descending ? "desc" : "asc"));
        return result;
    }
    std::optional<CanvasLayoutChange> normalize(const std::vector<std::shared_ptr<QorCard>>&, const QSet<QUuid>&,
                                                std::optional<QUuid>, CanvasNormalize::Basis basis,
                                                CanvasNormalize::Mode mode, QuorvaneViewModel*) override
    {
        calls.push_back(QStringLiteral("normalize %1 %2")
                            .arg(int(mode))
                            .arg(basis == CanvasNormalize::Basis::average ? "average" : "first"));
        return result;
    }
    std::optional<CanvasLayoutChange> align(const QSet<QUuid>& ids, QuorvaneViewModel*, CanvasAlign::Mode mode) override
    {
        // Only the number of cards is recorded, not which ones: "align 1 2" is mode kind 1 for two
        // cards.
        calls.push_back(QStringLiteral("align %1 %2").arg(int(mode.kind)).arg(ids.size()));
        return result;
    }
};

class CanvasMenuTest : public EditingTest {
protected:
    MenuContext menuContext(std::initializer_list<CardPtr> selected)
    {
        MenuContext context;
        context.cards = vm->canvasCards();
        for (const auto& card : selected)
            context.selectedIDs.insert(card->id());
        // selectedIDs is a set and has no order, so the first card of the argument list is noted
        // separately. The order in which a test lists its cards therefore matters.
        if (selected.size() > 0)
            context.firstSelectedID = (*selected.begin())->id();
        // The context borrows the view model, the defaults and the recorder by plain pointer, and
        // the copy callback captures the fixture. Menus built from it must not be used after the
        // test ends.
        context.viewModel = vm.get();
        context.defaults = defaults.get();
        context.layoutTools = &tools;
        context.copyCards = [this](const CardList& cards) { copied = cards; };
        return context;
    }

    // Returns a reference into the given menu, so the menu must outlive its use. Only this one
    // level is searched; a submenu entry is reached by calling this again on the children.
    static const MenuEntry& entry(const MenuEntries& menu, const QString& title)
    {
        for (const MenuEntry& item : menu) {
            if (item.title == title)
                return item;
        }
        // Static, so the returned reference stays valid. ADD_FAILURE does not stop the test, which
        // goes on with this blank entry.
        static const MenuEntry none;
        ADD_FAILURE() << "no entry " << title.toStdString();
        return none;
    }

    RecordingMenuLayoutTools tools;
    CardList copied;
};

QStringList split(const char* titles)
{
    // Skipping empty parts makes an empty text mean no entries instead of one blank title. A title
    // that contains a comma cannot be written in this form.
    return QString::fromUtf8(titles).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

} // namespace

TEST(MenuModelTest, SectionsAreJoinedByOneSeparator)
{
    MenuEntries menu;
    // An empty section adds neither entries nor a separator, so there is no leading separator
    // before A and no double one between A and B.
    addSection(menu, {});
    EXPECT_TRUE(menu.empty());
    addSection(menu, {MenuEntry::item(QStringLiteral("A"), {}, {})});
    addSection(menu, {});
    addSection(menu, {MenuEntry::item(QStringLiteral("B"), {}, {}), MenuEntry::item(QStringLiteral("C"), {}, {})});
    EXPECT_EQ(menuTitles(menu), split("A,-,B,C"));
}

TEST_F(CanvasMenuTest, SelectedCardsFollowCardOrderAndSkipUnknownIds)
{
    const auto a = canvasCard(QStringLiteral("a"));
    const auto b = canvasCard(QStringLiteral("b"));
    MenuContext context;
    context.cards = {a, b};
    // The random ID matches no card and must be dropped. The result follows context.cards, giving
    // a before b.
    context.selectedIDs = {b->id(), QUuid::createUuid(), a->id()};
    const auto selected = context.selectedCards();
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[0], a);
    EXPECT_EQ(selected[1], b);
}

TEST_F(CanvasMenuTest, MenusByState)
{
    const auto image = canvasCard(QStringLiteral("image"));
    const auto cropped = canvasCard(QStringLiteral("cropped"));
    // A narrower crop width alone makes the card count as cropped: its entry reads Edit Crop and
    // Reset Transform appears.
    cropped->setCropWidth(0.5);
    const auto group = canvasCard(QStringLiteral("group"), CardType::group);
    const auto locked = canvasCard(QStringLiteral("locked"));
    locked->setIsLocked(true);
    const auto video1 = canvasCard(QStringLiteral("v1"), CardType::video);
    const auto video2 = canvasCard(QStringLiteral("v2"), CardType::video);
    load();

    // Each row holds a function, not a finished menu, so the menus are built in the loop below,
    // one at a time.
    struct Case {
        const char* name;
        std::function<MenuEntries()> build;
        const char* titles;
    };
    const Case cases[] = {
        {"empty canvas",
         [&] {
             // The fixture has six cards by now, so the list is cleared to stand for an empty
             // canvas. Arrange and Normalize drop out as a result.
             MenuContext context = menuContext({});
             context.cards.clear();
             return CanvasMenus::backgroundMenu(context, {}, {});
         },
         "Add Files,Paste,Ghost Mode,-,Lock Canvas,Unlock All"},
        {"background with cards", [&] { return CanvasMenus::backgroundMenu(menuContext({}), {}, {}); },
         "Add Files,Paste,Ghost Mode,-,Lock Canvas,Unlock All,-,Arrange,Normalize"},
        {"locked card", [&] { return CanvasMenus::cardMenu(menuContext({locked})); }, "Unlock"},
        {"group card", [&] { return CanvasMenus::cardMenu(menuContext({group})); },
         "Lock,Add Comment,Ungroup,-,Color,-,Copy,Move to Folder,Delete"},
        {"image card", [&] { return CanvasMenus::cardMenu(menuContext({image})); },
         "Lock,Add Comment,-,Crop Image,Grayscale,Flip Horizontal,Flip Vertical,-,Copy,Move to Folder,Delete"},
        {"cropped image", [&] { return MenuTransformSection::build(menuContext({cropped})); },
         "Edit Crop,Reset Transform,Grayscale,Flip Horizontal,Flip Vertical"},
        {"videos only", [&] { return CanvasMenus::selectionMenu(menuContext({video1, video2})); },
         "Lock Selected,Group,-,Align,Arrange,Normalize,-,Move to Folder,Delete"},
        {"one card arranged", [&] { return MenuArrangeSection::build(menuContext({image})); }, "Arrange,Normalize"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(menuTitles(c.build()), split(c.titles)) << c.name;
    }
}

TEST_F(CanvasMenuTest, EmptyCanvasLockedAndUnlockAllEnabling)
{
    canvasCard(QStringLiteral("a"));
    load();
    const MenuEntries unlocked = CanvasMenus::backgroundMenu(menuContext({}), {}, {});
    // The entry stays in the menu but is greyed out, since no card is locked.
    EXPECT_FALSE(entry(unlocked, QStringLiteral("Unlock All")).enabled);

    // Locking the canvas leaves a single background entry, the one that unlocks it, and the data
    // section becomes empty.
    vm->canvasState().setIsCanvasLocked(true);
    EXPECT_EQ(menuTitles(CanvasMenus::backgroundMenu(menuContext({}), {}, {})), split("Unlock Canvas"));
    EXPECT_TRUE(MenuDataSection::build(menuContext({})).empty());
}

TEST_F(CanvasMenuTest, CropEntryReadsEditWhileTheCardIsBeingCropped)
{
    const auto image = canvasCard(QStringLiteral("image"));
    load();
    // The card has no crop of its own; being the card under crop is enough to change the title.
    vm->setCroppingCardID(image->id());
    EXPECT_EQ(MenuTransformSection::build(menuContext({image})).front().title, QStringLiteral("Edit Crop"));
}

TEST_F(CanvasMenuTest, GrayscaleOfAMixedSelectionGreysBothWithoutShortcut)
{
    const auto grey = canvasCard(QStringLiteral("grey"));
    grey->setIsGrayscale(true);
    const auto plain = canvasCard(QStringLiteral("plain"));
    load();
    const MenuEntries section = MenuTransformSection::build(menuContext({grey, plain}));
    // A reference into section, which must therefore stay alive while toggle is used.
    const MenuEntry& toggle = entry(section, QStringLiteral("Grayscale"));
    EXPECT_TRUE(toggle.shortcut.isEmpty());
    // With one grey and one plain card the action sets both to grey. Flipping each card would only
    // swap them. Once all are grey, the entry offers the reset.
    toggle.action();
    EXPECT_TRUE(stored(grey->id())->isGrayscale());
    EXPECT_TRUE(stored(plain->id())->isGrayscale());
    EXPECT_EQ(MenuTransformSection::build(menuContext({grey, plain})).front().title, QStringLiteral("Reset Grayscale"));
}

TEST_F(CanvasMenuTest, AlignOnlyForTwoAndSegmentChangeAppliesInTheSameMenu)
{
    const auto a = canvasCard(QStringLiteral("a"));
    const auto b = canvasCard(QStringLiteral("b"));
    load();
    const MenuEntries section = MenuArrangeSection::build(menuContext({a, b}));
    EXPECT_EQ(menuTitles(section), split("Align,Arrange,Normalize"));
    EXPECT_EQ(menuTitles(entry(section, QStringLiteral("Align")).children),
              split("Left,Right,Top,Bottom,-,Stack,Horizontal,Vertical"));

    const MenuEntries& arrange = entry(section, QStringLiteral("Arrange")).children;
    EXPECT_EQ(menuTitles(arrange), split("Asc|Desc,-,Optimal,Pack,Name,Path,Order,Addition"));
    EXPECT_EQ(arrange.front().selectedSegment, 0);
    EXPECT_EQ(arrange.front().width, 160);
    // Choosing a segment only stores the direction and runs no command. The Name entry was built
    // before that and still runs as descending, so the direction has to be read when the action
    // runs.
    arrange.front().onSegment(1);
    entry(arrange, QStringLiteral("Name")).action();
    EXPECT_EQ(defaults->stringValue(QStringLiteral("CanvasArrangeDirection")).value_or(QString()), QStringLiteral("descending"));

    const MenuEntries& normalize = entry(section, QStringLiteral("Normalize")).children;
    // Segment 1 is the average basis, as the recorded "normalize 3 average" shows.
    normalize.front().onSegment(1);
    entry(normalize, QStringLiteral("Scale")).action();
    entry(entry(section, QStringLiteral("Align")).children, QStringLiteral("Left")).action();
    EXPECT_EQ(tools.calls, (std::vector<QString>{QStringLiteral("arrange 2 desc"), QStringLiteral("normalize 3 average"),
                                                 QStringLiteral("align 1 2")}));
    // The next menu shows the stored choices.
    const MenuEntries again = MenuArrangeSection::build(menuContext({a, b}));
    EXPECT_EQ(entry(again, QStringLiteral("Arrange")).children.front().selectedSegment, 1);
    EXPECT_EQ(entry(again, QStringLiteral("Normalize")).children.front().selectedSegment, 1);
}

TEST_F(CanvasMenuTest, LayoutCommandsAreEachOneUndoEntry)
{
    const auto a = canvasCard(QStringLiteral("a"));
    const auto b = canvasCard(QStringLiteral("b"));
    load();
    const QPointF before(stored(a->id())->positionX(), stored(a->id())->positionY());
    // The recorder moves nothing itself; it only reports that card a went from its old position to
    // one 40 right and 30 down. The menu action has to turn that report into an undo entry.
    tools.result = CanvasLayoutChange{CanvasLayoutChange::Field::position, {{a->id(), before, before + QPointF(40, 30)}}};
    const MenuEntries section = MenuArrangeSection::build(menuContext({a, b}));
    entry(entry(section, QStringLiteral("Arrange")).children, QStringLiteral("Pack")).action();
    entry(entry(section, QStringLiteral("Normalize")).children, QStringLiteral("Width")).action();
    entry(entry(section, QStringLiteral("Align")).children, QStringLiteral("Left")).action();
    // Three commands with a reported change give three entries, one for each, not one for the
    // whole series.
    ASSERT_EQ(vm->canvasHistory().undoCount(), 3);

    // A command that changed nothing leaves the history alone.
    tools.result.reset();
    entry(entry(section, QStringLiteral("Align")).children, QStringLiteral("Top")).action();
    EXPECT_EQ(vm->canvasHistory().undoCount(), 3);

    vm->canvasHistory().undo();
    EXPECT_EQ(QPointF(stored(a->id())->positionX(), stored(a->id())->positionY()), before);
}

TEST_F(CanvasMenuTest, GroupColourClearIsOneUndoableStepWithoutTouchingContent)
{
    const auto group = canvasCard(QStringLiteral("group"), CardType::group);
    group->setGroupColorHex(QStringLiteral("#3B82F6"));
    load();
    const MenuEntries section = MenuTransformSection::build(menuContext({group}));
    // Refers into section through the children of the Color entry, so section has to outlive it.
    const MenuEntry& grid = entry(section, QStringLiteral("Color")).children.front();
    ASSERT_EQ(grid.kind, MenuEntry::Kind::colorGrid);
    // The last chip is a marker for removing the colour, which leaves fifteen to choose from.
    EXPECT_EQ(grid.chips.size(), 16);
    EXPECT_EQ(grid.chips.last(), QStringLiteral("__clear__"));
    EXPECT_EQ(grid.selectedChip, std::optional<QString>(QStringLiteral("#3B82F6")));

    // The marker must empty the colour, not be stored as one. The step lands in the history once,
    // and undoing it brings the old colour back.
    grid.onChip(QStringLiteral("__clear__"));
    EXPECT_FALSE(stored(group->id())->groupColorHex().has_value());
    ASSERT_EQ(vm->canvasHistory().undoCount(), 1);
    vm->canvasHistory().undo();
    EXPECT_EQ(stored(group->id())->groupColorHex(), std::optional<QString>(QStringLiteral("#3B82F6")));
}

TEST_F(CanvasMenuTest, LockReadsTheCardAgainWhenChosen)
{
    const auto card = canvasCard(QStringLiteral("a"));
    load();
    const MenuEntries section = MenuHierarchySection::build(menuContext({card}));
    ASSERT_EQ(section.front().title, QStringLiteral("Lock"));
    EXPECT_EQ(section.front().shortcut, QKeySequence(QStringLiteral("Ctrl+L")));
    vm->lockCard(card);
    // The entry still reads Lock, but the card is locked by now. The action goes by the card's
    // present state and unlocks it; had it kept the state from build time, the card would stay
    // locked.
    section.front().action(); // the menu was built before the lock
    EXPECT_FALSE(stored(card->id())->isLocked());
}

TEST_F(CanvasMenuTest, DataActions)
{
    const auto image = canvasCard(QStringLiteral("image"));
    const auto text = canvasCard(QStringLiteral("text"), CardType::text);
    load();
    int pasted = 0;
    int added = 0;
    // The paste callback comes before the one for adding files, although the menu lists Add Files
    // first. Separate counters show that the two are not swapped.
    const MenuEntries empty = MenuDataSection::build(menuContext({}), [&] { ++pasted; }, [&] { ++added; });
    entry(empty, QStringLiteral("Paste")).action();
    entry(empty, QStringLiteral("Add Files")).action();
    EXPECT_EQ(pasted, 1);
    EXPECT_EQ(added, 1);

    const MenuEntries two = MenuDataSection::build(menuContext({image, text}));
    const MenuEntry& remove = entry(two, QStringLiteral("Delete"));
    EXPECT_TRUE(remove.destructive);
    EXPECT_EQ(remove.shortcut, QKeySequence(Qt::Key_Delete));
    entry(two, QStringLiteral("Copy")).action();
    // Copy is offered because the selection has an image, and it passes on both cards, the text
    // card included.
    EXPECT_EQ(copied.size(), 2u);
    // The action moves nothing yet: it leaves a request with the card IDs on the view model.
    entry(two, QStringLiteral("Move to Folder")).action();
    ASSERT_TRUE(vm->folderMoveRequest().has_value());
    EXPECT_EQ(vm->folderMoveRequest()->cardIDs, ids({image, text}));

    // Only text cards: no Copy of images.
    EXPECT_EQ(menuTitles(MenuDataSection::build(menuContext({text, canvasCard(QStringLiteral("t2"), CardType::text)}))),
              split("Move to Folder,Delete"));
}

} // namespace quorvane::test
