/*
 * Builds the entries of the canvas arrange, normalize and align menus and the actions behind them.
 * prepareMenu turns a static table into options whose closures hold card identifiers, a mode and
 * the view model, then publishes them through the menu setters. When an entry is chosen, its
 * closure calls the layout tools, and recordChange records the returned change on the view model.
 * Arrange and normalize first turn the identifiers back into cards through resolveCards, while
 * align passes identifiers on directly.
 */
#include "viewmodels/canvas/CanvasState.h"

#include "models/QorCard.h"
#include "platform/Log.h"
#include "viewmodels/canvas/CanvasLayoutSettings.h"
#include "viewmodels/canvas/CanvasLayoutTools.h"
#include "viewmodels/QuorvaneViewModel.h"

#include <QPointer>

namespace quorvane {

namespace {

// Plain literals and an enum, so the table can be constexpr; prepareMenu creates the QStrings.
struct ArrangeEntry {
    const char* title;
    const char* icon;
    CanvasArrange::Mode mode;
};

struct NormalizeEntry {
    const char* title;
    const char* icon;
    CanvasNormalize::Mode mode;
};

// Holds just the kind, because a full CanvasAlign::Mode also carries a card identifier that is
// known only when the menu is prepared.
struct AlignEntry {
    const char* title;
    const char* icon;
    CanvasAlign::Mode::Kind kind;
};

// Table order is menu order, here and in the two tables below, and index 0 is the entry selected
// when the menu is set up.
constexpr ArrangeEntry arrangeEntries[] = {
    {"Optimal", "square.grid.3x2", CanvasArrange::Mode::optimal},
    {"Pack", "square.dashed", CanvasArrange::Mode::pack},
    {"Name", "textformat", CanvasArrange::Mode::name},
    {"Path", "folder", CanvasArrange::Mode::path},
    {"Order", "list.number", CanvasArrange::Mode::order},
    {"Addition", "calendar", CanvasArrange::Mode::addition},
};

constexpr NormalizeEntry normalizeEntries[] = {
    {"Width", "arrow.left.and.right", CanvasNormalize::Mode::width},
    {"Height", "arrow.up.and.down", CanvasNormalize::Mode::height},
    {"Size", "arrow.up.left.and.down.right.and.arrow.up.right.and.down.left", CanvasNormalize::Mode::size},
    {"Scale", "scalemass", CanvasNormalize::Mode::scale},
};

constexpr AlignEntry alignEntries[] = {
    {"Left", "align.horizontal.left", CanvasAlign::Mode::Kind::left},
    {"Right", "align.horizontal.right", CanvasAlign::Mode::Kind::right},
    {"Top", "align.vertical.top", CanvasAlign::Mode::Kind::top},
    {"Bottom", "align.vertical.bottom", CanvasAlign::Mode::Kind::bottom},
    {"Horizontal Center", "align.horizontal.center", CanvasAlign::Mode::Kind::horizontal},
    {"Vertical Center", "align.vertical.center", CanvasAlign::Mode::Kind::vertical},
    {"Stack", "square.stack.3d.up", CanvasAlign::Mode::Kind::stack},
};

const QString menuActionFailure = QStringLiteral("run the canvas menu action");

// Each menu command is one undo entry of the canvas, like a gesture.
void recordChange(const std::optional<CanvasLayoutChange>& change, QuorvaneViewModel* viewModel)
{
    // An empty change means there is nothing to record, so no undo entry is added.
    if (change && viewModel)
        change->record(*viewModel);
}

} // namespace

// Each call creates a new identifier, so the same entry has a different one every time its menu is
// prepared.
CanvasMenuOption CanvasState::makeOption(const QString& title, const QString& icon,
                                         std::function<void()> action) const
{
    return CanvasMenuOption{QUuid::createUuid(), title, icon, std::move(action)};
}

// Keeps the order of the identifiers and skips those that no longer resolve, so the result can be
// shorter than the input. Without a resolver it logs the failure and returns an empty list, which
// the callers still hand to the layout tools.
std::vector<std::shared_ptr<QorCard>> CanvasState::resolveCards(const std::vector<QUuid>& ids) const
{
    std::vector<std::shared_ptr<QorCard>> cards;
    if (!m_cardResolver) {
        logFailure(menuActionFailure, QStringLiteral("no card resolver is installed"));
        return cards;
    }
    cards.reserve(ids.size());
    for (const QUuid& id : ids) {
        if (auto card = m_cardResolver(id))
            cards.push_back(std::move(card));
    }
    return cards;
}

void CanvasState::prepareMenu(CanvasMenuType type, const std::vector<std::shared_ptr<QorCard>>& cards,
                              const QSet<QUuid>& selectedIDs, std::optional<QUuid> firstSelectedID,
                              QuorvaneViewModel* viewModel)
{
    // With exactly one card selected no menu is prepared, and the previous options, index and type
    // stay as they were.
    if (selectedIDs.size() == 1)
        return;
    // Align has no fallback to the whole board; arrange and normalize do, through targets below.
    if (selectedIDs.isEmpty() && type == CanvasMenuType::align)
        return;

    // The entries keep identifiers, never the card objects: a reload or a
    // delete between opening the menu and choosing an entry must not leave
    // an entry holding a card the board no longer has.
    std::vector<QUuid> cardIDs;
    cardIDs.reserve(cards.size());
    for (const auto& card : cards) {
        if (card)
            cardIDs.push_back(card->id());
    }
    // With five cards and none selected, all five become targets. With two selected, the targets
    // are those two, while cardIDs still lists all five for the layout tools.
    QSet<QUuid> targets = selectedIDs;
    if (targets.isEmpty())
        targets = QSet<QUuid>(cardIDs.begin(), cardIDs.end());

    // Becomes null when this object is destroyed, which every action checks first. viewModel is
    // captured as a plain pointer and gets no such check, so it has to outlive the options.
    const QPointer<CanvasState> self(this);
    std::vector<CanvasMenuOption> options;

    switch (type) {
    case CanvasMenuType::arrange:
        for (const ArrangeEntry& entry : arrangeEntries) {
            const CanvasArrange::Mode mode = entry.mode;
            options.push_back(makeOption(QString::fromLatin1(entry.title), QString::fromLatin1(entry.icon),
                                         [self, cardIDs, targets, mode, viewModel] {
                if (!self)
                    return;
                if (!self->m_layoutTools) {
                    logFailure(menuActionFailure, QStringLiteral("no layout tools are installed"));
                    return;
                }
                // Cards and direction are looked up when the entry is chosen, not when the menu
                // opens, so a setting changed in between takes effect.
                recordChange(self->m_layoutTools->arrange(self->resolveCards(cardIDs), targets, mode,
                                                          CanvasArrangeSettings::direction(self->m_defaults),
                                                          viewModel),
                             viewModel);
            }));
        }
        break;
    case CanvasMenuType::normalize:
        for (const NormalizeEntry& entry : normalizeEntries) {
            const CanvasNormalize::Mode mode = entry.mode;
            options.push_back(makeOption(QString::fromLatin1(entry.title), QString::fromLatin1(entry.icon),
                                         [self, cardIDs, targets, firstSelectedID, mode, viewModel] {
                if (!self)
                    return;
                if (!self->m_layoutTools) {
                    logFailure(menuActionFailure, QStringLiteral("no layout tools are installed"));
                    return;
                }
                // The basis is likewise read at the time of the choice, but firstSelectedID and
                // targets are those from when the menu was prepared.
                recordChange(self->m_layoutTools->normalize(self->resolveCards(cardIDs), targets,
                                                            firstSelectedID,
                                                            CanvasNormalizeSettings::basis(self->m_defaults), mode,
                                                            viewModel),
                             viewModel);
            }));
        }
        break;
    case CanvasMenuType::align:
        for (const AlignEntry& entry : alignEntries) {
            // Only stack receives the first selected card; the other kinds get nullopt even when
            // one is known.
            const CanvasAlign::Mode mode{entry.kind, entry.kind == CanvasAlign::Mode::Kind::stack
                                                         ? firstSelectedID
                                                         : std::nullopt};
            options.push_back(makeOption(QString::fromLatin1(entry.title), QString::fromLatin1(entry.icon),
                                         [self, targets, mode, viewModel] {
                if (!self)
                    return;
                if (!self->m_layoutTools) {
                    logFailure(menuActionFailure, QStringLiteral("no layout tools are installed"));
                    return;
                }
                // Needs no card resolver, since align takes the target identifiers themselves.
                recordChange(self->m_layoutTools->align(targets, viewModel, mode), viewModel);
            }));
        }
        break;
    }

    // Options and index are set before the type, so whatever reacts to the new active type finds
    // the matching entries already in place.
    setMenuOptions(std::move(options));
    setMenuSelectionIndex(0);
    setActiveMenuType(type);
}

} // namespace quorvane
