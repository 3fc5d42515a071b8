/*
 * Turns each layout command into new card frames: it gathers the cards, copies their stored
 * geometry into plain vectors, runs the pure functions of CanvasArrange, CanvasNormalize or
 * CanvasAlign on them, and hands the result to write(). Cards, frames and results are matched by
 * index alone, so they must keep one order from gathering to writing. arrange and normalize take
 * their cards from the caller and also work without a view model, while align reads them from the
 * view model's cache and needs one. A command without enough usable cards returns nullopt before a
 * card is touched or saved.
 */
#include "canvas/BoardLayoutTools.h"

#include "canvas/CanvasAlign.h"
#include "canvas/CanvasArrange.h"
#include "canvas/CanvasNormalize.h"
#include "models/QorCard.h"
#include "platform/time/Clock.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/canvas/CanvasLayoutSettings.h"

#include <QCollator>

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

using CardPtr = std::shared_ptr<QorCard>;
using CardList = std::vector<CardPtr>;

// A card whose stored frame is damaged would spread NaN into every target
// (minimums, means, max(NaN, 50)); it takes no part in any layout.
bool hasFiniteFrame(const QorCard& card)
{
    return std::isfinite(card.positionX()) && std::isfinite(card.positionY()) && std::isfinite(card.width())
        && std::isfinite(card.height());
}

// The cards of `cards` in `selectedIDs` (all when it is empty), in their order.
CardList resolveTargets(const CardList& cards, const QSet<QUuid>& selectedIDs)
{
    CardList targets;
    targets.reserve(selectedIDs.isEmpty() ? cards.size() : std::size_t(selectedIDs.size()));
    for (const auto& card : cards) {
        // The null test must come first, as hasFiniteFrame dereferences the card. A selection
        // whose cards are all absent or damaged gives an empty list, not the whole board.
        if (card && hasFiniteFrame(*card) && (selectedIDs.isEmpty() || selectedIDs.contains(card->id())))
            targets.push_back(card);
    }
    return targets;
}

QPointF positionOf(const QorCard& card)
{
    return {card.positionX(), card.positionY()};
}

// Width travels as x and height as y, so write() and the change entries handle both fields with
// one point type.
QPointF sizeOf(const QorCard& card)
{
    return {card.width(), card.height()};
}

// Writes `values` (positions or sizes, one per card) and collects the change.
CanvasLayoutChange write(const CardList& cards, const std::vector<QPointF>& values, CanvasLayoutChange::Field field)
{
    CanvasLayoutChange change;
    change.field = field;
    change.entries.reserve(cards.size());
    const bool positions = field == CanvasLayoutChange::Field::position;
    // Needs a value for every card and no null card, since both are used unchecked here.
    for (std::size_t i = 0; i < cards.size(); ++i) {
        QorCard& card = *cards[i];
        // Read before the setters run; afterwards the old value needed for undo would be gone.
        const QPointF before = positions ? positionOf(card) : sizeOf(card);
        QPointF after = values[i];
        // One bad coordinate discards both: (NaN, 40) for a card at (10, 20) leaves it at (10,
        // 20). The card still gets an entry, with before equal to after.
        if (!std::isfinite(after.x()) || !std::isfinite(after.y()))
            after = before;
        if (positions) {
            card.setPositionX(after.x());
            card.setPositionY(after.y());
        } else {
            card.setWidth(after.x());
            card.setHeight(after.y());
        }
        change.entries.push_back({card.id(), before, after});
    }
    return change;
}

} // namespace

BoardLayoutTools::BoardLayoutTools(Defaults& defaults, Clock& clock, WidthProvider availableWidth, QLocale locale)
    : m_defaults(defaults)
    , m_clock(clock)
    , m_availableWidth(std::move(availableWidth))
    , m_locale(std::move(locale))
{
}

double BoardLayoutTools::availableWidth() const
{
    // Calling an empty std::function would throw, so the fallback is chosen before the call; the
    // next line then catches NaN, infinity, zero and negative widths.
    const double width = m_availableWidth ? m_availableWidth() : fallbackAvailableWidth;
    return std::isfinite(width) && width > 0 ? width : fallbackAvailableWidth;
}

std::optional<CanvasLayoutChange> BoardLayoutTools::arrange(const CardList& cards, const QSet<QUuid>& selectedIDs,
                                                            CanvasArrange::Mode mode,
                                                            CanvasArrange::Direction direction,
                                                            QuorvaneViewModel* viewModel)
{
    CardList targets = resolveTargets(cards, selectedIDs);
    if (targets.empty())
        return std::nullopt;

    // The smallest x and smallest y are taken separately, so the block's corner need not be any
    // card's own: cards at (100, 300) and (200, 50) give (100, 50).
    QPointF origin = positionOf(*targets.front());
    for (const auto& card : targets)
        origin = QPointF(std::min(origin.x(), card->positionX()), std::min(origin.y(), card->positionY()));

    QCollator collator(m_locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    targets = CanvasArrange::orderCards(std::move(targets), mode, direction, collator);

    // Filled only after the ordering, so that sizes[i], and later places[i], belong to targets[i].
    std::vector<QSizeF> sizes;
    sizes.reserve(targets.size());
    for (const auto& card : targets)
        sizes.emplace_back(card->width(), card->height());

    const double width = availableWidth();
    const double gap = CanvasLayoutSettings::gap(m_defaults);
    std::vector<QPointF> places;
    // The packed layouts sort by size themselves and return places in input order, so the order
    // made above only settles their ties. The flow takes no direction because orderCards has
    // already applied it. A new mode needs a case here, or places stays empty while write() reads
    // one per target.
    switch (mode) {
    case CanvasArrange::Mode::pack:
        places = CanvasArrange::layoutPackedSquare(sizes, gap, origin, direction);
        break;
    case CanvasArrange::Mode::optimal:
        places = CanvasArrange::layoutOptimalPacked(sizes, width, gap, origin, direction);
        break;
    case CanvasArrange::Mode::name:
    case CanvasArrange::Mode::path:
    case CanvasArrange::Mode::order:
    case CanvasArrange::Mode::addition:
        places = CanvasArrange::layoutFlow(sizes, width, gap, origin);
        break;
    }

    CanvasLayoutChange change = write(targets, places, CanvasLayoutChange::Field::position);
    if (viewModel)
        viewModel->saveChanges();
    return change;
}

std::optional<CanvasLayoutChange> BoardLayoutTools::normalize(const CardList& cards, const QSet<QUuid>& selectedIDs,
                                                              std::optional<QUuid> firstSelectedID,
                                                              CanvasNormalize::Basis basis,
                                                              CanvasNormalize::Mode mode,
                                                              QuorvaneViewModel* viewModel)
{
    const CardList targets = resolveTargets(cards, selectedIDs);
    if (targets.empty())
        return std::nullopt;

    std::vector<QSizeF> sizes;
    sizes.reserve(targets.size());
    std::optional<std::size_t> firstIndex;
    // firstIndex counts within targets, not within the caller's list. It stays empty when the
    // first selected card was filtered out.
    for (std::size_t i = 0; i < targets.size(); ++i) {
        sizes.emplace_back(targets[i]->width(), targets[i]->height());
        if (!firstIndex && firstSelectedID && targets[i]->id() == *firstSelectedID)
            firstIndex = i;
    }
    const QSizeF reference = CanvasNormalize::referenceSize(sizes, firstIndex, basis);
    const auto normalized = CanvasNormalize::normalizedSizes(sizes, reference, mode);
    // No result means no write, no save and no undo entry.
    if (!normalized)
        return std::nullopt;

    std::vector<QPointF> values;
    values.reserve(normalized->size());
    for (const QSizeF& size : *normalized)
        values.emplace_back(size.width(), size.height());
    // Only sizes are written, so each card keeps its stored position and may come to overlap a
    // neighbour.
    CanvasLayoutChange change = write(targets, values, CanvasLayoutChange::Field::size);
    if (viewModel)
        viewModel->saveChanges();
    return change;
}

std::optional<CanvasLayoutChange> BoardLayoutTools::align(const QSet<QUuid>& selectedIDs,
                                                          QuorvaneViewModel* viewModel, CanvasAlign::Mode mode)
{
    if (!viewModel || !viewModel->modelContext() || selectedIDs.size() < 2)
        return std::nullopt;
    // Store order, which the row and column ties and the stack follow.
    CardList cards;
    for (const auto& card : viewModel->allCardsCache()) {
        if (selectedIDs.contains(card->id()) && hasFiniteFrame(*card))
            cards.push_back(card);
    }
    // Counted again because selected IDs may be missing from the cache or have damaged frames:
    // three selected cards with two damaged leave one, and nothing to align.
    if (cards.size() < 2)
        return std::nullopt;

    std::vector<QRectF> frames;
    frames.reserve(cards.size());
    std::optional<std::size_t> anchor;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        frames.emplace_back(cards[i]->positionX(), cards[i]->positionY(), cards[i]->width(), cards[i]->height());
        // When the card to stack on was not gathered, anchor stays empty and the layout falls back
        // to the mean centre.
        if (!anchor && mode.stackOnID && cards[i]->id() == *mode.stackOnID)
            anchor = i;
    }

    const auto places = CanvasAlign::layout(frames, mode.kind, anchor, CanvasLayoutSettings::gap(m_defaults));
    CanvasLayoutChange change = write(cards, places, CanvasLayoutChange::Field::position);

    // Dates follow the back-to-front order from a single reading of the clock. Areas of 100, 900
    // and 400 give the order 1, 2, 0, so the second card gets now, the third now + 1 ms and the
    // first now + 2 ms.
    if (mode.kind == CanvasAlign::Mode::Kind::stack) {
        const QDateTime now = m_clock.now();
        const auto order = CanvasAlign::stackOrder(frames);
        for (std::size_t i = 0; i < order.size(); ++i)
            viewModel->displayOrderMap().insert(cards[order[i]]->id(), now.addMSecs(qint64(i)));
    }

    // Comes after both the positions and the drawing dates, so one call covers the two.
    viewModel->saveChanges();
    return change;
}

} // namespace quorvane
