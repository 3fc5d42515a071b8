/*
 * Checks the orders in which the sidebar and the canvas list cards and folders. A card is reduced
 * to a sort key for the chosen field; keys are compared by pinned state, field value and then
 * tie-breakers, and the direction turns the field value but not the tie-breakers. Missing values
 * go last either way. Most expectations are exact lists, but one test checks the comparator's
 * mathematical properties over generated cards, because sorting algorithms misbehave when a
 * comparator breaks them. Text order depends on the default locale, so two of the tests run under
 * several.
 */
#include "viewmodels/logic/LogicTestCards.h"
#include "viewmodels/sidebar/SidebarOrdering.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QRandomGenerator>

#include <algorithm>

namespace quorvane {
namespace {

using test::CardFields;
using test::makeCard;
using test::namedCard;
using CardList = SidebarOrdering::CardList;

// Takes the list by value, so a test can sort the same cards repeatedly from their starting order.
// With prioritizePinned empty, the context decides whether pinned cards go first.
QStringList sortedNames(CardList cards, const SidebarSortContext& context,
                        std::optional<bool> prioritizePinned = std::nullopt)
{
    SidebarOrdering::sortSidebarCards(cards, context, prioritizePinned);
    return test::namesOf(cards);
}

// An empty field means that no sort field is chosen, which leaves the order to the tie-breakers.
SidebarSortContext sortBy(std::optional<SidebarSortField> field, SidebarSortDirection direction,
                          ExplorerTarget target = ExplorerTarget::all())
{
    SidebarSortContext context;
    context.explorerTarget = target;
    context.field = field;
    context.direction = direction;
    return context;
}

// The text orderings run in the user's locale; each case runs in a few.
class SidebarOrderingInLocale : public ::testing::TestWithParam<const char*> {
protected:
    // QLocale::setDefault acts on the whole process, so it has to be undone, or later tests would
    // run in the last locale used here.
    void SetUp() override { QLocale::setDefault(QLocale(QString::fromLatin1(GetParam()))); }
    void TearDown() override { QLocale::setDefault(m_saved); }

private:
    // A default-constructed QLocale copies the current default; the member is built with the
    // fixture, before SetUp replaces it.
    QLocale m_saved;
};

// Alphabets differ between these: German sorts Ä next to A, Swedish puts it after Z. The generated
// cards that can contain it are therefore checked for consistency, not against one fixed list.
INSTANTIATE_TEST_SUITE_P(Locales, SidebarOrderingInLocale, ::testing::Values("C", "en_US", "de_DE", "sv_SE"));

TEST_P(SidebarOrderingInLocale, ByNameBlankNamesUseTheirDefaultName)
{
    // Blank names read as the default name, "Untitled Image"; equal names
    // fall to the order index, then newest first.
    auto blankOld = namedCard(QStringLiteral("  "), 1);
    auto blankNew = namedCard(QString(), 2);
    // Equal order indexes push the tie on to creation time: 2 is newer than 1, so blankNew comes
    // first.
    blankOld->setOrderIndex(0);
    blankNew->setOrderIndex(0);
    const CardList cards = {namedCard(QStringLiteral("Banana")), blankOld, namedCard(QStringLiteral("apple")), blankNew};

    auto ascending = cards;
    SidebarOrdering::sortSidebarCards(ascending, sortBy(SidebarSortField::name, SidebarSortDirection::ascending));
    EXPECT_EQ(ascending[0]->name(), "apple");
    EXPECT_EQ(ascending[1]->name(), "Banana");
    // Compared as cards, since both names are blank and could not tell the two apart.
    EXPECT_EQ(ascending[2], blankNew);
    EXPECT_EQ(ascending[3], blankOld);

    auto descending = cards;
    SidebarOrdering::sortSidebarCards(descending, sortBy(SidebarSortField::name, SidebarSortDirection::descending));
    // Descending reverses the names, but the two equal ones still come newest first, so simply
    // reversing the ascending result would be wrong.
    EXPECT_EQ(descending[0], blankNew);
    EXPECT_EQ(descending[1], blankOld);
    EXPECT_EQ(descending[2]->name(), "Banana");
    EXPECT_EQ(descending[3]->name(), "apple");
}

TEST(SidebarOrdering, MissingValuesGoLastInBothDirections)
{
    CardFields fields;
    fields.name = "unknown";
    // Built before fileSize is set, so its size is unknown. Were that read as a plain 0, ascending
    // order would put it first, not last.
    const auto unknown = makeCard(fields);
    fields.name = "small";
    fields.fileSize = 10;
    const auto small = makeCard(fields);
    fields.name = "big";
    fields.fileSize = 5000;
    const auto big = makeCard(fields);
    const CardList cards = {unknown, small, big};
    EXPECT_EQ(sortedNames(cards, sortBy(SidebarSortField::size, SidebarSortDirection::descending)),
              (QStringList{"big", "small", "unknown"}));
    EXPECT_EQ(sortedNames(cards, sortBy(SidebarSortField::size, SidebarSortDirection::ascending)),
              (QStringList{"small", "big", "unknown"}));

    // Clears the size left over from the card above, as the same variable is reused.
    fields = {};
    fields.name = "no file name";
    const auto none = makeCard(fields);
    fields.name = "b";
    fields.fileName = QStringLiteral("b.png");
    const auto b = makeCard(fields);
    fields.name = "A";
    fields.fileName = QStringLiteral("A.png");
    const auto a = makeCard(fields);
    EXPECT_EQ(sortedNames({none, b, a}, sortBy(SidebarSortField::fileName, SidebarSortDirection::ascending)),
              (QStringList{"A", "b", "no file name"}));
    EXPECT_EQ(sortedNames({none, b, a}, sortBy(SidebarSortField::fileName, SidebarSortDirection::descending)),
              (QStringList{"b", "A", "no file name"}));
}

TEST(SidebarOrdering, PinnedFirstExceptInRecentAndTrash)
{
    CardFields fields;
    fields.name = "pinned old";
    fields.pinned = true;
    // Created between the other two (0, 1, 5), so by date alone the pinned card sits in the middle
    // in either direction. Index 1 thus means no priority, and first place can come from the pin
    // alone.
    fields.created = 1;
    const auto pinned = makeCard(fields);
    const auto newer = namedCard(QStringLiteral("newer"), 5);
    const auto older = namedCard(QStringLiteral("older"), 0);
    const CardList cards = {newer, pinned, older};

    for (auto direction : {SidebarSortDirection::ascending, SidebarSortDirection::descending}) {
        for (auto target : {ExplorerTarget::all(), ExplorerTarget::unfiled(), ExplorerTarget::folder(2)}) {
            EXPECT_EQ(sortedNames(cards, sortBy(SidebarSortField::importedDate, direction, target)).first(),
                      "pinned old");
        }
        for (auto target : {ExplorerTarget::recent(), ExplorerTarget::trash()}) {
            const QStringList names = sortedNames(cards, sortBy(SidebarSortField::importedDate, direction, target));
            EXPECT_EQ(names.indexOf("pinned old"), 1);
        }
    }
    // An explicit choice wins over the target.
    EXPECT_EQ(sortedNames(cards, sortBy(SidebarSortField::importedDate, SidebarSortDirection::descending,
                                        ExplorerTarget::trash()),
                          true)
                  .first(),
              "pinned old");
}

TEST(SidebarOrdering, TiesFallToOrderIndexThenNewestInBothDirections)
{
    CardFields fields;
    // Equal sizes leave the size sort undecided, so order index and then creation time settle it,
    // and the same list is expected in both directions. Manual order and no field at all come to
    // that list too.
    fields.fileSize = 100;
    fields.name = "index 1";
    fields.orderIndex = 1;
    const auto index1 = makeCard(fields);
    fields.name = "index 0 old";
    fields.orderIndex = 0;
    fields.created = 0;
    const auto index0Old = makeCard(fields);
    fields.name = "index 0 new";
    fields.created = 10;
    const auto index0New = makeCard(fields);
    const CardList cards = {index1, index0Old, index0New};
    const QStringList expected = {"index 0 new", "index 0 old", "index 1"};
    for (auto direction : {SidebarSortDirection::ascending, SidebarSortDirection::descending}) {
        EXPECT_EQ(sortedNames(cards, sortBy(SidebarSortField::size, direction)), expected);
        EXPECT_EQ(sortedNames(cards, sortBy(SidebarSortField::manual, direction)), expected);
        EXPECT_EQ(sortedNames(cards, sortBy(std::nullopt, direction)), expected);
    }
}

TEST(SidebarOrdering, DimensionsCompareAreaThenWidth)
{
    CardFields fields;
    // Tall and wide both cover 20000 pixels, so width decides: 100 before 200 when ascending.
    fields.name = "tall";
    fields.pixelWidth = 100;
    fields.pixelHeight = 200;
    const auto tall = makeCard(fields);
    fields.name = "wide";
    fields.pixelWidth = 200;
    fields.pixelHeight = 100;
    const auto wide = makeCard(fields);
    fields.name = "width only";
    // Without a height there is no area, so this card goes behind those that have one, though 50
    // is the smallest known width. Against the next card, which has no area either, its known
    // width wins in both directions.
    fields.pixelWidth = 50;
    fields.pixelHeight = 0;
    const auto widthOnly = makeCard(fields);
    fields.name = "height only";
    fields.pixelWidth = 0;
    fields.pixelHeight = 5000;
    const auto heightOnly = makeCard(fields);
    const CardList cards = {wide, heightOnly, tall, widthOnly};
    EXPECT_EQ(sortedNames(cards, sortBy(SidebarSortField::dimensions, SidebarSortDirection::ascending)),
              (QStringList{"tall", "wide", "width only", "height only"}));
    EXPECT_EQ(sortedNames(cards, sortBy(SidebarSortField::dimensions, SidebarSortDirection::descending)),
              (QStringList{"wide", "tall", "width only", "height only"}));
}

TEST(SidebarOrdering, CanvasOrderIsNewestFirstAndStable)
{
    // Three cards share time 5 and must stay in the order given, b, a, c; falling back to the name
    // would put a first.
    CardList cards = {namedCard("b", 5), namedCard("old", 1), namedCard("a", 5), namedCard("new", 9),
                      namedCard("c", 5)};
    SidebarOrdering::sortCanvasCards(cards);
    EXPECT_EQ(test::namesOf(cards), (QStringList{"new", "b", "a", "c", "old"}));
}

// Cards chosen to stress every key: zeros, equal keys, missing and invalid
// dates, blank and case-different names, equal order indexes.
CardList awkwardCards(quint32 seed)
{
    // A fixed seed gives the same cards on each run, so a failure can be repeated. Adding or
    // skipping a draw shifts what later fields and cards receive.
    QRandomGenerator random(seed);
    const QStringList names = {"", "  ", "apple", "Apple", "banana", QString::fromUtf8("Äpfel"), "10", "9"};
    CardList cards;
    // The value ranges are small next to 36 cards, so ties are certain. Pinned state, order index
    // and creation time, for example, allow 2 * 3 * 4 = 24 combinations, so at least two cards
    // agree in all three.
    for (int i = 0; i < 36; ++i) {
        CardFields fields;
        fields.type = random.bounded(3) == 0 ? CardType::text : CardType::image;
        fields.name = names[random.bounded(names.size())];
        fields.created = random.bounded(4);
        fields.pixelWidth = random.bounded(3) * 100;
        fields.pixelHeight = random.bounded(3) * 100;
        fields.fileSize = random.bounded(3);
        fields.extension = random.bounded(2) ? QStringLiteral("PNG") : QString();
        if (random.bounded(2))
            fields.fileName = names[random.bounded(names.size())];
        fields.pinned = random.bounded(4) == 0;
        fields.orderIndex = random.bounded(3);
        if (random.bounded(2))
            fields.accessed = random.bounded(3);
        auto card = makeCard(fields);
        // About one card in six gets an invalid date and half of the rest a valid one; the others
        // are given none, so the date sorts can meet all three states.
        if (random.bounded(6) == 0)
            card->setSourceCreatedAt(QDateTime()); // present but invalid
        else if (random.bounded(2))
            card->setSourceCreatedAt(test::at(random.bounded(3)));
        if (random.bounded(2))
            card->setSourceModifiedAt(test::at(random.bounded(3)));
        cards.push_back(card);
    }
    return cards;
}

TEST_P(SidebarOrderingInLocale, EverySortIsAStrictWeakOrderingAndDeterministic)
{
    const CardList cards = awkwardCards(7);
    // The vocabulary supplies the fields, so one added there is tested without a change here; no
    // field at all is tried as well.
    std::vector<std::optional<SidebarSortField>> fields = {std::nullopt};
    for (auto field : SidebarVocabulary<SidebarSortField>::allCases)
        fields.push_back(field);
    for (const auto& field : fields) {
        for (auto direction : {SidebarSortDirection::ascending, SidebarSortDirection::descending}) {
            // The first target puts pinned cards first and the second does not, so both pin rules
            // are covered.
            for (auto target : {ExplorerTarget::all(), ExplorerTarget::recent()}) {
                const auto context = sortBy(field, direction, target);
                // Takes pin rule, field and direction from the same context the sort gets, so that
                // the two can be held against each other below.
                const auto less = [&](const auto& a, const auto& b) {
                    return SidebarOrdering::lessSortKeys(SidebarOrdering::cardSortKey(*a, context.field),
                                                         SidebarOrdering::cardSortKey(*b, context.field),
                                                         context.pinnedFirst(std::nullopt), context.field,
                                                         context.direction);
                };
                const std::string label = (field ? toString(*field) : QStringLiteral("none")).toStdString();
                // With 36 cards this visits 46656 triples for one field, direction and target, so
                // a rule broken by a single odd combination still shows up.
                for (const auto& a : cards) {
                    ASSERT_FALSE(less(a, a)) << label;
                    for (const auto& b : cards) {
                        ASSERT_FALSE(less(a, b) && less(b, a)) << label;
                        for (const auto& c : cards) {
                            if (less(a, b) && less(b, c)) {
                                ASSERT_TRUE(less(a, c)) << label << " transitivity";
                            }
                            // Cards where neither is less count as equal, and that has to carry
                            // over: if a equals b and b equals c, then a must equal c. A missing
                            // value treated as equal to anything would fail here, because 1 and 2
                            // would both equal it yet differ from each other.
                            const bool abEqual = !less(a, b) && !less(b, a);
                            const bool bcEqual = !less(b, c) && !less(c, b);
                            if (abEqual && bcEqual) {
                                ASSERT_TRUE(!less(a, c) && !less(c, a)) << label << " equivalence";
                            }
                        }
                    }
                }
                // The keyed sort gives the same order as the comparator, and
                // the same order whatever order the cards came in.
                CardList sorted = cards;
                SidebarOrdering::sortSidebarCards(sorted, context);
                // Checking neighbours is enough, since the loops above have shown the order to be
                // consistent across the whole list.
                for (size_t i = 1; i < sorted.size(); ++i)
                    ASSERT_FALSE(less(sorted[i], sorted[i - 1])) << label;
                CardList shuffled = cards;
                // Reversing also flips tied cards, and a stable sort would leave them flipped.
                // Equal results therefore mean that some last key separates cards that agree in
                // pinned state, order index and creation time.
                std::reverse(shuffled.begin(), shuffled.end());
                SidebarOrdering::sortSidebarCards(shuffled, context);
                ASSERT_EQ(shuffled, sorted) << label;
            }
        }
    }
}

TEST(SidebarOrdering, FolderOrders)
{
    using test::makeFolder;
    // Siblings: order index, then creation, then number.
    const auto first = makeFolder(7, std::nullopt, 0, 1);
    // The arguments are number, parent, order index and creation time. The first folder goes
    // before this one by creation, 1 before 5, although its number 7 is larger than 2.
    const auto sameIndexLater = makeFolder(2, std::nullopt, 0, 5);
    const auto sameEverythingSmaller = makeFolder(1, std::nullopt, 0, 5);
    EXPECT_TRUE(SidebarOrdering::folderSort(*first, *sameIndexLater));
    EXPECT_TRUE(SidebarOrdering::folderSort(*sameEverythingSmaller, *sameIndexLater));
    // A folder is not less than itself, which a strict ordering requires.
    EXPECT_FALSE(SidebarOrdering::folderSort(*sameIndexLater, *sameIndexLater));

    // Flat: folders 1 (top), 4 (parent 9), 5 (parent 2), 6 (top) -> 1, 6, 5, 4.
    std::vector<std::shared_ptr<ExplorerFolder>> folders = {makeFolder(4, 9), makeFolder(6, std::nullopt, 1),
                                                            makeFolder(5, 2), makeFolder(1, std::nullopt, 0)};
    // std::sort need not keep equal elements in place, so the comparator alone has to settle the
    // whole order.
    std::sort(folders.begin(), folders.end(),
              [](const auto& a, const auto& b) { return SidebarOrdering::folderFlatSort(*a, *b); });
    // Folder 5 comes before 4 because nested folders are grouped by parent, 2 before 9, and not by
    // their own number.
    EXPECT_EQ(test::numbersOf(folders), (QList<qint64>{1, 6, 5, 4}));

    // A parent numbered with the smallest number is still grouped apart from
    // the top level, so the order stays a strict weak ordering.
    const auto top = makeFolder(10);
    // If having no parent were encoded as this smallest number, the two folders would look like
    // siblings and fall to the sibling rules.
    const auto oddParent = makeFolder(11, std::numeric_limits<qint64>::min());
    // Asked both ways round, because a comparator that says yes to both is as unusable for sorting
    // as one that mixes the groups.
    EXPECT_TRUE(SidebarOrdering::folderFlatSort(*top, *oddParent));
    EXPECT_FALSE(SidebarOrdering::folderFlatSort(*oddParent, *top));
}

} // namespace
} // namespace quorvane
