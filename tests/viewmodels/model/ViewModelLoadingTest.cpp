/*
 * Stores cards and folders through the fixture, has the view model load them, and checks the
 * tables, orders and lists that come out. A case usually writes to the store first, then calls a
 * refresh, then reads the view model, because the stored rows reach the view model's lists through
 * a load. Failures are armed on the context just before the load that should meet them, and what
 * was loaded earlier must survive. The largest case snapshots a whole board as text and compares
 * the fetch paths against a plain read of the same store.
 */
#include "ViewModelFixture.h"
#include "support/HeldToOneCore.h"

namespace quorvane::test {
namespace {

using ViewModelLoadingTest = ViewModelTest;

// A stored field's value as text, for comparing loaded boards field by field.
QString fieldText(const QUuid& value) { return value.toString(); }
// The quotes keep text apart from the word an empty optional gives: a stored none reads "none"
// with quotes, a missing value reads none without them.
QString fieldText(const QString& value) { return QLatin1Char('"') + value + QLatin1Char('"'); }
// Compares the instant to the millisecond, so the time zone a date is expressed in makes no
// difference.
QString fieldText(const QDateTime& value) { return QString::number(value.toMSecsSinceEpoch()); }
// Seventeen significant digits tell any two different doubles apart, so a value that changed in
// its last bit while loading still shows up.
QString fieldText(double value) { return QString::number(value, 'g', 17); }
QString fieldText(qint64 value) { return QString::number(value); }
QString fieldText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
// The overloads for the held types have to stand above this template. Argument-dependent lookup
// for Qt and built-in types does not search this namespace when the template is instantiated, so
// one declared further down would not be found.
template <typename T>
QString fieldText(const std::optional<T>& value)
{
    return value ? fieldText(*value) : QStringLiteral("none");
}

// The content stays in the store: its size is what a load reads.
#define QV_CARD_FIELD_TEXT_Plain(name) out.fields << QStringLiteral(#name "=") + fieldText(values.name);
// Like the Plain form, this writes into a list called `out.fields` and reads from a variable
// called `values`; both must exist under those names where the macro is expanded.
#define QV_CARD_FIELD_TEXT_External(name) out.fields << QStringLiteral(#name " bytes=") + fieldText(values.name##ByteCount);
// Pastes the field's kind onto the macro name to pick the form: a field of kind Plain expands to
// QV_CARD_FIELD_TEXT_Plain(name). A new kind needs a form of its own here, or the test stops
// compiling. The other arguments are accepted only to match the field list's shape.
#define QV_CARD_FIELD_TEXT(name, setter, Type, def, sqlDef, kind) QV_CARD_FIELD_TEXT_##kind(name)

// Keeps the order of the list it is given, so comparing the result checks the order of the folders
// as well as which ones are there.
QList<qint64> numbers(const QuorvaneViewModel::FolderList& folders)
{
    QList<qint64> out;
    for (const auto& folder : folders)
        out << folder->numericID();
    return out;
}

// With neither folders nor cards to count from, numbering starts at 0, and asking for the top
// level gives an empty list.
TEST_F(ViewModelLoadingTest, EmptyStoreLoadsEmptyTables)
{
    vm->refreshSidebarCards();
    EXPECT_TRUE(vm->allCardsCache().empty());
    EXPECT_TRUE(vm->folders().empty());
    EXPECT_EQ(vm->nextFolderNumericID(), 0);
    EXPECT_TRUE(vm->childFolders(std::nullopt).empty());
}

// The next number is one above the highest stored, 7 + 1 = 8. The gaps at 1, 2 and 4 to 6 are not
// filled, and looking up a number that no folder has gives null.
TEST_F(ViewModelLoadingTest, FolderTablesFollowTheStoredFolders)
{
    storeFolder(0);
    storeFolder(3);
    storeFolder(7);
    vm->refreshFolders();
    EXPECT_EQ(vm->nextFolderNumericID(), 8);
    EXPECT_EQ(vm->folder(3)->numericID(), 3);
    EXPECT_EQ(vm->folder(4), nullptr);
}

// The flat list goes level by level. Folder 1 has the lowest number and its parent 5 comes first,
// yet it stands after 9, because both top-level folders precede any child.
TEST_F(ViewModelLoadingTest, FlatOrderListsTopLevelFoldersBeforeChildren)
{
    storeFolder(5, std::nullopt, 0);    // A
    storeFolder(1, qint64(5), 0);       // B, child of A
    storeFolder(9, std::nullopt, 1);    // C
    vm->refreshFolders();
    EXPECT_EQ(numbers(vm->folders()), (QList<qint64>{5, 9, 1}));
    EXPECT_EQ(numbers(vm->childFolders(std::nullopt)), (QList<qint64>{5, 9}));
    EXPECT_EQ(numbers(vm->childFolders(qint64(5))), (QList<qint64>{1}));
    EXPECT_TRUE(vm->childFolders(qint64(9)).empty());
}

TEST_F(ViewModelLoadingTest, EqualSiblingsAreOrderedByNumber)
{
    auto later = storeFolder(4);
    auto earlier = storeFolder(2);
    // With the creation times made equal, only the number is left to decide: 2 comes before 4
    // although 4 was stored first. Without this line the time of creation could settle the order.
    later->setCreatedAt(earlier->createdAt());
    saveStore();
    vm->refreshFolders();
    EXPECT_EQ(numbers(vm->childFolders(std::nullopt)), (QList<qint64>{2, 4}));
}

// A failed read must not pass for an empty store. If it did, the folders would vanish from the
// board and numbering would start again at 0, on top of folder 0, which still exists.
TEST_F(ViewModelLoadingTest, FailedFolderFetchKeepsTheLoadedFoldersAndTheirNumbering)
{
    storeFolder(0);
    storeFolder(6);
    vm->refreshFolders();
    ASSERT_EQ(vm->nextFolderNumericID(), 7);

    // The failure is spent on one fetch, so it has to be armed after the good load and right
    // before the refresh that should meet it.
    context()->setFailNextFetchForTesting(QStringLiteral("disk I/O error"));
    vm->refreshFolders();

    EXPECT_EQ(vm->folders().size(), 2u);
    EXPECT_EQ(vm->nextFolderNumericID(), 7);
    EXPECT_TRUE(logged(QStringLiteral("Failed to load the folders: disk I/O error")));

    // A folder made next cannot take a number the board already uses.
    auto created = vm->createFolder(std::nullopt);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->numericID(), 7);
}

TEST_F(ViewModelLoadingTest, FolderNumbersStillCarriedByCardsAreNotReused)
{
    auto card = makeCard(QStringLiteral("Filed"));
    // No folder 11 is stored; the card alone still carries the number. The next one is therefore
    // 12, above both 11 and the stored folder 2. Handing out 11 again would put this card into a
    // folder it was never filed in.
    card->setFolderID(11);
    storeCard(card);
    storeFolder(2);
    vm->refreshSidebarCards();
    EXPECT_EQ(vm->nextFolderNumericID(), 12);
}

// The same rule as for folders: a fetch that fails is logged with the store's message and leaves
// the cached cards alone.
TEST_F(ViewModelLoadingTest, FailedCardFetchKeepsTheLoadedCards)
{
    storeCard(makeCard(QStringLiteral("One")));
    vm->refreshSidebarCards();
    ASSERT_EQ(vm->allCardsCache().size(), 1u);

    context()->setFailNextFetchForTesting(QStringLiteral("database is locked"));
    vm->fetchAllCards();
    EXPECT_EQ(vm->allCardsCache().size(), 1u);
    EXPECT_TRUE(logged(QStringLiteral("Failed to load the cards: database is locked")));
}

// A large board's cards are named and indexed while the rows after them are
// still being read: the board that gives is the one a plain read gives, and
// a read that fails midway leaves the board as it was before, whether it
// held cards already or none.
TEST_F(ViewModelLoadingTest, ABoardIndexedWhileItsRowsAreReadEqualsAPlainLoad)
{
    const int count = ModelContext::kPlainFetchRows + 3000;
    for (int i = 0; i < count; ++i) {
        // The divisors used for blank names, types, folders, pins, locks and trash are different
        // primes, so these traits meet in many combinations; card 0 has them all at once. Names
        // repeat every 500 cards, so cards 1 and 501 share one, which also tests how ties are
        // ordered.
        auto card = makeCard(i % 97 == 0 ? QStringLiteral("  ") : QStringLiteral("card %1").arg(i % 500),
                             i % 13 == 0 ? CardType::text : CardType::image, double((i * 37) % 1000));
        card->setSourceFileName(QStringLiteral("photo %1.jpg").arg(i));
        // Every seventh card goes into one of the folders 40 to 44: card 7 gets 40 + 7 % 5 = 42,
        // card 8 gets -1.
        card->setFolderID(i % 7 == 0 ? 40 + i % 5 : -1);
        card->setIsPinned(i % 11 == 0);
        card->setIsLocked(i % 17 == 0);
        if (i % 19 == 0)
            card->setTrashedAt(clock.now());
        context()->insert(card);
    }
    // Folder 40 is top level and 41 to 44 are its children, so the numbers given to the cards
    // above all have a folder.
    for (qint64 number = 40; number < 45; ++number)
        storeFolder(number, number == 40 ? std::nullopt : std::optional<qint64>(40), number);
    saveStore();

    // A copy of the board in ids, names and text rather than card pointers, since each container
    // loads card objects of its own. The defaulted comparison covers each member, so one added
    // here is compared without further work, and the order within the lists counts.
    struct Board {
        QStringList sidebar, canvas, names;
        // Every stored field of every card, in load order, as text.
        QStringList fields;
        QList<qint64> folders;
        qint64 nextFolder = -1;
        SidebarFilterFacets facets;
        bool operator==(const Board&) const = default;
    };
    // Looks up `vm` at the time of the call, so the same lambda describes whichever view model
    // freshBoard installed last.
    const auto board = [this] {
        Board out;
        for (const auto& card : vm->sidebarCards())
            out.sidebar << card->id().toString();
        for (const auto& card : vm->canvasCards())
            out.canvas << card->id().toString();
        for (const auto& card : vm->allCardsCache()) {
            out.names << card->name();
            // The name `values` is the one the field macros expect. The expansion below adds one
            // entry per stored field of the card.
            const QorCard::Values values = card->values();
            QORCARD_FIELDS(QV_CARD_FIELD_TEXT)
        }
        for (const auto& folder : vm->folders())
            out.folders << folder->numericID();
        out.nextFolder = vm->nextFolderNumericID();
        out.facets = vm->sidebarFilterFacets();
        return out;
    };
    using Path = ModelContext::FetchPath;
    // Keeps the opened containers alive until the test ends, because freshBoard hands out their
    // contexts as raw pointers.
    std::vector<std::shared_ptr<ModelContainer>> containers;
    const auto freshBoard = [&](Path path) {
        // `this->path` reaches the fixture's method, which the lambda's parameter of the same name
        // hides.
        auto opened = ModelContainer::open(this->path(QStringLiteral("Quorvane.store")));
        EXPECT_TRUE(opened.ok());
        containers.push_back(opened.value());
        // The path is set before the view model receives the context, so that its very first load
        // already goes that way.
        containers.back()->mainContext()->setFetchPathForTesting(path);
        makeViewModel(containers.back()->mainContext());
        return containers.back()->mainContext();
    };

    freshBoard(Path::Plain);
    vm->refreshSidebarCards();
    const Board plain = board();
    // The trashed cards are in the cache too, so the count matches what was stored. Together with
    // the checks below this makes sure that the reference is not empty, since two empty boards
    // would also compare equal.
    ASSERT_EQ(plain.names.size(), count);
    ASSERT_FALSE(plain.sidebar.isEmpty());
    ASSERT_FALSE(plain.facets.isEmpty());
    // One above the highest folder, 44 + 1.
    EXPECT_EQ(plain.nextFolder, 45);

    EXPECT_EQ(plain.folders.size(), 5);
    EXPECT_EQ(plain.fields.size(), plain.names.size() * QorCard::kFieldCount);

    // Held to one core, an automatic load reads alone; on more, with a reader.
    const auto oneCoreBoard = [&] {
        // Lives until the lambda returns, so that opening the store, loading it and taking the
        // snapshot all happen under the limit.
        HeldToOneCore held;
        EXPECT_TRUE(held.held());
        freshBoard(Path::Automatic);
        vm->refreshSidebarCards();
        return board();
    };
    EXPECT_TRUE(oneCoreBoard() == plain) << "held to one core";

    for (const Path path : {Path::Pipelined, Path::Split, Path::Automatic}) {
        SCOPED_TRACE(int(path));
        // Hides the fixture's context() inside the loop. The failures below have to be armed on
        // the context that the new view model reads from.
        ModelContext* context = freshBoard(path);
        vm->refreshSidebarCards();
        EXPECT_TRUE(board() == plain);

        // The next reload fails after half the rows: the loaded board stays.
        context->setFailNextFetchAfterForTesting(count / 2);
        vm->refreshSidebarCards();
        EXPECT_TRUE(logged(QStringLiteral("Failed to load the cards: cannot read QorCard")));
        EXPECT_TRUE(board() == plain);

        // A first load failing so: no cards, and the next load gives the board.
        context = freshBoard(path);
        context->setFailNextFetchAfterForTesting(count / 2);
        vm->refreshSidebarCards();
        EXPECT_TRUE(vm->allCardsCache().empty());
        EXPECT_TRUE(vm->sidebarCards().empty());
        EXPECT_TRUE(vm->canvasCards().empty());
        vm->refreshSidebarCards();
        EXPECT_TRUE(board() == plain);
    }
}

// Three spaces count as no name. The load takes one from the source file without its extension,
// sunset.jpg giving sunset. That repair is not an edit by the user, so the board stays saved while
// the context holds a change for the housekeeping timer.
TEST_F(ViewModelLoadingTest, BlankNamesAreRepairedByTheHousekeepingSave)
{
    auto card = makeCard(QStringLiteral("   "));
    card->setSourceFileName(QStringLiteral("sunset.jpg"));
    storeCard(card);

    vm->refreshSidebarCards();
    EXPECT_EQ(card->name(), QStringLiteral("sunset"));
    EXPECT_FALSE(vm->hasUnsavedChanges());
    EXPECT_TRUE(vm->isMetadataSavePending());
    EXPECT_TRUE(context()->hasChanges());

    // 9.9 s is just short of the ten-second delay, and 9.9 + 0.2 = 10.1 s is just past it.
    scheduler.advance(9.9);
    EXPECT_TRUE(context()->hasChanges());
    scheduler.advance(0.2);
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_FALSE(vm->hasUnsavedChanges());
}

TEST_F(ViewModelLoadingTest, FolderTargetFallsBackToAllWhenItsFolderGoes)
{
    auto folder = storeFolder(4);
    vm->refreshSidebarCards();
    vm->setExplorerTarget(ExplorerTarget::folder(4));
    // Choosing the target may itself reset the search. Clearing the record here means that the one
    // reset counted below comes from the folder's disappearance.
    windowManager.searchResets.clear();

    context()->remove(folder);
    saveStore();
    vm->refreshFolders();
    EXPECT_EQ(vm->explorerTarget(), ExplorerTarget::all());
    EXPECT_EQ(windowManager.searchResets.size(), 1u);
}

// No folder is loaded at all here, so number 99 cannot be resolved and the request ends at the
// general view.
TEST_F(ViewModelLoadingTest, UnknownFolderTargetBehavesAsAll)
{
    vm->setExplorerTarget(ExplorerTarget::folder(99));
    EXPECT_EQ(vm->explorerTarget(), ExplorerTarget::all());
}

// The most recent access comes first: 20 s ago before 30 s ago. Opening the first card moves its
// time to now and swaps the two. Opening is housekeeping, so the board is not marked unsaved.
TEST_F(ViewModelLoadingTest, OpeningACardInTheRecentViewReordersAtOnce)
{
    auto first = makeCard(QStringLiteral("first"), CardType::image, 30);
    auto second = makeCard(QStringLiteral("second"), CardType::image, 20);
    first->setLastAccessedAt(clock.now().addSecs(-30));
    second->setLastAccessedAt(clock.now().addSecs(-20));
    storeCard(first);
    storeCard(second);
    vm->refreshSidebarCards();
    vm->setExplorerTarget(ExplorerTarget::recent());
    EXPECT_EQ(names(vm->sidebarCards()), (QStringList{QStringLiteral("second"), QStringLiteral("first")}));

    vm->recordRecentAccess(first->id(), clock.now());
    EXPECT_EQ(names(vm->sidebarCards()), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_FALSE(vm->hasUnsavedChanges());
    EXPECT_TRUE(vm->isMetadataSavePending());

    // In another view the lists stay as they are.
    vm->setExplorerTarget(ExplorerTarget::all());
    const auto before = vm->sidebarCards();
    const int changesBefore = changedCount;
    // Five seconds later than the first card's access, this would put the second card on top in
    // the recent view. Here neither the lists nor the change counter may move.
    vm->recordRecentAccess(second->id(), clock.now().addSecs(5));
    EXPECT_EQ(vm->sidebarCards(), before);
    EXPECT_EQ(changedCount, changesBefore);

    // An id that no card has must simply be tolerated; nothing is checked afterwards.
    vm->recordRecentAccess(QUuid::createUuid(), clock.now());
}

// The query is trimmed and compared without regard to case, so "  cat " finds Black Cat and Cat
// Nap but not Dog.
TEST_F(ViewModelLoadingTest, SearchChangesFromTheWindowManagerRebuildBothLists)
{
    storeCard(makeCard(QStringLiteral("Black Cat"), CardType::image, 10));
    storeCard(makeCard(QStringLiteral("Dog"), CardType::image, 5));
    storeCard(makeCard(QStringLiteral("Cat Nap"), CardType::image, 1));
    vm->refreshSidebarCards();

    postSearch(QStringLiteral("  cat "));
    EXPECT_EQ(names(vm->canvasCards()), (QStringList{QStringLiteral("Cat Nap"), QStringLiteral("Black Cat")}));
    EXPECT_EQ(vm->sidebarCards().size(), 2u);

    // Posts from anyone else are not the window manager's.
    windowManager.searchQuery.clear();
    notifications.post(NotificationNames::sidebarSearchQueryDidChange, nullptr);
    EXPECT_EQ(vm->canvasCards().size(), 2u);
}

TEST_F(ViewModelLoadingTest, FullReloadRestoresTheViewportAndMarksTheLaunchSuccessful)
{
    auto metadata = CanvasMetadata::create(40, -25, 2.5, false);
    context()->insert(metadata);
    saveStore();
    // Starts from false, so the true read below can only come from the reload.
    defaults->set(QStringLiteral("lastLaunchSuccessful"), false);

    vm->refreshAllCards(true);
    EXPECT_DOUBLE_EQ(vm->canvasState().canvasScale(), 2.5);
    EXPECT_EQ(vm->canvasState().canvasOffset(), QSizeF(40, -25));
    EXPECT_TRUE(defaults->boolValue(QStringLiteral("lastLaunchSuccessful")));

    vm->canvasState().setCanvasScale(1.0);
    // Without the restore flag the scale set by hand stays at 1.0, although the stored record
    // still says 2.5.
    vm->refreshAllCards(false);
    EXPECT_DOUBLE_EQ(vm->canvasState().canvasScale(), 1.0);
}

// A missing store is treated like a failed read: the refresh gives up and leaves both lists as
// they were.
TEST_F(ViewModelLoadingTest, WithoutAStoreTheReloadKeepsTheLists)
{
    storeCard(makeCard(QStringLiteral("Kept")));
    vm->refreshSidebarCards();
    vm->setModelContext(nullptr);
    vm->refreshSidebarCards();
    EXPECT_EQ(vm->allCardsCache().size(), 1u);
    EXPECT_EQ(vm->sidebarCards().size(), 1u);
}

} // namespace
} // namespace quorvane::test
