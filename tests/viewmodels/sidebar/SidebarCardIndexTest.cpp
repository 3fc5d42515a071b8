/*
 * Checks an index that keeps a board's sorted sidebar and canvas lists, card facts and filter
 * counts between requests. The tests compare what it returns with lists and counts made from
 * nothing out of the same cards. Cards come in through a load or straight with a request for
 * lists, are then edited through their own setters, and the index has to notice this at the next
 * request. Boards are random but seeded, so a difference can be reproduced, and state is carried
 * from step to step on purpose, since the errors looked for lie in what was kept.
 */
#include "viewmodels/logic/LogicTestCards.h"
#include "viewmodels/sidebar/SidebarCardIndex.h"
#include "viewmodels/sidebar/SidebarFilter.h"
#include "viewmodels/sidebar/SidebarOrdering.h"
#include "support/HeldToOneCore.h"

#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>

namespace quorvane {
namespace {

using test::at;
using test::CardFields;
using test::makeCard;
using CardList = SidebarCardIndex::CardList;

// The lists as the board made them before it kept anything: filter and
// search every card, then sort both lists.
SidebarCardIndex::Lists fullRebuild(const CardList& cards, const SidebarSortContext& context,
                                    const std::function<bool(qint64)>& folderExists,
                                    const SidebarFilterCriteria& criteria, const QString& query)
{
    // Filtering comes first and both lists start from the same result, so they hold the same cards
    // in different orders. The last two members are left at zero and empty, so tests that check
    // the locked count or the facts work them out from the cards themselves.
    const CardList shown = SidebarFilter::filteredCards(cards, context, folderExists, criteria, query);
    SidebarCardIndex::Lists lists{shown, shown, 0, {}};
    SidebarOrdering::sortSidebarCards(lists.sidebar, context);
    SidebarOrdering::sortCanvasCards(lists.canvas);
    return lists;
}

// Turns a list into texts that show order, length and names at once, so one comparison covers them
// and a failure prints readable rows. The start of the id tells apart cards that share a name,
// which happens often with so few words.
QStringList names(const CardList& cards)
{
    QStringList out;
    for (const auto& card : cards)
        out << card->id().toString(QUuid::WithoutBraces).left(8) + QLatin1Char(':') + card->resolvedName();
    return out;
}

// Texts with case, accents, non-Latin scripts and surrogate pairs.
const QStringList kWords{QStringLiteral("Sunset"),      QStringLiteral("sunrise"),   QStringLiteral("SUNNY"),
                         QStringLiteral("Straße"),      QStringLiteral("ΣΟΦΙΑ"),     QStringLiteral("σοφία"),
                         QStringLiteral("İstanbul"),    QStringLiteral("Émile"),     QStringLiteral("émile"),
                         QStringLiteral("KELVIN"),      QStringLiteral("\u212Aelvin"), QStringLiteral("cat 🐱 photo"),
                         QStringLiteral("\U00010400x"), QStringLiteral("\U00010428x"), QStringLiteral("  "),
                         QStringLiteral("harbour"),     QStringLiteral("HARBOUR 2"), QString()};

// The generator has a fixed seed and is shared by the words and the cards, so the same calls give
// the same board in every run. A draw added or moved changes each value drawn after it.
struct Board {
    CardList cards;
    QRandomGenerator random{20261212};

    QString word() { return kWords[int(random.bounded(kWords.size()))]; }

    // Zero sizes, empty names and absent dates are mixed in on purpose, because sorts and filters
    // must place cards that lack a value. Extensions come with dots, spaces and mixed case. Folder
    // numbers go up to 2 while the tests accept just 0 and 1, so some cards are in a folder that
    // does not exist.
    std::shared_ptr<QorCard> randomCard(qint64 serial)
    {
        CardFields fields;
        const CardType types[] = {CardType::image, CardType::video, CardType::text, CardType::palette};
        fields.type = types[random.bounded(4)];
        fields.name = random.bounded(3) == 0 ? QString() : word() + QStringLiteral(" ") + word();
        // Few distinct instants: many cards share one, as imports do.
        fields.created = random.bounded(40);
        fields.pixelWidth = random.bounded(5) == 0 ? 0 : 100 + random.bounded(4000);
        fields.pixelHeight = random.bounded(5) == 0 ? 0 : 100 + random.bounded(3000);
        fields.fileSize = random.bounded(4) == 0 ? 0 : random.bounded(20'000'000);
        const QString extensions[] = {QStringLiteral("JPG"), QStringLiteral(".png."), QStringLiteral(" Mp4 "),
                                      QString()};
        fields.extension = extensions[random.bounded(4)];
        if (random.bounded(2))
            fields.fileName = word() + QStringLiteral(".jpg");
        fields.note = random.bounded(4) == 0 ? word() : QString();
        if (random.bounded(5) == 0)
            fields.url = QStringLiteral("https://example.com/") + word();
        if (random.bounded(9) == 0)
            fields.capturedURL = QStringLiteral("https://captured.example/") + word();
        fields.folder = random.bounded(4) == 0 ? -1 : random.bounded(3);
        fields.pinned = random.bounded(8) == 0;
        fields.orderIndex = random.bounded(50);
        if (random.bounded(3) == 0)
            fields.accessed = random.bounded(100);
        // About one card in ten starts in the trash, at an instant equal to its serial number, so
        // cards with different serials have different trash dates.
        if (random.bounded(10) == 0)
            fields.trashed = serial;
        return makeCard(fields);
    }
};

// One step of a session: what changes before the lists are asked for again.
struct Step {
    const char* label;
    std::function<void(Board&, SidebarSortContext&, SidebarFilterCriteria&, QString&)> apply;
};

// A board's cards given to the index as a load hands them over.
void load(SidebarCardIndex& index, const SidebarCardIndex::CardList& cards, const SidebarSortContext& context,
          std::function<void(QorCard&)> prepare)
{
    // The order is fixed: begin with the sort and the number of cards, add the cards in board
    // order, then finish. A later request for lists passes the same cards again, and the tests
    // compare its result with a rebuild from that vector.
    index.beginLoad(context, cards.size(), std::move(prepare));
    for (const auto& card : cards)
        index.addLoaded(*card);
    index.finishLoad();
}

// Runs one index through a long session without ever starting over. After each step the lists,
// facts and counts are compared with a full rebuild, so a change that was missed shows at the step
// that made it or at the first later step whose sort or filter depends on it.
TEST(SidebarCardIndex, KeptListsEqualAFullRebuildThroughASession)
{
    Board board;
    for (int i = 0; i < 400; ++i)
        board.cards.push_back(board.randomCard(i));
    // Folders 0 and 1 exist. Folder 7, chosen as a target in a later step, does not, and the lists
    // must then be the same as a rebuild makes for an unknown folder.
    const auto folderExists = [](qint64 folder) { return folder >= 0 && folder < 2; };
    // The lambda keeps just the pointer, not a copy of the text. That holds because the arguments
    // below are string literals, which live as long as the program.
    const auto query = [](const char* text) {
        return [text](Board&, SidebarSortContext&, SidebarFilterCriteria&, QString& q) { q = QString::fromUtf8(text); };
    };
    const auto sortBy = [](std::optional<SidebarSortField> field, SidebarSortDirection direction) {
        return [field, direction](Board&, SidebarSortContext& c, SidebarFilterCriteria&, QString&) {
            c.field = field;
            c.direction = direction;
        };
    };
    const auto target = [](ExplorerTarget t) {
        return [t](Board&, SidebarSortContext& c, SidebarFilterCriteria&, QString&) { c.explorerTarget = t; };
    };
    // The index is looked up when the step runs, not when the list of steps is built. It therefore
    // names whichever card is at that place by then.
    const auto editCard = [](int index, std::function<void(QorCard&)> edit) {
        return [index, edit](Board& b, SidebarSortContext&, SidebarFilterCriteria&, QString&) {
            edit(*b.cards[size_t(index)]);
        };
    };
    using F = SidebarSortField;
    using D = SidebarSortDirection;
    // Steps build on one another, so their order is part of the test. A card that holds sun also
    // holds su, so a longer query may be answered from the earlier result; the shorter query that
    // follows must bring back cards that this result had lost. The same goes for sorts and
    // targets, which are left and returned to after edits made elsewhere.
    const std::vector<Step> steps = {
        {"first lists", [](Board&, SidebarSortContext&, SidebarFilterCriteria&, QString&) {}},
        {"search s", query("s")},
        {"narrowed to su", query("su")},
        {"narrowed to sun", query("sun")},
        {"narrowed to sunS", query("sunS")},
        {"widened to su", query("su")},
        {"other search", query("harbour")},
        {"search with spaces around", query("  émile ")},
        {"folded letters", query("kelvin")},
        {"sigma", query("σοφ")},
        {"sharp s", query("STRASSE")},
        {"a query with a surrogate pair", query("\xf0\x9f\x90\xb1")},
        {"narrowed from the pair", query("\xf0\x9f\x90\xb1 p")},
        {"Deseret capital", query("\xf0\x90\x90\x80")},
        {"searching the note and address", query("example")},
        {"narrowed while a card is renamed",
         [](Board& b, SidebarSortContext&, SidebarFilterCriteria&, QString& q) {
             // The query grows in the same step as the edits. Card 3 now matches even if it was
             // not in the result for the shorter query, and card 5 loses an address that may have
             // made it match. Narrowing the earlier result without looking at written cards would
             // get either one wrong.
             b.cards[3]->setName(QStringLiteral("example harbour"));
             b.cards[5]->setSourceURLString(std::nullopt);
             q = QStringLiteral("example h");
         }},
        {"cleared search", query("")},
        {"sorted by name", sortBy(F::name, D::ascending)},
        {"name descending", sortBy(F::name, D::descending)},
        {"a card renamed moves", editCard(7, [](QorCard& c) { c.setName(QStringLiteral("aaaa first")); })},
        {"many cards renamed",
         [](Board& b, SidebarSortContext&, SidebarFilterCriteria&, QString&) {
             // Every third of 400 cards, 134 in all, gets a new name at once, against the single
             // card of the step before. Some of the new names are empty or blank.
             for (size_t i = 0; i < b.cards.size(); i += 3)
                 b.cards[i]->setName(b.word());
         }},
        {"pinned", editCard(11, [](QorCard& c) { c.setIsPinned(!c.isPinned()); })},
        {"sorted by dimensions", sortBy(F::dimensions, D::descending)},
        {"dimensions changed", editCard(13, [](QorCard& c) { c.setSourcePixelWidth(9999); })},
        {"sorted by size", sortBy(F::size, D::ascending)},
        {"sorted by file name", sortBy(F::fileName, D::ascending)},
        {"sorted by extension", sortBy(F::fileExtension, D::descending)},
        {"sorted by accessed", sortBy(F::accessedDate, D::descending)},
        {"manual order", sortBy(F::manual, D::ascending)},
        {"order index moved", editCard(17, [](QorCard& c) { c.setOrderIndex(-5); })},
        {"no sort field", sortBy(std::nullopt, D::ascending)},
        {"imported date", sortBy(F::importedDate, D::descending)},
        {"created moved (canvas order)", editCard(19, [](QorCard& c) { c.setCreatedAt(at(-100)); })},
        {"folder 1", target(ExplorerTarget::folder(1))},
        {"card moved into folder 1", editCard(23, [](QorCard& c) { c.setFolderID(1); })},
        {"unknown folder shows all", target(ExplorerTarget::folder(7))},
        {"unfiled", target(ExplorerTarget::unfiled())},
        {"trash", target(ExplorerTarget::trash())},
        {"card trashed", editCard(29, [](QorCard& c) { c.setTrashedAt(at(5)); })},
        {"card restored", editCard(29, [](QorCard& c) { c.setTrashedAt(std::nullopt); })},
        {"trash sorted by size", [](Board&, SidebarSortContext& c, SidebarFilterCriteria&, QString&) {
             c.field = SidebarSortField::size;
             c.direction = SidebarSortDirection::descending;
         }},
        {"a trashed card pinned", editCard(9, [](QorCard& c) {
             // The card enters the trash and has its pin flipped in one step. The next step shows
             // all cards under the same sort, so an order kept for that target has to take up an
             // edit that was first seen from the trash.
             c.setTrashedAt(at(7));
             c.setIsPinned(!c.isPinned());
         })},
        {"all under the trash's sort", target(ExplorerTarget::all())},
        {"pins moved under it", [](Board& b, SidebarSortContext&, SidebarFilterCriteria&, QString&) {
             for (size_t i = 0; i < b.cards.size(); i += 5)
                 b.cards[i]->setIsPinned(!b.cards[i]->isPinned());
         }},
        {"all by file name", sortBy(F::fileName, D::descending)},
        {"the trash under it", target(ExplorerTarget::trash())},
        {"recent", target(ExplorerTarget::recent())},
        {"all again", target(ExplorerTarget::all())},
        {"file types",
         [](Board&, SidebarSortContext&, SidebarFilterCriteria& c, QString& q) {
             c.fileTypes = {QStringLiteral("jpg"), QStringLiteral("mp4")};
             q = QStringLiteral("s");
         }},
        {"narrowed under file types", query("su")},
        {"extension changed", editCard(31, [](QorCard& c) { c.setSourceFileExtension(QStringLiteral("png")); })},
        {"resolution and size bounds",
         [](Board&, SidebarSortContext&, SidebarFilterCriteria& c, QString&) {
             c.widthMinText = QStringLiteral("600");
             c.sizeMaxText = QStringLiteral("12");
         }},
        {"aspect ratios and presence",
         [](Board&, SidebarSortContext&, SidebarFilterCriteria& c, QString&) {
             c = SidebarFilterCriteria{};
             c.aspectRatios = {QStringLiteral("Other"), QStringLiteral("4:3")};
             c.notePresence = FilterPresenceSelection::no;
             c.urlPresence = FilterPresenceSelection::any;
         }},
        {"name filter", [](Board&, SidebarSortContext&, SidebarFilterCriteria& c,
                           QString&) { c = SidebarFilterCriteria{}; c.nameQuery = QStringLiteral("sun"); }},
        {"cards added",
         [](Board& b, SidebarSortContext&, SidebarFilterCriteria& c, QString& q) {
             c = SidebarFilterCriteria{};
             q = QStringLiteral("s");
             for (int i = 0; i < 5; ++i)
                 b.cards.push_back(b.randomCard(1000 + i));
         }},
        {"narrowed after cards came", query("su")},
        {"most cards trashed at once",
         [](Board& b, SidebarSortContext&, SidebarFilterCriteria&, QString&) {
             // Writes 373 of the 405 cards and passes over the 32 whose index divides by 13.
             // Changes of this size may be cheaper to handle by building anew than card by card,
             // and the result must not depend on which is done.
             for (size_t i = 0; i < b.cards.size(); ++i) {
                 if (i % 13 != 0)
                     b.cards[i]->setTrashedAt(at(9));
             }
         }},
        {"all of them restored",
         [](Board& b, SidebarSortContext&, SidebarFilterCriteria&, QString&) {
             for (const auto& card : b.cards)
                 card->setTrashedAt(std::nullopt);
         }},
        {"many edited, a few trashed",
         [](Board& b, SidebarSortContext&, SidebarFilterCriteria&, QString&) {
             for (size_t i = 0; i < b.cards.size(); ++i) {
                 b.cards[i]->setSourcePixelWidth(qint64(300 + i % 7));
                 b.cards[i]->setNote(i % 3 == 0 ? QStringLiteral("noted") : QString());
                 if (i % 9 == 0)
                     b.cards[i]->setTrashedAt(at(11));
             }
         }},
        {"cards removed",
         [](Board& b, SidebarSortContext&, SidebarFilterCriteria&, QString&) {
             // Takes out 38 cards, from index 2 up to but not including 40. The first of them is
             // the card watched for release at the end.
             b.cards.erase(b.cards.begin() + 2, b.cards.begin() + 40);
         }},
        {"card replaced in place",
         [](Board& b, SidebarSortContext&, SidebarFilterCriteria&, QString&) { b.cards[0] = b.randomCard(2000); }},
        {"order of the cards changed",
         [](Board& b, SidebarSortContext&, SidebarFilterCriteria&, QString&) {
             // No card is written here, only the order of the vector changes. An index that looked
             // for written cards alone would miss it, yet it matters wherever equal sort keys fall
             // back on the board's order.
             std::reverse(b.cards.begin(), b.cards.end());
         }},
        {"everything gone", [](Board& b, SidebarSortContext&, SidebarFilterCriteria&, QString&) { b.cards.clear(); }},
    };

    // As the application runs it: the lists shown are held while the next
    // are made, then handed back for their memory, and idle turns between
    // rebuilds ready the next one.
    SidebarCardIndex index;
    SidebarSortContext context;
    SidebarFilterCriteria criteria;
    QString searchQuery;
    SidebarCardIndex::Lists shown;
    std::weak_ptr<QorCard> removedCard;
    for (const Step& step : steps) {
        // Taken before the step runs, as the card at index 2 is about to go. The text must stay
        // equal to the step's label: an empty weak pointer also counts as expired, so without a
        // match the last check would watch nothing.
        if (std::string_view(step.label) == "cards removed")
            removedCard = board.cards[2];
        step.apply(board, context, criteria, searchQuery);
        // The new lists are made while shown still holds the old ones. The exchange then puts them
        // in place, and the old lists go to recycle. Handing the old ones back before the request
        // would test a different order of use.
        index.recycle(std::exchange(shown, index.visibleLists(board.cards, context, folderExists, criteria, searchQuery)));
        // Runs the idle work until it reports that none is left, so each following step starts
        // from a fully prepared index. What was prepared must give way when the step changes
        // something.
        while (index.prepareNextRebuild()) {
        }
        const auto& kept = shown;
        const auto full = fullRebuild(board.cards, context, folderExists, criteria, searchQuery);
        EXPECT_EQ(names(kept.sidebar), names(full.sidebar)) << step.label;
        EXPECT_EQ(names(kept.canvas), names(full.canvas)) << step.label;
        // Under the recent target only the lists and the counts are compared. Elsewhere the facts
        // must equal those read afresh from the cards, in the order of the sidebar list.
        if (context.explorerTarget.kind() != ExplorerTarget::Kind::recent) {
            // What the grid reads of each shown card, in the list's order.
            std::vector<SidebarCardFacts> facts;
            for (const auto& card : kept.sidebar)
                facts.push_back(SidebarCardFacts::from(*card));
            EXPECT_TRUE(kept.sidebarFacts.cards == facts) << step.label;
            // The facts must be marked as current up to the latest write of any record. Nothing
            // may write a record between the request for lists and this line, or the two revisions
            // differ.
            EXPECT_EQ(kept.sidebarFacts.checkedRevision, Record::latestRevision()) << step.label;
        }
        // The counts are made from the whole board, whatever the search or filter, so they are
        // compared after each step, also after those that change nothing but the sort.
        EXPECT_TRUE(index.facets(board.cards) == SidebarFacets::rebuiltSidebarFilterFacets(board.cards))
            << step.label;
    }
    // Lists handed back keep their memory, never their cards.
    index.recycle(std::exchange(shown, {}));
    // The board is empty and shown has been replaced by empty lists, so only the index could still
    // own the removed card.
    EXPECT_TRUE(removedCard.expired());
}

// A load told that a search follows makes each card's search text as the
// card comes, after the preparing step has named it: the searches that
// follow, and those after edits to what is searched, find what a full
// rebuild finds.
TEST(SidebarCardIndex, ALoadMadeForASearchFindsWhatAFullRebuildFinds)
{
    const auto folderExists = [](qint64 folder) { return folder >= 0 && folder < 2; };
    SidebarSortContext context;
    context.field = SidebarSortField::name;
    context.direction = SidebarSortDirection::ascending;
    struct Step {
        const char* label;
        std::function<void(Board&)> edit;
        const char* query;
    };
    // The n-th card outside the trash: the one an edit makes found.
    const auto shown = [](Board& b, int n) -> QorCard& {
        // The count n goes down just for cards outside the trash, since the first condition stops
        // the rest for others. None of the steps below changes a trash date, so number 3 is the
        // same card when its name is written and when it is cleared. With too few such cards it
        // falls back to the first one.
        for (const auto& card : b.cards)
            if (!card->trashedAt() && n-- == 0)
                return *card;
        return *b.cards.front();
    };
    // The first query matches names that are given by the preparing step alone. It finds them only
    // if the search text is made after that step has run. The later steps write a name, a note and
    // a file name, so text made during the load must be renewed for each of these fields.
    const Step steps[] = {
        {"named on load", [](Board&) {}, "named on"},
        {"narrowed", [](Board&) {}, "named on load 1"},
        {"another text", [](Board&) {}, "sun"},
        {"a name written",
         [&shown](Board& b) { shown(b, 3).setName(QStringLiteral("Sunflower field")); }, "sunf"},
        {"a note and a file name written",
         [&shown](Board& b) {
             shown(b, 4).setNote(QStringLiteral("SUNFLOWER study"));
             shown(b, 5).setSourceFileName(QStringLiteral("sunflowers.png"));
         },
         "sunflower"},
        {"a name cleared", [&shown](Board& b) { shown(b, 3).setName(QString()); }, "sunflower"},
        {"no search", [](Board&) {}, ""},
    };
    // The flag says when search texts are made, not what a search finds, so both rounds expect the
    // same results.
    for (const bool searching : {true, false}) {
        Board board;
        for (int i = 0; i < 300; ++i)
            board.cards.push_back(board.randomCard(i));
        SidebarCardIndex index;
        int named = 0;
        index.beginLoad(context, board.cards.size(), [&named](QorCard& card) {
            if (card.name().isEmpty())
                card.setName(QStringLiteral("named on load %1").arg(++named));
        }, searching);
        for (const auto& card : board.cards)
            index.addLoaded(*card);
        index.finishLoad();
        // About a third of the random cards have no name, and at least one must have been named
        // here, or the first two searches would have nothing to find.
        ASSERT_GT(named, 0);
        for (const Step& step : steps) {
            step.edit(board);
            const QString query = QString::fromUtf8(step.query);
            const auto kept = index.visibleLists(board.cards, context, folderExists, {}, query);
            const auto full = fullRebuild(board.cards, context, folderExists, {}, query);
            EXPECT_EQ(names(kept.sidebar), names(full.sidebar)) << step.label << (searching ? ", searching" : "");
            EXPECT_EQ(names(kept.canvas), names(full.canvas)) << step.label << (searching ? ", searching" : "");
            // Two empty lists are equal too and would prove nothing, so a step with a query must
            // find at least one card. The last step has no query and is left out.
            if (*step.query) {
                EXPECT_FALSE(full.sidebar.empty()) << step.label;
            }
        }
    }
}

// A board's first build in one pass gives what a full rebuild gives, and the
// kept state it leaves goes on giving it: boards stored in creation order (the
// usual case, which skips the sort), in its reverse, shuffled, and with
// instants shared by several cards, under sorts with and without pinned
// cards first. The preparing step runs once on each card before it is read.
TEST(SidebarCardIndex, ALoadedBoardEqualsAFullRebuild)
{
    enum class Stored { creationOrder, newestFirst, shuffled, sharedInstants };
    using F = SidebarSortField;
    using D = SidebarSortDirection;
    struct Sort {
        ExplorerTarget target;
        std::optional<F> field;
        D direction;
    };
    // Six sorts with four ways of storing the board give 24 boards, each with an index of its own.
    // They cover targets that filter cards out, both directions of the default date sort, a manual
    // order and no sort field at all.
    const Sort sorts[] = {{ExplorerTarget::all(), F::importedDate, D::descending},
                          {ExplorerTarget::all(), F::importedDate, D::ascending},
                          {ExplorerTarget::trash(), F::importedDate, D::descending},
                          {ExplorerTarget::folder(1), F::name, D::ascending},
                          {ExplorerTarget::unfiled(), F::manual, D::ascending},
                          {ExplorerTarget::all(), std::nullopt, D::descending}};
    const auto folderExists = [](qint64 folder) { return folder >= 0 && folder < 2; };
    for (const Stored stored : {Stored::creationOrder, Stored::newestFirst, Stored::shuffled, Stored::sharedInstants}) {
        for (const Sort& sort : sorts) {
            const std::string label = "stored " + std::to_string(int(stored)) + ", target "
                + std::to_string(int(sort.target.kind())) + ", field "
                + std::to_string(sort.field ? int(*sort.field) : -1) + ", direction " + std::to_string(int(sort.direction));
            Board board;
            for (int i = 0; i < 300; ++i) {
                auto card = board.randomCard(i);
                // Replaces the random date, so the stored order is known. The integer division
                // gives cards 0 to 3 instant 0 and cards 4 to 7 instant 1: 300 cards on 75
                // instants, where the board's order has to settle the ties.
                card->setCreatedAt(at(stored == Stored::sharedInstants ? i / 4 : i));
                board.cards.push_back(std::move(card));
            }
            if (stored == Stored::newestFirst)
                std::reverse(board.cards.begin(), board.cards.end());
            if (stored == Stored::shuffled)
                std::shuffle(board.cards.begin(), board.cards.end(), std::mt19937(7));

            SidebarSortContext context;
            context.explorerTarget = sort.target;
            context.field = sort.field;
            context.direction = sort.direction;
            SidebarCardIndex index;
            std::vector<const QorCard*> prepared;
            // The callback notes the card's address before it may write a name. Comparing these
            // addresses with the board's shows at once that no card was missed, prepared twice or
            // taken out of order.
            load(index, board.cards, context, [&prepared](QorCard& card) {
                prepared.push_back(&card);
                if (card.name().isEmpty())
                    card.setName(QStringLiteral("named on load %1").arg(prepared.size()));
            });
            std::vector<const QorCard*> expected;
            for (const auto& card : board.cards)
                expected.push_back(card.get());
            EXPECT_EQ(prepared, expected) << label;
            EXPECT_TRUE(index.facets(board.cards) == SidebarFacets::rebuiltSidebarFilterFacets(board.cards)) << label;

            // Captures by reference, so the direction changed further down is the one the last
            // check uses.
            const auto check = [&](const char* step) {
                const auto kept = index.visibleLists(board.cards, context, folderExists, {}, QString());
                const auto full = fullRebuild(board.cards, context, folderExists, {}, QString());
                EXPECT_EQ(names(kept.sidebar), names(full.sidebar)) << label << ", " << step;
                EXPECT_EQ(names(kept.canvas), names(full.canvas)) << label << ", " << step;
                EXPECT_TRUE(index.facets(board.cards) == SidebarFacets::rebuiltSidebarFilterFacets(board.cards))
                    << label << ", " << step;
            };
            check("first lists");
            // Three edits for three results: the date moves a card on the canvas, the pin may move
            // one in the sidebar, and the extension changes the counts. The direction is then
            // flipped without an edit, so the kept order has to change although no card did.
            board.cards[5]->setCreatedAt(at(-50));
            board.cards[6]->setIsPinned(!board.cards[6]->isPinned());
            board.cards[7]->setSourceFileExtension(QStringLiteral("webp"));
            check("cards edited");
            context.direction = context.direction == D::ascending ? D::descending : D::ascending;
            check("direction flipped");
        }
    }
}

// Puts something different between a load and the first request for counts. The 2000 cards make
// the counting long enough that it can still be under way when the next change arrives, and the
// counts must then describe the board as it is after the change.
void countsOfALoadAreRightWhateverComesNext()
{
    SidebarSortContext context;
    const auto folderExists = [](qint64 folder) { return folder >= 0 && folder < 2; };
    const std::vector<std::pair<const char*, std::function<void(Board&)>>> nexts = {
        {"nothing", [](Board&) {}},
        {"cards came and went",
         [](Board& b) {
             // Leaves 1951 cards: 50 go from the front and one comes at the end. Counts finished
             // for the 2000 loaded cards must not be returned for this board.
             b.cards.erase(b.cards.begin(), b.cards.begin() + 50);
             b.cards.push_back(b.randomCard(900));
         }},
        {"an edit", [](Board& b) { b.cards[3]->setTrashedAt(at(9)); }},
        // A write that changes no card of the board leaves the workers be.
        {"a record off the board written", [](Board& b) { b.randomCard(901)->setName(QStringLiteral("off")); }},
        {"a record off the board written, then an edit",
         [](Board& b) {
             // The record off the board raises the latest revision without touching the board, and
             // the edit after it does change a card. Having passed over the first write must not
             // make the index pass over the second.
             b.randomCard(902)->setName(QStringLiteral("off"));
             b.cards[5]->setTrashedAt(at(9));
         }},
    };
    for (const auto& [label, next] : nexts) {
        Board board;
        for (int i = 0; i < 2000; ++i)
            board.cards.push_back(board.randomCard(i));
        SidebarCardIndex index;
        load(index, board.cards, context, {});
        // Runs straight after the load, before anything has asked for a result. A call that waited
        // for the counts in between would take away the case being tested.
        next(board);
        (void)index.visibleLists(board.cards, context, folderExists, {}, QString());
        EXPECT_TRUE(index.facets(board.cards) == SidebarFacets::rebuiltSidebarFilterFacets(board.cards)) << label;

        // The second load begins while the counts of the first may still be in the making. The
        // counts asked for next must come from the second, with no card counted twice.
        load(index, board.cards, context, {});
        load(index, board.cards, context, {});
        EXPECT_TRUE(index.facets(board.cards) == SidebarFacets::rebuiltSidebarFilterFacets(board.cards)) << label;
        load(index, board.cards, context, {}); // ends with its counts still being made
    }
}

// The facets of a loaded board are counted while its first lists are made
// (on a worker of their own each, or all on one when the process has few
// cores): whatever comes first after the load (the counts, cards that come
// and go, an edit, another load, the end of the index) finds them whole and
// right.
TEST(SidebarCardIndex, CountsOfALoadAreRightWhateverComesNext)
{
    for (const bool oneCore : {false, true}) {
        // Lives for one round, so the limit ends with it. It is set before the function builds its
        // index, which makes loads run under the limit, and the assertion stops the test when the
        // limit could not be set.
        std::optional<test::HeldToOneCore> held;
        if (oneCore) {
            held.emplace();
            ASSERT_TRUE(held->held());
        }
        SCOPED_TRACE(oneCore ? "held to one core" : "on every core");
        countsOfALoadAreRightWhateverComesNext();
    }
}

// Trash marks written as one change (a delete of many cards and its undo)
// leave the lists, the facts the grid reads and the counts exactly as a full
// rebuild makes them: many marks (counted again) and few (counted by their
// own values), under sorts whose order they must not disturb; and when a
// card is marked twice, a card not on the board is marked, or cards were
// edited before or after, which must then be read as after any write.
// The Trash's order and the others' are kept for the same sort with one set
// of keys between them: edits seen first by either, then by the other, in
// every order, keep both equal to a full rebuild.
TEST(SidebarCardIndex, OrdersSharingTheirKeysEachFollowEveryEdit)
{
    // Two targets are read in turn under one name sort. A key renewed for one order must not hide
    // the edit from the other, which still has to move the card.
    Board board;
    for (int i = 0; i < 300; ++i) {
        board.cards.push_back(board.randomCard(i));
        // The Trash lists only trashed cards: half of them are, for both
        // lists to have something to order.
        board.cards.back()->setTrashedAt(i % 2 == 0 ? std::optional<QDateTime>(at(i)) : std::nullopt);
    }
    const auto folderExists = [](qint64 folder) { return folder >= 0 && folder < 2; };
    SidebarCardIndex index;
    SidebarSortContext context;
    context.field = SidebarSortField::name;
    context.direction = SidebarSortDirection::ascending;
    const SidebarFilterCriteria criteria;
    SidebarCardIndex::Lists shown;
    std::mt19937 random(20261214);
    for (int round = 0; round < 40; ++round) {
        // A few cards renamed (they move) or pinned (they move in one order
        // and not in the other), or nothing at all; now and then many, more
        // than are moved one by one.
        const int edits = round % 10 == 9 ? 120 : int(random() % 4);
        // The same card can be drawn twice in a round, so it may be renamed twice or have its pin
        // flipped and flipped back. Rounds 9, 19, 29 and 39 make 120 edits.
        for (int e = 0; e < edits; ++e) {
            QorCard& card = *board.cards[random() % board.cards.size()];
            if (random() % 2)
                card.setName(board.word() + QString::number(round));
            else
                card.setIsPinned(!card.isPinned());
        }
        // Either target first, sometimes both in a row.
        const bool trashFirst = random() % 2;
        // Gives, for example, all, trash, all. The second sees edits that the first has already
        // taken up, and the third shows that serving the second did not disturb the order kept for
        // the first.
        for (const bool trash : {trashFirst, !trashFirst, trashFirst}) {
            context.explorerTarget = trash ? ExplorerTarget::trash() : ExplorerTarget::all();
            index.recycle(std::exchange(shown, index.visibleLists(board.cards, context, folderExists, criteria, {})));
            const auto full = fullRebuild(board.cards, context, folderExists, criteria, {});
            // Stops at the first difference, because later rounds go on from the same kept state
            // and would fail only as a result.
            ASSERT_EQ(names(shown.sidebar), names(full.sidebar)) << "round " << round << (trash ? ", trash" : ", all");
            // The idle work runs in about half the cases, so the next request meets the index both
            // prepared and unprepared.
            if (random() % 2) {
                while (index.prepareNextRebuild()) {
                }
            }
        }
    }
}

// Sends trash marks through the index itself instead of through the setters. The board is never
// resized here, so the raw pointers collected before the loop stay good throughout.
TEST(SidebarCardIndex, TrashMarksWrittenAsOneChangeEqualAFullRebuild)
{
    Board board;
    for (int i = 0; i < 700; ++i) {
        board.cards.push_back(board.randomCard(i));
        // Locks 64 of the 700 cards, so the locked count has something to follow as cards enter
        // and leave the shown list.
        board.cards.back()->setIsLocked(i % 11 == 0);
    }
    auto outsider = board.randomCard(9000);
    const auto folderExists = [](qint64 folder) { return folder >= 0 && folder < 2; };
    const auto every = [&board](size_t step, size_t from = 0) {
        std::vector<QorCard*> marked;
        for (size_t i = from; i < board.cards.size(); i += step)
            marked.push_back(board.cards[i].get());
        return marked;
    };
    // Keeps the given order and repeats, which the cases with a card marked twice and with marks
    // out of order depend on.
    const auto cardsAt = [&board](std::vector<size_t> which) {
        std::vector<QorCard*> marked;
        for (size_t i : which)
            marked.push_back(board.cards[i].get());
        return marked;
    };
    // As the canvas lists them: newest first, the board's order within an instant.
    const auto inCanvasOrder = [&board](size_t step) {
        // Sorted once, when the cases are built. The order stays right because no case changes a
        // creation date. The sort is stable, so cards of one instant keep their order on the
        // board.
        std::vector<size_t> order;
        for (size_t i = 0; i < board.cards.size(); i += step)
            order.push_back(i);
        std::stable_sort(order.begin(), order.end(), [&board](size_t a, size_t b) {
            return SidebarOrdering::canvasCreationKey(*board.cards[a]) > SidebarOrdering::canvasCreationKey(*board.cards[b]);
        });
        std::vector<QorCard*> marked;
        for (size_t i : order)
            marked.push_back(board.cards[i].get());
        return marked;
    };
    const auto withOutsider = [&outsider](std::vector<QorCard*> marked) {
        marked.push_back(outsider.get());
        return marked;
    };
    // An empty date takes cards out of the trash, and a date puts them in. The two functions do
    // nothing unless a case needs edits right before or after the marks.
    struct Write {
        const char* label;
        ExplorerTarget target;
        std::vector<QorCard*> marked;
        std::optional<qint64> when;
        std::function<void()> before = [] {};
        std::function<void()> after = [] {};
    };
    // Cases carry over into one another. Card 4 is trashed at 41 with every third card, marked 42
    // with the few, taken back, and trashed at 41 again, while most of the others in that last
    // write already have that date. Moving a case changes what the ones after it test.
    const std::vector<Write> writes = {
        {"every card trashed", ExplorerTarget::all(), every(1), 40},
        {"every card back", ExplorerTarget::all(), every(1), std::nullopt},
        {"most trashed, seen from the trash", ExplorerTarget::trash(), every(3, 1), 41},
        {"a few trashed", ExplorerTarget::folder(1), cardsAt({4, 9, 200}), 42},
        {"a few back", ExplorerTarget::all(), cardsAt({4, 9}), std::nullopt},
        {"marked again as they are", ExplorerTarget::trash(), every(3, 1), 41},
        {"a card marked twice", ExplorerTarget::all(), cardsAt({30, 31, 30}), 43},
        {"marked out of the board's order", ExplorerTarget::all(), cardsAt({300, 12, 150, 13}), 47},
        {"marked in the canvas's order", ExplorerTarget::all(), inCanvasOrder(2), 48},
        {"back in the canvas's order", ExplorerTarget::trash(), inCanvasOrder(2), std::nullopt},
        {"back out of the board's order", ExplorerTarget::trash(), cardsAt({150, 300, 31}), std::nullopt},
        {"a card not on the board marked", ExplorerTarget::trash(), {every(5)[0], outsider.get()}, 44},
        {"cards edited before the marks", ExplorerTarget::all(), every(2), std::nullopt,
         [&board] {
             // These edits have not been seen by the index when the marks are written. Taking the
             // marks as the only change since the last request would lose the new name and the
             // flipped pin.
             board.cards[3]->setName(QStringLiteral("aaa renamed"));
             board.cards[6]->setIsPinned(!board.cards[6]->isPinned());
         }},
        {"cards edited after the marks", ExplorerTarget::all(), every(2), 45, [] {},
         [&board] {
             // Card 7 has an odd index, so it is not among the marked cards. Its trash date is
             // cleared by the setter after the marks, and must be read like any single write.
             board.cards[2]->setName(QStringLiteral("aaa again"));
             board.cards[5]->setSourceFileExtension(QStringLiteral("gif"));
             board.cards[7]->setTrashedAt(std::nullopt);
         }},
        {"nothing marked", ExplorerTarget::all(), {}, 46},
        // Many marks that end before the lists take them: the counts are
        // made again all the same.
        {"many marked, one of them not on the board", ExplorerTarget::all(), withOutsider(every(2, 1)), 49},
        {"many marked again as they are", ExplorerTarget::trash(), every(2, 1), 49},
    };
    // The second sort gets a new index but the same cards, which are as the first round left them.
    for (const auto field : {SidebarSortField::name, SidebarSortField::importedDate}) {
        SidebarCardIndex index;
        SidebarSortContext context;
        context.field = field;
        context.direction = SidebarSortDirection::ascending;
        load(index, board.cards, context, {});
        (void)index.visibleLists(board.cards, context, folderExists, {}, QString());
        for (const Write& write : writes) {
            const std::string label = std::string(write.label) + ", sorted by " + std::to_string(int(field));
            write.before();
            // A copy, so the case's own list is unchanged when the second sort runs it again.
            std::vector<QorCard*> marked = write.marked;
            index.writeTrashMarks(board.cards, marked,
                                  write.when ? std::optional<QDateTime>(at(*write.when)) : std::nullopt);
            write.after();
            context.explorerTarget = write.target;
            // Asked for before the lists, so the counts must be right without a request for lists
            // having taken up the marks first.
            EXPECT_TRUE(index.facets(board.cards) == SidebarFacets::rebuiltSidebarFilterFacets(board.cards))
                << label;
            const auto kept = index.visibleLists(board.cards, context, folderExists, {}, QString());
            const auto full = fullRebuild(board.cards, context, folderExists, {}, QString());
            EXPECT_EQ(names(kept.sidebar), names(full.sidebar)) << label;
            EXPECT_EQ(names(kept.canvas), names(full.canvas)) << label;
            std::vector<SidebarCardFacts> facts;
            for (const auto& card : kept.sidebar)
                facts.push_back(SidebarCardFacts::from(*card));
            EXPECT_TRUE(kept.sidebarFacts.cards == facts) << label;
            // Counted over the rebuilt sidebar list, since the rebuild leaves its own locked count
            // at zero.
            EXPECT_EQ(kept.lockedCount, std::count_if(full.sidebar.begin(), full.sidebar.end(),
                                                      [](const auto& card) { return card->isLocked(); }))
                << label;
            EXPECT_EQ(kept.sidebarFacts.checkedRevision, Record::latestRevision()) << label;
            // Searches for text that the edits put into names, so a renamed card must be found, or
            // left out, according to its marks. It also shows that a search directly after the
            // unsearched lists starts from the right cards.
            const auto searched = index.visibleLists(board.cards, context, folderExists, {}, QStringLiteral("aaa"));
            EXPECT_EQ(names(searched.sidebar),
                      names(fullRebuild(board.cards, context, folderExists, {}, QStringLiteral("aaa")).sidebar))
                << label;
        }
    }
}

// The folded search finds exactly what the case-insensitive search finds.
TEST(SidebarCardIndex, FoldedSearchMatchesTheCaseInsensitiveSearch)
{
    // Pairs of spellings that simple lowercasing treats differently: sharp s against SS, final
    // sigma, dotted capital I, the Kelvin sign. Which of them match is not written down here; the
    // two searches just have to agree.
    const QStringList queries{QStringLiteral("s"),      QStringLiteral("SUN"),    QStringLiteral("straße"),
                              QStringLiteral("STRASSE"), QStringLiteral("σοφια"), QStringLiteral("ΣΟΦΊΑ"),
                              QStringLiteral("istanbul"), QStringLiteral("i̇stanbul"), QStringLiteral("ÉMILE"),
                              QStringLiteral("kelvin"),  QStringLiteral("\u212A"), QStringLiteral("cat 🐱"),
                              QStringLiteral("x"),       QStringLiteral("t p"),    QStringLiteral("r 2"),
                              QStringLiteral(".jpg"),    QStringLiteral("g\u0000s")};
    Board board;
    for (int i = 0; i < 300; ++i)
        board.cards.push_back(board.randomCard(i));
    for (const QString& query : queries) {
        const QString trimmed = query.trimmed();
        // Some queries can't be searched in folded form. They must contain a null character or a
        // surrogate, so a plain query that is refused fails here instead of being skipped
        // unnoticed.
        if (!SidebarFilter::foldsForSearch(trimmed)) {
            EXPECT_TRUE(query.contains(QChar(0)) || std::any_of(query.begin(), query.end(),
                                                                [](QChar c) { return c.isSurrogate(); }))
                << qPrintable(query);
            continue;
        }
        // The folded search gets the trimmed query, while the other function is given the query as
        // typed. Comparing yes or no for each card shows both missed and extra matches.
        const QString folded = SidebarFilter::foldedForSearch(trimmed);
        for (const auto& card : board.cards) {
            EXPECT_EQ(SidebarFilter::foldedSearchText(*card).contains(folded),
                      SidebarFilter::matchesSidebarSearch(*card, query))
                << qPrintable(query) << " in " << qPrintable(card->resolvedName());
        }
    }
}

} // namespace
} // namespace quorvane
