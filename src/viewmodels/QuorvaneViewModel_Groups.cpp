/*
 * Handles card groups on the canvas: walking the parent and child links, keeping group frames
 * around their children, creating groups, and animating the viewport to fit cards. Hierarchy
 * queries build a fresh GroupHierarchy from m_canvasCards on each call, so they reflect the list
 * as it is at that moment. Group frames come from the children's bounding box plus padding, and
 * the default padding depends on the canvas scale. fitToView works from the same kind of box but
 * changes the viewport, not the cards.
 */
#include "viewmodels/QuorvaneViewModel.h"

#include "models/QorCard.h"
#include "platform/store/ModelContext.h"
#include "viewmodels/canvas/CanvasState.h"
#include "viewmodels/groups/GroupHierarchy.h"
#include "viewmodels/placement/CanvasPlacement.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace quorvane {

namespace {

// Grows the box by the padding on all four sides: children spanning 100 to 300 with padding 10
// give a left edge of 90 and a width of 220. Without a box the group keeps its frame.
void refit(QorCard& group, const QuorvaneViewModel::CardList& children, double padding)
{
    const auto box = CanvasPlacement::calculateBoundingBox(children);
    if (!box)
        return;
    group.setPositionX(box->left() - padding);
    group.setPositionY(box->top() - padding);
    group.setWidth(box->width() + 2 * padding);
    group.setHeight(box->height() + 2 * padding);
}

bool isGroupable(const QorCard& card)
{
    static const QStringList kinds = {QStringLiteral("image"), QStringLiteral("comment"), QStringLiteral("video"),
                                      QStringLiteral("group"), QStringLiteral("palette")};
    return kinds.contains(card.typeString());
}

} // namespace

// The returned test shares ownership of the id set, so it may outlive this call. The set is a
// snapshot: cards loaded afterwards are not in it.
std::function<bool(const QUuid&)> QuorvaneViewModel::loadedCardTest() const
{
    auto loaded = std::make_shared<QSet<QUuid>>();
    loaded->reserve(static_cast<qsizetype>(m_allCardsCache.size()));
    for (const auto& card : m_allCardsCache)
        loaded->insert(card->id());
    return [loaded](const QUuid& id) { return loaded->contains(id); };
}

double QuorvaneViewModel::defaultGroupPadding() const
{
    // Keeps the padding at about 10 units on screen whatever the zoom: scale 0.5 gives 20 canvas
    // units, scale 2 gives 5. The floor prevents a division by zero.
    return 10.0 / std::max(m_canvasState->canvasScale(), 0.0001);
}

QSet<QUuid> QuorvaneViewModel::allDescendants(const QSet<QUuid>& ids) const
{
    if (ids.isEmpty())
        return {};
    return GroupHierarchy(m_canvasCards).allDescendants(ids);
}

QSet<QUuid> QuorvaneViewModel::rootSelectedIDs() const
{
    if (m_selectedCardIDs.isEmpty())
        return {};
    return GroupHierarchy(m_canvasCards).rootSelectedIDs(m_selectedCardIDs);
}

QSet<QUuid> QuorvaneViewModel::allAncestorIDs(const QSet<QUuid>& ids) const
{
    if (ids.isEmpty())
        return {};
    return GroupHierarchy(m_canvasCards).allAncestorIDs(ids);
}

QUuid QuorvaneViewModel::topLevelParentID(const QUuid& id) const
{
    return GroupHierarchy(m_canvasCards).topLevelParentID(id);
}

void QuorvaneViewModel::updateParentGroupsBoundsBatch(const QSet<QUuid>& ids, std::optional<double> padding)
{
    if (ids.isEmpty() || m_canvasCards.empty())
        return;
    const double p = padding.value_or(defaultGroupPadding());
    const GroupHierarchy tables(m_canvasCards, loadedCardTest());
    // An outer group's box is computed from the frames of its inner groups, so the result depends
    // on following refitOrder's sequence; an inner group has to be refitted before the group
    // around it.
    for (const QUuid& groupID : tables.refitOrder(ids)) {
        const CardPtr group = tables.card(groupID);
        const CardList& children = tables.childrenOf(groupID);
        if (group && !children.empty())
            refit(*group, children, p);
    }
}

void QuorvaneViewModel::syncGroupBounds(const CardPtr& group, std::optional<double> padding)
{
    if (!group)
        return;
    CardList children;
    for (const auto& card : m_canvasCards) {
        // A group listed as its own parent must be left out, or its own frame would enter the box
        // and it would grow by the padding on each call.
        if (card->parentID() == group->id() && card->id() != group->id())
            children.push_back(card);
    }
    if (children.empty())
        return;
    refit(*group, children, padding.value_or(defaultGroupPadding()));
}

QuorvaneViewModel::CardPtr QuorvaneViewModel::createGroup(const CardList& cards, std::optional<double> padding)
{
    if (!m_modelContext)
        return nullptr;
    CardList members;
    std::copy_if(cards.begin(), cards.end(), std::back_inserter(members),
                 [](const CardPtr& card) { return isGroupable(*card); });
    // Counted after filtering: one image and one card of an unlisted kind leave a single member,
    // so no group is made.
    if (members.size() < 2)
        return nullptr;
    const double p = padding.value_or(defaultGroupPadding());
    const auto box = CanvasPlacement::calculateBoundingBox(members);
    if (!box)
        return nullptr;

    auto group = QorCard::create(CardType::group, QByteArray());
    group->setGroupColorHex(QStringLiteral("#FFFFFF"));
    group->setPositionX(box->left() - p);
    group->setPositionY(box->top() - p);
    group->setWidth(box->width() + 2 * p);
    group->setHeight(box->height() + 2 * p);
    group->setRotation(0.0);
    // The group goes one above its highest member: order indexes 3 and 7 give 8.
    qint64 top = members.front()->orderIndex();
    for (const auto& member : members)
        top = std::max(top, member->orderIndex());
    group->setOrderIndex(top + 1);
    prepareCardForInsertion(*group);
    m_modelContext->insert(group);
    // Overwrites any earlier parent, so a member that belonged to another group now belongs to
    // this one.
    for (const auto& member : members)
        member->setParentID(group->id());
    // Recorded as pending instead of being selected here; the id is in place before the save and
    // refresh that follow.
    m_pendingSelectionIDs.insert(group->id());
    saveChanges();
    refreshSidebarCards();
    return group;
}

void QuorvaneViewModel::fitToView(const CardList& cards, QSizeF containerSize, double topBar)
{
    const auto box = CanvasPlacement::calculateBoundingBox(cards);
    if (!box)
        return;
    const double w = containerSize.width();
    const double h = containerSize.height();
    if (!std::isfinite(w) || !std::isfinite(h) || !std::isfinite(box->width()) || !std::isfinite(box->height()))
        return;
    // The bar cannot exceed the container height, and a non-finite value falls back to fitTopBar.
    const double bar = std::isfinite(topBar) ? std::clamp(topBar, 0.0, h) : fitTopBar;
    constexpr double margins = 80.0;
    const double current = std::max(m_canvasState->canvasScale(), 0.0001);

    // A zero extent says nothing about the scale; with both zero only centre.
    std::optional<double> scale;
    // The tighter side wins. In a 1000 by 800 container with a bar of 40, a 460 by 680 box allows
    // 920 / 460 = 2 across and 680 / 680 = 1 down, so the scale is 1.
    if (box->width() > 0.0)
        scale = std::max(w - margins, 0.0) / box->width();
    if (box->height() > 0.0) {
        const double byHeight = std::max(h - margins - bar, 0.0) / box->height();
        scale = scale ? std::min(*scale, byHeight) : byHeight;
    }
    // A container smaller than the margins yields 0 above, which the clamp lifts to
    // canvasScaleMin.
    const double s = std::clamp(scale.value_or(current), CanvasState::canvasScaleMin, CanvasState::canvasScaleMax);
    const QPointF centre = box->center();
    // Centres the box in the area below the bar. Continuing the numbers above with the box at the
    // origin, its centre is (230, 340) and the offset (270, 80), which puts it midway between 40
    // and 800 vertically.
    const QSizeF offset(w / 2.0 - centre.x() * s, (h + bar) / 2.0 - centre.y() * s);
    if (!std::isfinite(s) || !std::isfinite(offset.width()) || !std::isfinite(offset.height()))
        return;

    // Measured in doublings, so zooming from 0.5 to 1 and from 1 to 0.5 both count as 1.
    const double zoom = std::abs(std::log2(std::max(s / current, 0.0001)));
    const QSizeF now = m_canvasState->canvasOffset();
    double travel = std::hypot(offset.width() - now.width(), offset.height() - now.height());
    const double diagonal = std::hypot(w, h);
    // Expresses the distance as a share of the container's diagonal, so the same relative move
    // takes equally long in small and large windows.
    if (diagonal > 1.0)
        travel /= diagonal;
    travel = std::clamp(travel, 0.0, 1.0);
    // Zooming in runs shorter than zooming out: with zoom 1 and travel 0.5 it takes 0.38 against
    // 0.51. An unchanged scale, a pure pan, takes the slower branch.
    if (current < s) {
        const double duration = std::clamp(0.24 + 0.1 * zoom + 0.08 * travel, 0.24, 0.42);
        m_canvasState->animateViewport(s, offset, duration, CanvasState::ViewportAnimationCurve::easeOutCubic);
    } else {
        const double duration = std::clamp(0.34 + 0.12 * zoom + 0.1 * travel, 0.34, 0.62);
        m_canvasState->animateViewport(s, offset, duration, CanvasState::ViewportAnimationCurve::easeInOutCubic);
    }
}

} // namespace quorvane
