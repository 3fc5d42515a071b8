#include "CanvasStateFixture.h"

#include "models/QorCard.h"
#include "platform/Log.h"
#include "viewmodels/canvas/CanvasCommandNames.h"
#include "viewmodels/canvas/CanvasLayoutSettings.h"
#include "viewmodels/canvas/CanvasLayoutTools.h"

#include <QHash>

#include <algorithm>

namespace quorvane::test {
namespace {

// Records what the menu entries ask of the layout tools.
class RecordingLayoutTools final : public CanvasLayoutTools {
public:
    // One record serves all three tools. A field the tool has no argument for keeps its default,
    // so an empty optional or an empty cardIDs shows that nothing of that kind was passed.
    struct Call {
        QString tool;
        std::vector<QUuid> cardIDs;
        QSet<QUuid> selectedIDs;
        std::optional<QUuid> firstSelectedID;
        // The mode enum converted to int, so that different enum types fit one field; -1 means no
        // mode was recorded.
        int mode = -1;
        std::optional<CanvasAlign::Mode> alignMode;
        std::optional<CanvasArrange::Direction> direction;
        std::optional<CanvasNormalize::Basis> basis;
        QuorvaneViewModel* viewModel = nullptr;
    };

    std::optional<CanvasLayoutChange> arrange(const std::vector<std::shared_ptr<QorCard>>& cards,
                                              const QSet<QUuid>& selectedIDs, CanvasArrange::Mode mode,
                                              CanvasArrange::Direction direction, QuorvaneViewModel* viewModel) override
    {
        Call call;
        call.tool = QStringLiteral("arrange");
        call.cardIDs = ids(cards);
        call.selectedIDs = selectedIDs;
        call.mode = int(mode);
        call.direction = direction;
        call.viewModel = viewModel;
        calls.push_back(call);
        // Returning no change means the state gets nothing to apply, so a test sees just the call
        // itself.
        return std::nullopt;
    }

    std::optional<CanvasLayoutChange> normalize(const std::vector<std::shared_ptr<QorCard>>& cards,
                                                const QSet<QUuid>& selectedIDs, std::optional<QUuid> firstSelectedID,
                                                CanvasNormalize::Basis basis, CanvasNormalize::Mode mode,
                                                QuorvaneViewModel* viewModel) override
    {
        Call call;
        call.tool = QStringLiteral("normalize");
        call.cardIDs = ids(cards);
        call.selectedIDs = selectedIDs;
        call.firstSelectedID = firstSelectedID;
        call.mode = int(mode);
        call.basis = basis;
        call.viewModel = viewModel;
        calls.push_back(call);
        return std::nullopt;
    }

    // Unlike the other two tools, align receives only ids and no card objects, so cardIDs stays
    // empty in its records.
    std::optional<CanvasLayoutChange> align(const QSet<QUuid>& selectedIDs, QuorvaneViewModel* viewModel,
                                            CanvasAlign::Mode mode) override
    {
        Call call;
        call.tool = QStringLiteral("align");
        call.selectedIDs = selectedIDs;
        call.mode = int(mode.kind);
        // The whole mode is kept beside its kind because a stack mode also carries an optional
        // card id, which the int alone would lose.
        call.alignMode = mode;
        call.viewModel = viewModel;
        calls.push_back(call);
        return std::nullopt;
    }

    // Keeps the order of the cards, so comparing two results also checks their order. It is static
    // so that tests can build the expected list from their own cards. Each pointer is
    // dereferenced, so a null card must not reach it.
    static std::vector<QUuid> ids(const std::vector<std::shared_ptr<QorCard>>& cards)
    {
        std::vector<QUuid> result;
        for (const auto& card : cards)
            result.push_back(card->id());
        return result;
    }

    std::vector<Call> calls;
};

// The test framework builds a new fixture object for each test, so every test starts with five new
// cards and an empty call record.
class CanvasMenu : public CanvasStateTest {
protected:
    void SetUp() override
    {
        CanvasStateTest::SetUp();
        for (int i = 0; i < 5; ++i) {
            auto card = QorCard::create(CardType::image, QByteArray());
            // Each card is owned by both live and cards. A test that wants a card destroyed has to
            // remove it from both.
            live.insert(card->id(), card);
            cards.push_back(card);
        }
        installTools();
    }

    // Kept apart from SetUp because a test that calls makeState needs to repeat this wiring.
    void installTools()
    {
        state->setLayoutTools(&tools);
        // QHash::value gives a null pointer for an id that is not in the map, which is how a
        // deleted card appears to the state. The lambda reads live at call time, so later removals
        // count.
        state->setCardResolver([this](const QUuid& id) { return live.value(id); });
    }

    // Takes positions in cards, from 0 to 4 after SetUp; the index is not checked. Positions shift
    // when a test erases a card, so build the set before that.
    QSet<QUuid> idsOf(std::initializer_list<int> indexes) const
    {
        QSet<QUuid> ids;
        for (int i : indexes)
            ids.insert(cards[size_t(i)]->id());
        return ids;
    }

    QStringList titles() const
    {
        QStringList result;
        for (const CanvasMenuOption& option : state->menuOptions())
            result.push_back(option.title);
        return result;
    }
    QStringList icons() const
    {
        QStringList result;
        for (const CanvasMenuOption& option : state->menuOptions())
            result.push_back(option.icon);
        return result;
    }

    // Fetches the options anew on each call, so the index refers to the menu prepared last. An
    // index past the end throws from at() instead of running a wrong entry.
    void choose(int index) { state->menuOptions().at(size_t(index)).action(); }

    // Only compared, never used: the layout tools get it passed through.
    QuorvaneViewModel* const viewModel = reinterpret_cast<QuorvaneViewModel*>(&sentinel);
    // Only the address matters, never the value, so viewModel can be set from it although this
    // member is initialized later.
    int sentinel = 0;
    std::vector<std::shared_ptr<QorCard>> cards;
    QHash<QUuid, std::shared_ptr<QorCard>> live;
    RecordingLayoutTools tools;
};

TEST_F(CanvasMenu, EachMenuListsItsEntriesInOrder)
{
    struct Case {
        CanvasMenuType type;
        QStringList titles;
        QStringList icons;
    };
    const std::vector<Case> cases = {
        {CanvasMenuType::arrange,
         {"Optimal", "Pack", "Name", "Path", "Order", "Addition"},
         {"square.grid.3x2", "square.dashed", "textformat", "folder", "list.number", "calendar"}},
        {CanvasMenuType::normalize,
         {"Width", "Height", "Size", "Scale"},
         {"arrow.left.and.right", "arrow.up.and.down",
          "arrow.up.left.and.down.right.and.arrow.up.right.and.down.left", "scalemass"}},
        {CanvasMenuType::align,
         {"Left", "Right", "Top", "Bottom", "Horizontal Center", "Vertical Center", "Stack"},
         {"align.horizontal.left", "align.horizontal.right", "align.vertical.top", "align.vertical.bottom",
          "align.horizontal.center", "align.vertical.center", "square.stack.3d.up"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        // Starts from a non-zero index so that the check for 0 below proves that opening a menu
        // resets the selection. The counter is cleared afterwards, so this call is not counted
        // among the three changes.
        state->setMenuSelectionIndex(3);
        changedCount = 0;
        state->prepareMenu(c.type, cards, idsOf({0, 1}), cards[0]->id(), viewModel);
        EXPECT_EQ(titles(), c.titles);
        EXPECT_EQ(icons(), c.icons);
        EXPECT_EQ(state->menuSelectionIndex(), 0);
        EXPECT_EQ(state->activeMenuType(), c.type);
        EXPECT_EQ(changedCount, 3);
        // Opening a menu must not save anything.
        EXPECT_EQ(saveCount(), 0);
    }
}

TEST_F(CanvasMenu, OneSelectedCardOpensNothingAndKeepsAnOpenMenu)
{
    // A new state for each type keeps one round from hiding a menu wrongly opened in another.
    for (CanvasMenuType type : {CanvasMenuType::arrange, CanvasMenuType::normalize, CanvasMenuType::align}) {
        makeState();
        installTools();
        state->prepareMenu(type, cards, idsOf({2}), cards[2]->id(), viewModel);
        EXPECT_FALSE(state->activeMenuType().has_value());
        EXPECT_TRUE(state->menuOptions().empty());
        EXPECT_EQ(changedCount, 0);
    }

    // Two selected cards are enough to open a menu. The two calls further down, one with a single
    // card and one align with none, must leave it untouched.
    state->prepareMenu(CanvasMenuType::normalize, cards, idsOf({0, 1}), std::nullopt, viewModel);
    const QUuid firstEntry = state->menuOptions().front().id;
    state->setMenuSelectionIndex(2);
    state->prepareMenu(CanvasMenuType::arrange, cards, idsOf({1}), std::nullopt, viewModel);
    state->prepareMenu(CanvasMenuType::align, cards, {}, std::nullopt, viewModel);
    EXPECT_EQ(state->activeMenuType(), CanvasMenuType::normalize);
    // Entry ids are new after each successful preparation, so an equal id proves the list was not
    // rebuilt, not merely that it looks the same.
    EXPECT_EQ(state->menuOptions().front().id, firstEntry);
    EXPECT_EQ(state->menuSelectionIndex(), 2);
}

TEST_F(CanvasMenu, EmptySelectionTargetsAllCardsExceptForAlign)
{
    state->prepareMenu(CanvasMenuType::align, cards, {}, std::nullopt, viewModel);
    EXPECT_FALSE(state->activeMenuType().has_value());

    state->prepareMenu(CanvasMenuType::normalize, cards, {}, std::nullopt, viewModel);
    ASSERT_EQ(state->activeMenuType(), CanvasMenuType::normalize);
    choose(0);
    ASSERT_EQ(tools.calls.size(), 1u);
    // The empty selection has been replaced by the ids of all five cards before the tool is
    // called, so the tool does not have to treat empty as everything.
    EXPECT_EQ(tools.calls[0].selectedIDs, idsOf({0, 1, 2, 3, 4}));
    EXPECT_EQ(tools.calls[0].cardIDs, RecordingLayoutTools::ids(cards));
}

TEST_F(CanvasMenu, EntriesCallTheToolWithTheirModeAndTheCapturedValues)
{
    const QSet<QUuid> selection = idsOf({1, 3});
    const QUuid first = cards[3]->id();

    state->prepareMenu(CanvasMenuType::arrange, cards, selection, first, viewModel);
    // Running an entry leaves the menu's options in place, so the entries can be chosen one after
    // another from a single preparation.
    for (int i = 0; i < 6; ++i)
        choose(i);
    state->prepareMenu(CanvasMenuType::normalize, cards, selection, first, viewModel);
    for (int i = 0; i < 4; ++i)
        choose(i);
    state->prepareMenu(CanvasMenuType::align, cards, selection, first, viewModel);
    for (int i = 0; i < 7; ++i)
        choose(i);

    // 6 arrange, 4 normalize and 7 align entries. The records therefore sit at 0 to 5, 6 to 9 and
    // 10 to 16, which the offsets 6 and 10 below rely on.
    ASSERT_EQ(tools.calls.size(), 17u);
    for (size_t i = 0; i < tools.calls.size(); ++i) {
        const auto& call = tools.calls[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(call.selectedIDs, selection);
        EXPECT_EQ(call.viewModel, viewModel);
        if (call.tool != QStringLiteral("align")) {
            EXPECT_EQ(call.cardIDs, RecordingLayoutTools::ids(cards));
        }
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(tools.calls[size_t(i)].tool, QStringLiteral("arrange"));
        // Ties the menu order to the numeric order of the mode enum: the entry at index 2, titled
        // Name, must pass the mode whose value is 2. Reordering either one alone breaks this.
        EXPECT_EQ(tools.calls[size_t(i)].mode, i);
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tools.calls[size_t(6 + i)].tool, QStringLiteral("normalize"));
        EXPECT_EQ(tools.calls[size_t(6 + i)].mode, i);
        EXPECT_EQ(tools.calls[size_t(6 + i)].firstSelectedID, first);
    }
    const std::vector<CanvasAlign::Mode> alignModes = {
        CanvasAlign::Mode::left(),       CanvasAlign::Mode::right(),    CanvasAlign::Mode::top(),
        CanvasAlign::Mode::bottom(),     CanvasAlign::Mode::horizontal(), CanvasAlign::Mode::vertical(),
        CanvasAlign::Mode::stack(first),
    };
    for (size_t i = 0; i < alignModes.size(); ++i) {
        EXPECT_EQ(tools.calls[10 + i].tool, QStringLiteral("align"));
        EXPECT_EQ(tools.calls[10 + i].alignMode, alignModes[i]);
    }
}

TEST_F(CanvasMenu, StackCarriesAMissingFirstCardAsNone)
{
    state->prepareMenu(CanvasMenuType::align, cards, idsOf({0, 4}), std::nullopt, viewModel);
    // Index 6 is Stack, the last of the seven align entries.
    choose(6);
    ASSERT_EQ(tools.calls.size(), 1u);
    EXPECT_EQ(tools.calls[0].alignMode, CanvasAlign::Mode::stack(std::nullopt));
}

TEST_F(CanvasMenu, SettingsAreReadWhenTheEntryRunsNotWhenTheMenuOpens)
{
    state->prepareMenu(CanvasMenuType::arrange, cards, {}, std::nullopt, viewModel);
    choose(0);
    // Changed while the menu is still open. The same entry runs before and after, so a direction
    // captured at opening would give ascending twice.
    defaults->set(QStringLiteral("CanvasArrangeDirection"), QStringLiteral("descending"));
    choose(0);
    state->prepareMenu(CanvasMenuType::normalize, cards, {}, std::nullopt, viewModel);
    choose(0);
    defaults->set(QStringLiteral("CanvasNormalizeBasis"), QStringLiteral("average"));
    choose(0);

    ASSERT_EQ(tools.calls.size(), 4u);
    EXPECT_EQ(tools.calls[0].direction, CanvasArrange::Direction::ascending);
    EXPECT_EQ(tools.calls[1].direction, CanvasArrange::Direction::descending);
    EXPECT_EQ(tools.calls[2].basis, CanvasNormalize::Basis::first);
    EXPECT_EQ(tools.calls[3].basis, CanvasNormalize::Basis::average);
}

// Each stored value is written under both keys, so a text valid for one setting is also tried as
// an unknown text for the other. With "descending" the direction changes while the basis falls
// back to first. Matching is case-sensitive, and a number falls back as well.
TEST_F(CanvasMenu, LayoutSettingTexts)
{
    struct Case {
        QVariant stored; // invalid: absent
        CanvasArrange::Direction direction;
        CanvasNormalize::Basis basis;
    };
    const std::vector<Case> cases = {
        {QVariant(), CanvasArrange::Direction::ascending, CanvasNormalize::Basis::first},
        {QStringLiteral("descending"), CanvasArrange::Direction::descending, CanvasNormalize::Basis::first},
        {QStringLiteral("average"), CanvasArrange::Direction::ascending, CanvasNormalize::Basis::average},
        {QStringLiteral("Descending"), CanvasArrange::Direction::ascending, CanvasNormalize::Basis::first},
        {1.0, CanvasArrange::Direction::ascending, CanvasNormalize::Basis::first},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        defaults->set(QStringLiteral("CanvasArrangeDirection"), c.stored);
        defaults->set(QStringLiteral("CanvasNormalizeBasis"), c.stored);
        EXPECT_EQ(CanvasArrangeSettings::direction(*defaults), c.direction);
        EXPECT_EQ(CanvasNormalizeSettings::basis(*defaults), c.basis);
    }
}

TEST_F(CanvasMenu, EachPreparationGivesNewEntryIdentifiers)
{
    state->prepareMenu(CanvasMenuType::arrange, cards, {}, std::nullopt, viewModel);
    QSet<QUuid> seen;
    for (const auto& option : state->menuOptions())
        seen.insert(option.id);
    // The set drops duplicates, so a size of 6 shows that the ids also differ within one menu.
    EXPECT_EQ(seen.size(), 6);
    state->prepareMenu(CanvasMenuType::arrange, cards, {}, std::nullopt, viewModel);
    for (const auto& option : state->menuOptions())
        EXPECT_FALSE(seen.contains(option.id));
}

TEST_F(CanvasMenu, CardsDeletedBeforeTheEntryRunsAreLeftOut)
{
    state->prepareMenu(CanvasMenuType::arrange, cards, idsOf({0, 2}), std::nullopt, viewModel);
    // A reload or delete drops card 2 while the menu is open; the menu holds no card object.
    const std::weak_ptr<QorCard> gone = cards[2];
    // With live and cards both giving up their pointers, the weak pointer expires only if the open
    // menu keeps none. The id is read before the erase, because afterwards position 2 holds the
    // former card 3.
    live.remove(cards[2]->id());
    const QUuid goneID = cards[2]->id();
    cards.erase(cards.begin() + 2);
    EXPECT_TRUE(gone.expired());

    choose(0);
    ASSERT_EQ(tools.calls.size(), 1u);
    // The tool gets the four remaining cards in their old order, with no null in place of the
    // deleted one, although that card was part of the selection.
    EXPECT_EQ(tools.calls[0].cardIDs, RecordingLayoutTools::ids(cards));
    EXPECT_EQ(std::count(tools.calls[0].cardIDs.begin(), tools.calls[0].cardIDs.end(), goneID), 0);
}

TEST_F(CanvasMenu, EntriesOutlivingTheirStateDoNothing)
{
    state->prepareMenu(CanvasMenuType::align, cards, idsOf({0, 1}), std::nullopt, viewModel);
    // A copy keeps the actions callable after the state is destroyed, so an action has to notice
    // that its state is gone. The tools still exist here, so a call that got through would be
    // recorded.
    const std::vector<CanvasMenuOption> copied = state->menuOptions();
    state.reset();
    copied.front().action();
    EXPECT_TRUE(tools.calls.empty());
}

TEST_F(CanvasMenu, EntriesWithoutToolsReportAFailure)
{
    QStringList lines;
    setLogSink([&lines](const QString& line) { lines.push_back(line); });
    state->setLayoutTools(nullptr);
    state->prepareMenu(CanvasMenuType::arrange, cards, {}, std::nullopt, viewModel);
    choose(0);
    // The sink refers to the local lines, so it is removed before the checks; a failing ASSERT
    // returns at once and would otherwise leave it installed with a dead reference.
    setLogSink({});
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Failed to run the canvas menu action")));
}

TEST_F(CanvasMenu, CanvasCommandNames)
{
    // The comparison covers spelling, order and number of names, so adding or moving a command
    // means updating this list too.
    EXPECT_EQ(canvasCommandNames(),
              (QStringList{"Quorvane.groupSelectedCards", "Quorvane.ungroupSelectedCards",
                           "Quorvane.addCommentCard", "Quorvane.lockSelectedCardsOrCanvas",
                           "Quorvane.cropSelectedImage", "Quorvane.showArrangeMenu",
                           "Quorvane.showNormalizeMenu", "Quorvane.showAlignMenu",
                           "Quorvane.flipSelectedHorizontal", "Quorvane.flipSelectedVertical"}));
    EXPECT_EQ(NotificationNames::canvasViewportAnimationTick, QStringLiteral("Quorvane.canvasViewportAnimationTick"));
}

} // namespace
} // namespace quorvane::test
