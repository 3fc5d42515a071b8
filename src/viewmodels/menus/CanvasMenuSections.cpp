/*
 * Builds the canvas context menus as lists of entries from a MenuContext, which carries the cards,
 * the selection and the helpers to call. Four section builders each decide which entries suit the
 * current state, and the functions in CanvasMenus join the sections in a different order for one
 * card, for a selection and for the background. Titles and enabled states are fixed while
 * building; the work happens later in closures, which check that the board still exists before
 * they use it.
 */
#include "viewmodels/menus/CanvasMenuSections.h"

#include "models/QorCard.h"
#include "platform/Log.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/settings/Defaults.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/actions/CardActions.h"
#include "viewmodels/canvas/CanvasLayoutSettings.h"
#include "viewmodels/canvas/CanvasLayoutTools.h"
#include "viewmodels/canvas/CanvasState.h"
#include "viewmodels/explorer/FolderMoveRequest.h"

#include <QVariant>

namespace quorvane {

namespace {

using MenuCardList = MenuContext::CardList;

// Names the failed operation in the log for the align, arrange and normalize entries alike.
const QString kMenuLayoutFailure = QStringLiteral("run a canvas menu entry");

// The small tolerance keeps rounding from counting as a crop: 0, 0, 1, 1 is uncropped, and so is a
// width of 0.99995, while a width of 0.99 is a crop.
bool hasVisibleCrop(const QorCard& card)
{
    return card.cropX() > 0.0001 || card.cropY() > 0.0001 || card.cropWidth() < 0.9999
        || card.cropHeight() < 0.9999;
}

// Expects a list without null cards, which selectedCards guarantees; list order is kept.
MenuCardList imageCardsOf(const MenuCardList& cards)
{
    MenuCardList out;
    for (const auto& card : cards) {
        if (card->type() == CardType::image)
            out.push_back(card);
    }
    return out;
}

// Extra modifiers are added to Control, so passing Alt with G gives Ctrl+Alt+G.
QKeySequence ctrl(Qt::Key key, Qt::KeyboardModifiers extra = {})
{
    return QKeySequence(QKeyCombination(Qt::ControlModifier | extra, key));
}

// One copy of the card list per menu section, shared by its entries: a board
// of 10,000 cards must not be copied into every action.
using SharedMenuCards = std::shared_ptr<const MenuCardList>;

// Copies the pointers, not the cards: an entry sees later changes to a card's fields, but not
// cards added to or removed from the board after the menu was built.
SharedMenuCards sharedCards(const MenuContext& context)
{
    return std::make_shared<const MenuCardList>(context.cards);
}

void addComment(const QPointer<QuorvaneViewModel>& guard, double viewportWidth, const std::shared_ptr<QorCard>& target)
{
    QuorvaneViewModel* board = guard.data();
    if (!board)
        return;
    const auto comment = board->createCommentCard(target, viewportWidth);
    if (!comment)
        return;
    // Set before the selection is posted, so that whoever receives the notification already finds
    // the new comment marked as being edited.
    board->canvasState().setEditingCommentID(comment->id());
    board->notifications().postObject(NotificationNames::selectCanvasCards,
                                      QVariant::fromValue(QList<QUuid>{comment->id()}));
}

// The closure keeps the card alive through its shared pointer, while the board is only watched.
// The chip marked as selected is the colour the card had when the menu was built.
MenuEntry groupColorEntry(const MenuContext& context, const std::shared_ptr<QorCard>& card)
{
    MenuEntry grid;
    grid.kind = MenuEntry::Kind::colorGrid;
    grid.chips = MenuTransformSection::groupColorChips();
    grid.selectedChip = card->groupColorHex();
    const QPointer<QuorvaneViewModel> board = context.viewModel;
    grid.onChip = [board, card](std::optional<QString> color) {
        if (!board)
            return;
        // The clearing chip is a marker and not a colour. Turning it into an empty optional here
        // keeps its text from being stored on the card.
        if (color && *color == QLatin1String("__clear__"))
            color.reset();
        // Without content: a colour change must not undo a text edit.
        auto before = QuorvaneViewModel::snapshots({card});
        // The earlier snapshot has to be taken before this call and the later one after it;
        // otherwise both would hold the same colour and undo would have nothing to bring back.
        card->setGroupColorHex(color);
        board->saveChanges();
        board->recordFieldEdit(std::move(before), QuorvaneViewModel::snapshots({card}));
    };
    return MenuEntry::submenu(QStringLiteral("Color"), QStringLiteral("paintpalette"), {std::move(grid)});
}

// `selected` is a zero-based index into `labels`, and the handlers given here read their argument
// the same way, so the order of the labels must match what the handler tests for.
MenuEntry segmentedEntry(QStringList labels, int selected, int width, std::function<void(int)> handler)
{
    MenuEntry entry;
    entry.kind = MenuEntry::Kind::segmented;
    entry.segments = std::move(labels);
    entry.selectedSegment = selected;
    entry.width = width;
    entry.onSegment = std::move(handler);
    return entry;
}

} // namespace

// Walks the card list rather than the identifiers, so the result follows list order and not the
// order of selection. Null cards and identifiers without a card drop out: with cards A, B, C and a
// selection of C, A and an unknown X, the result is A, C.
MenuContext::CardList MenuContext::selectedCards() const
{
    CardList out;
    for (const auto& card : cards) {
        if (card && selectedIDs.contains(card->id()))
            out.push_back(card);
    }
    return out;
}

namespace MenuHierarchySection {

// Works from the lock state outwards: a locked card or a locked canvas ends the section early with
// just its unlock entry, and the entries further down may rely on that.
MenuEntries build(const MenuContext& context)
{
    MenuEntries out;
    QuorvaneViewModel* board = context.viewModel.data();
    if (!board)
        return out;
    // Counts identifiers, while `selected` holds only the cards found for them. One selected
    // identifier therefore does not promise a card, which is why the tests below also ask for
    // `first`.
    const qsizetype n = context.selectedIDs.size();
    const MenuCardList selected = context.selectedCards();
    const std::shared_ptr<QorCard> first = selected.empty() ? nullptr : selected.front();

    if (n == 1 && first) {
        const bool locked = first->isLocked();
        const QPointer<QuorvaneViewModel> guard = context.viewModel;
        out.push_back(MenuEntry::item(locked ? QStringLiteral("Unlock") : QStringLiteral("Lock"),
                                      locked ? QStringLiteral("lock.open") : QStringLiteral("lock"),
                                      [guard, first] {
                                          if (!guard)
                                              return;
                                          // Read again: the card may have changed while the menu was open.
                                          if (first->isLocked())
                                              guard->unlockCard(first);
                                          else
                                              guard->lockCard(first);
                                      },
                                      ctrl(Qt::Key_L)));
        // A locked card offers nothing but Unlock here. cardMenu makes the same test, so the other
        // sections are left out as well.
        if (locked)
            return out;
    } else if (n >= 1) {
        const QPointer<QuorvaneViewModel> guard = context.viewModel;
        // Captures the selected cards themselves, so the entry locks what was selected when the
        // menu opened even if the selection has changed since.
        out.push_back(MenuEntry::item(QStringLiteral("Lock Selected"), QStringLiteral("lock"),
                                      [guard, selected] {
                                          if (!guard)
                                              return;
                                          for (const auto& card : selected)
                                              guard->lockCard(card);
                                      },
                                      ctrl(Qt::Key_L)));
    }

    if (n == 0) {
        const bool canvasLocked = board->canvasState().isCanvasLocked();
        const QPointer<QuorvaneViewModel> guard = context.viewModel;
        // The state is captured together with the title, so choosing the entry does what its title
        // says. The entry for a single card instead reads the lock again when chosen.
        out.push_back(MenuEntry::item(canvasLocked ? QStringLiteral("Unlock Canvas") : QStringLiteral("Lock Canvas"),
                                      canvasLocked ? QStringLiteral("lock.open.fill") : QStringLiteral("lock.fill"),
                                      [guard, canvasLocked] {
                                          if (guard)
                                              guard->setCanvasLocked(!canvasLocked, true);
                                      }));
        // While the canvas is locked, Unlock All is not offered; the canvas has to be unlocked
        // first.
        if (canvasLocked)
            return out;
        MenuEntry unlockAll = MenuEntry::item(QStringLiteral("Unlock All"), QStringLiteral("lock.open.fill"), [guard] {
            if (guard)
                guard->unlockAllCards();
        });
        // Greyed out rather than hidden when no card is locked, so the menu keeps its shape. The
        // count is read while building, not when chosen.
        unlockAll.enabled = board->lockedCardCount() > 0;
        out.push_back(std::move(unlockAll));
    }

    if (n == 1 && first && !first->isLocked()) {
        const QPointer<QuorvaneViewModel> guard = context.viewModel;
        const double width = context.viewportWidth;
        // The viewport width is captured as a number, so the comment is created with the width the
        // view had when the menu was built.
        out.push_back(MenuEntry::item(QStringLiteral("Add Comment"), QStringLiteral("text.bubble"),
                                      [guard, width, first] { addComment(guard, width, first); }, ctrl(Qt::Key_M)));
    }
    if (n >= 2) {
        const QPointer<QuorvaneViewModel> guard = context.viewModel;
        const SharedMenuCards cards = sharedCards(context);
        const QSet<QUuid> ids = context.selectedIDs;
        // The identifiers and the card list are captured together, so both describe the same
        // moment when the action runs.
        out.push_back(MenuEntry::item(QStringLiteral("Group"), QStringLiteral("square.stack.3d.up"),
                                      [guard, cards, ids] {
                                          if (guard)
                                              CardActions::groupCanvasCards(*cards, ids, *guard);
                                      },
                                      ctrl(Qt::Key_G)));
    }
    // A locked group does not get this far, because the early return above has already ended the
    // section.
    if (n == 1 && first && first->type() == CardType::group) {
        const QPointer<QuorvaneViewModel> guard = context.viewModel;
        const SharedMenuCards cards = sharedCards(context);
        out.push_back(MenuEntry::item(QStringLiteral("Ungroup"), QStringLiteral("square.stack.3d.down.right"),
                                      [guard, first, cards] {
                                          if (guard)
                                              CardActions::ungroupCanvasCard(first, *cards, *guard);
                                      },
                                      ctrl(Qt::Key_G, Qt::AltModifier)));
    }
    return out;
}

} // namespace MenuHierarchySection

namespace MenuArrangeSection {

// Needs no board to build its entries; the board is checked when one is chosen. The layout tools
// and the defaults are captured as plain pointers, so both must still be alive at that time.
MenuEntries build(const MenuContext& context)
{
    MenuEntries out;
    const QPointer<QuorvaneViewModel> board = context.viewModel;
    CanvasLayoutTools* tools = context.layoutTools;
    Defaults* defaults = context.defaults;
    const QSet<QUuid> ids = context.selectedIDs;

    // Aligning needs at least two cards to relate to each other. The two submenus further down ask
    // only for a card list that is not empty, so they also appear without a selection.
    if (ids.size() >= 2) {
        struct AlignRow {
            const char* title;
            const char* icon;
            CanvasAlign::Mode mode;
        };
        // The order here is the order in the menu. Stack is the one mode that carries a card, the
        // first selected one, and that value may be empty.
        const AlignRow rows[] = {
            {"Left", "align.horizontal.left", CanvasAlign::Mode::left()},
            {"Right", "align.horizontal.right", CanvasAlign::Mode::right()},
            {"Top", "align.vertical.top", CanvasAlign::Mode::top()},
            {"Bottom", "align.vertical.bottom", CanvasAlign::Mode::bottom()},
            {"Stack", "square.stack.3d.up", CanvasAlign::Mode::stack(context.firstSelectedID)},
            {"Horizontal", "align.horizontal.center", CanvasAlign::Mode::horizontal()},
            {"Vertical", "align.vertical.center", CanvasAlign::Mode::vertical()},
        };
        MenuEntries align;
        for (const AlignRow& row : rows) {
            // Copied out of the row because the table is local and is gone by the time the entry
            // is chosen.
            const CanvasAlign::Mode mode = row.mode;
            align.push_back(MenuEntry::item(QString::fromLatin1(row.title), QString::fromLatin1(row.icon),
                                            [board, tools, ids, mode] {
                                                if (!board)
                                                    return;
                                                // Missing tools do not hide the entry; choosing it
                                                // then leaves a line in the log instead of calling
                                                // through a null pointer.
                                                if (!tools)
                                                    return logFailure(kMenuLayoutFailure, QStringLiteral("no layout tools are installed"));
                                                tools->align(ids, board.data(), mode);
                                            }));
            // Divides the four edge modes from Stack and the two centre modes, which makes eight
            // entries out of seven rows.
            if (mode.kind == CanvasAlign::Mode::Kind::bottom)
                align.push_back(MenuEntry::separator());
        }
        out.push_back(MenuEntry::submenu(QStringLiteral("Align"), QStringLiteral("align.horizontal.left"),
                                         std::move(align)));
    }
    // An Align submenu built above is kept even when the card list is empty.
    if (context.cards.empty())
        return out;

    const SharedMenuCards cards = sharedCards(context);
    MenuEntries arrange;
    // Without defaults the direction counts as ascending, which selects segment 0; the arrange
    // entries fall back to the same value.
    const bool descending =
        defaults && CanvasArrangeSettings::direction(*defaults) == CanvasArrange::Direction::descending;
    arrange.push_back(segmentedEntry({QStringLiteral("Asc"), QStringLiteral("Desc")}, descending ? 1 : 0, 160,
                                     [defaults](int index) {
                                         // Stored at once, without arranging anything. Switching
                                         // to Desc and then choosing Name in the same menu
                                         // therefore arranges by name in descending order.
                                         if (defaults)
                                             defaults->set(QStringLiteral("CanvasArrangeDirection"),
                                                           index == 0 ? QStringLiteral("ascending")
                                                                      : QStringLiteral("descending"));
                                     }));
    arrange.push_back(MenuEntry::separator());
    const std::pair<const char*, CanvasArrange::Mode> arrangeRows[] = {
        {"Optimal", CanvasArrange::Mode::optimal}, {"Pack", CanvasArrange::Mode::pack},
        {"Name", CanvasArrange::Mode::name},       {"Path", CanvasArrange::Mode::path},
        {"Order", CanvasArrange::Mode::order},     {"Addition", CanvasArrange::Mode::addition},
    };
    for (const auto& [title, mode] : arrangeRows) {
        // A plain copy for the closure: before C++20 a lambda cannot capture a structured binding.
        const CanvasArrange::Mode chosen = mode;
        arrange.push_back(MenuEntry::item(QString::fromLatin1(title), {}, [board, tools, defaults, cards, ids, chosen] {
            if (!board)
                return;
            if (!tools)
                return logFailure(kMenuLayoutFailure, QStringLiteral("no layout tools are installed"));
            // Read when chosen: the segment may have changed while the menu was open.
            const auto direction = defaults ? CanvasArrangeSettings::direction(*defaults)
                                            : CanvasArrange::Direction::ascending;
            tools->arrange(*cards, ids, chosen, direction, board.data());
        }));
    }
    out.push_back(MenuEntry::submenu(QStringLiteral("Arrange"), QStringLiteral("square.grid.3x2"), std::move(arrange)));

    MenuEntries normalize;
    // Follows the pattern of the direction above: with no defaults the basis is the first card,
    // segment 0, and the entries below assume the same.
    const bool average = defaults && CanvasNormalizeSettings::basis(*defaults) == CanvasNormalize::Basis::average;
    normalize.push_back(segmentedEntry({QStringLiteral("From first"), QStringLiteral("Average")}, average ? 1 : 0,
                                       220, [defaults](int index) {
                                           if (defaults)
                                               defaults->set(QStringLiteral("CanvasNormalizeBasis"),
                                                             index == 0 ? QStringLiteral("first")
                                                                        : QStringLiteral("average"));
                                       }));
    normalize.push_back(MenuEntry::separator());
    const std::pair<const char*, CanvasNormalize::Mode> normalizeRows[] = {
        {"Width", CanvasNormalize::Mode::width},
        {"Height", CanvasNormalize::Mode::height},
        {"Size", CanvasNormalize::Mode::size},
        {"Scale", CanvasNormalize::Mode::scale},
    };
    // Captured by value, possibly empty, and handed on as it is; the entries are built whether or
    // not a first card is known.
    const std::optional<QUuid> firstID = context.firstSelectedID;
    for (const auto& [title, mode] : normalizeRows) {
        const CanvasNormalize::Mode chosen = mode;
        normalize.push_back(MenuEntry::item(QString::fromLatin1(title), {},
                                            [board, tools, defaults, cards, ids, firstID, chosen] {
            if (!board)
                return;
            if (!tools)
                return logFailure(kMenuLayoutFailure, QStringLiteral("no layout tools are installed"));
            // Read at the moment of choosing, so a switch to Average made in the open menu already
            // applies to this run.
            const auto basis = defaults ? CanvasNormalizeSettings::basis(*defaults) : CanvasNormalize::Basis::first;
            tools->normalize(*cards, ids, firstID, basis, chosen, board.data());
        }));
    }
    out.push_back(MenuEntry::submenu(QStringLiteral("Normalize"),
                                     QStringLiteral("arrow.up.left.and.down.right.and.arrow.up.right.and.down.left"),
                                     std::move(normalize)));
    return out;
}

} // namespace MenuArrangeSection

namespace MenuTransformSection {

// Fifteen colours followed by the clearing marker. The marker's text must stay equal to the one
// the colour handler compares with, or it would be stored as if it were a colour. The list is
// built once and returned by reference.
const QStringList& groupColorChips()
{
    static const QStringList chips = {
        QStringLiteral("#EF4444"), QStringLiteral("#F97316"), QStringLiteral("#FACC15"), QStringLiteral("#22C55E"),
        QStringLiteral("#14B8A6"), QStringLiteral("#3B82F6"), QStringLiteral("#8B5CF6"), QStringLiteral("#EC4899"),
        QStringLiteral("#0EA5E9"), QStringLiteral("#A3E635"), QStringLiteral("#F59E0B"), QStringLiteral("#6B7280"),
        QStringLiteral("#808080"), QStringLiteral("#FFFFFF"), QStringLiteral("#000000"), QStringLiteral("__clear__"),
    };
    return chips;
}

// Entries for one card come first and depend on its kind; the grayscale and flip entries after
// them work on however many images the selection holds.
MenuEntries build(const MenuContext& context)
{
    MenuEntries out;
    QuorvaneViewModel* boardPtr = context.viewModel.data();
    if (!boardPtr)
        return out;
    const QPointer<QuorvaneViewModel> board = context.viewModel;
    const qsizetype n = context.selectedIDs.size();
    const MenuCardList selected = context.selectedCards();
    const std::shared_ptr<QorCard> first = selected.empty() ? nullptr : selected.front();
    // Videos are not included, so in a mixed selection grayscale and flipping pass over them and
    // over every other kind of card.
    const MenuCardList images = imageCardsOf(selected);

    if (n == 1 && first && first->type() == CardType::group)
        out.push_back(groupColorEntry(context, first));
    if (n == 1 && first && first->type() == CardType::image) {
        // The title also says Edit while this very card is being cropped, even if its crop still
        // covers the whole image. Both titles start the same action.
        const bool editing = hasVisibleCrop(*first) || boardPtr->croppingCardID() == first->id();
        const QUuid id = first->id();
        out.push_back(MenuEntry::item(editing ? QStringLiteral("Edit Crop") : QStringLiteral("Crop Image"),
                                      QStringLiteral("crop"),
                                      [board, id] {
                                          if (board)
                                              board->setCroppingCardID(id);
                                      },
                                      ctrl(Qt::Key_P)));
    }
    // Offered to videos as well as images, but only when there is a transform to reset.
    if (n == 1 && first && (first->type() == CardType::image || first->type() == CardType::video)
        && QuorvaneViewModel::isCardTransformed(*first)) {
        out.push_back(MenuEntry::item(QStringLiteral("Reset Transform"), QStringLiteral("arrow.counterclockwise"),
                                      [board, first] {
                                          if (board)
                                              board->resetTransform(first);
                                      }));
    }
    // Also protects the test below, since all_of answers true for an empty list.
    if (images.empty())
        return out;
    // One coloured image is enough for the title Grayscale: two grey images and one in colour give
    // false, three grey ones give true.
    const bool allGrey = std::all_of(images.begin(), images.end(), [](const auto& card) { return card->isGrayscale(); });
    // Counts the whole selection, not the images in it. An image selected together with a text
    // card keeps these entries but loses their shortcuts.
    const bool single = n == 1;
    out.push_back(MenuEntry::item(allGrey ? QStringLiteral("Reset Grayscale") : QStringLiteral("Grayscale"),
                                  QStringLiteral("circle.lefthalf.filled"),
                                  [board, images] {
                                      if (board)
                                          CardActions::toggleGrayscale(images, *board, true);
                                  },
                                  // Control+G on a Mac is Meta+G here.
                                  single ? QKeySequence(QKeyCombination(Qt::MetaModifier, Qt::Key_G)) : QKeySequence()));
    out.push_back(MenuEntry::item(
        QStringLiteral("Flip Horizontal"),
        QStringLiteral("arrow.left.and.right.righttriangle.left.righttriangle.right.fill"),
        [board, images] {
            if (board)
                CardActions::toggleFlip(images, *board, CardActions::FlipOption::horizontal, true);
        },
        single ? ctrl(Qt::Key_H) : QKeySequence()));
    out.push_back(MenuEntry::item(
        QStringLiteral("Flip Vertical"), QStringLiteral("arrow.up.and.down.righttriangle.up.righttriangle.down.fill"),
        [board, images] {
            if (board)
                CardActions::toggleFlip(images, *board, CardActions::FlipOption::vertical, true);
        },
        single ? ctrl(Qt::Key_J) : QKeySequence()));
    return out;
}

} // namespace MenuTransformSection

namespace MenuDataSection {

// Both callbacks may be empty. Entries for the bare canvas need an empty selection, and those for
// cards need at least one identifier, so the two sets never appear together.
MenuEntries build(const MenuContext& context, std::function<void()> onPaste, std::function<void()> onAddFiles)
{
    MenuEntries out;
    QuorvaneViewModel* boardPtr = context.viewModel.data();
    if (!boardPtr)
        return out;
    const QPointer<QuorvaneViewModel> board = context.viewModel;
    const qsizetype n = context.selectedIDs.size();
    const MenuCardList selected = context.selectedCards();

    if (n == 0 && !boardPtr->canvasState().isCanvasLocked()) {
        // The callback is tested inside the closure, so the entry is shown even without one and
        // then does nothing.
        out.push_back(MenuEntry::item(QStringLiteral("Add Files"), QStringLiteral("plus"), [onAddFiles] {
            if (onAddFiles)
                onAddFiles();
        }));
        out.push_back(MenuEntry::item(QStringLiteral("Paste"), QStringLiteral("clipboard"),
                                      [board, onPaste] {
                                          // A callback given by the caller takes precedence.
                                          // Without one, the paste command goes out as a
                                          // notification through the board, so only that path
                                          // needs the board to be alive.
                                          if (onPaste)
                                              onPaste();
                                          else if (board)
                                              board->notifications().post(NotificationNames::pasteCommandTriggered);
                                      },
                                      ctrl(Qt::Key_V)));
        // Copied out of the context, which need not outlive the menu. The title and icon show the
        // mode as it was when the menu was built.
        const auto toggle = context.toggleGhostMode;
        out.push_back(MenuEntry::item(context.isGhostMode ? QStringLiteral("Exit Ghost Mode") : QStringLiteral("Ghost Mode"),
                                      context.isGhostMode ? QStringLiteral("eye") : QStringLiteral("eye.slash"),
                                      [toggle] {
                                          if (toggle)
                                              toggle();
                                      }));
    }
    const auto copy = context.copyCards;
    if (n == 1 && !selected.empty()) {
        // A single card of any kind can be copied, and it is wrapped in a list because the
        // callback takes one.
        const MenuCardList one = {selected.front()};
        out.push_back(MenuEntry::item(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"),
                                      [copy, one] {
                                          if (copy)
                                              copy(one);
                                      },
                                      ctrl(Qt::Key_C)));
    } else if (n >= 1 && !imageCardsOf(selected).empty()) {
        // For several cards, Copy appears only when at least one is an image. The whole list goes
        // along with the identifiers, and the copying callback is handed to the action instead of
        // being called here.
        const SharedMenuCards cards = sharedCards(context);
        const QSet<QUuid> ids = context.selectedIDs;
        out.push_back(MenuEntry::item(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"),
                                      [copy, cards, ids] {
                                          if (copy)
                                              CardActions::copyCanvasImages(*cards, ids, copy);
                                      },
                                      ctrl(Qt::Key_C)));
    }
    if (n >= 1) {
        const QSet<QUuid> ids = context.selectedIDs;
        // Moves nothing itself: it only leaves a request with the selected identifiers on the
        // board.
        out.push_back(MenuEntry::item(QStringLiteral("Move to Folder"), QStringLiteral("folder"), [board, ids] {
            if (board)
                board->setFolderMoveRequest(FolderMoveRequest(ids));
        }));
        const SharedMenuCards cards = sharedCards(context);
        // Works on the identifiers captured while building, so a selection that changes while the
        // menu is open does not change what gets deleted.
        MenuEntry remove = MenuEntry::item(QStringLiteral("Delete"), QStringLiteral("trash"),
                                           [board, cards, ids] {
                                               if (board)
                                                   CardActions::deleteCanvasCards(*cards, *board, ids);
                                           },
                                           QKeySequence(Qt::Key_Delete));
        // Marks the entry as destructive for whatever shows the menu; it does not change the
        // action.
        remove.destructive = true;
        out.push_back(std::move(remove));
    }
    return out;
}

} // namespace MenuDataSection

namespace CanvasMenus {

// Has no arrange section, since those entries are meant for several cards.
MenuEntries cardMenu(const MenuContext& context)
{
    MenuEntries menu;
    addSection(menu, MenuHierarchySection::build(context));
    const auto selected = context.selectedCards();
    // Must agree with the early return in the hierarchy section: a single locked card ends up with
    // Unlock as its whole menu.
    const bool locked = context.selectedIDs.size() == 1 && !selected.empty() && selected.front()->isLocked();
    if (locked)
        return menu;
    addSection(menu, MenuTransformSection::build(context));
    addSection(menu, MenuDataSection::build(context));
    return menu;
}

// Locked cards do not shorten this menu; the check for a single locked card is made only inside
// the hierarchy section.
MenuEntries selectionMenu(const MenuContext& context)
{
    MenuEntries menu;
    addSection(menu, MenuHierarchySection::build(context));
    addSection(menu, MenuArrangeSection::build(context));
    addSection(menu, MenuTransformSection::build(context));
    addSection(menu, MenuDataSection::build(context));
    return menu;
}

MenuEntries backgroundMenu(const MenuContext& context, std::function<void()> onPaste, std::function<void()> onAddFiles)
{
    MenuEntries menu;
    // The data section leads here, so with nothing selected Add Files and Paste stand at the top.
    // The callbacks can be moved because nothing below uses them.
    addSection(menu, MenuDataSection::build(context, std::move(onPaste), std::move(onAddFiles)));
    addSection(menu, MenuHierarchySection::build(context));
    const QuorvaneViewModel* board = context.viewModel.data();
    // With a locked canvas and no selection, the data section is empty and the hierarchy section
    // holds only Unlock Canvas, so that is the entire menu.
    if (board && !board->canvasState().isCanvasLocked()) {
        // Adds nothing while the selection is empty, as its entries need selected cards; the
        // arrange section then contributes Arrange and Normalize if the board has cards.
        addSection(menu, MenuTransformSection::build(context));
        addSection(menu, MenuArrangeSection::build(context));
    }
    return menu;
}

} // namespace CanvasMenus

} // namespace quorvane
