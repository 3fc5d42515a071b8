/*
 * Turns a card list into three lookup tables keyed by identifier: child to parent, parent to
 * children, and identifier to card. The constructor is the one place where parent links are
 * judged, so the queries that follow trust the tables and only have to guard against loops. Upward
 * walks follow single parent links, downward walks spread over child lists, and each remembers
 * what it has met so that a ring of links ends.
 */
#include "viewmodels/groups/GroupHierarchy.h"

#include "models/QorCard.h"

#include <algorithm>

namespace quorvane {

namespace {

QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

GroupHierarchy::GroupHierarchy(const CardList& cards, const std::function<bool(const QUuid&)>& parentExists)
{
    m_cards.reserve(static_cast<qsizetype>(cards.size()));
    for (const auto& card : cards) {
        m_cards.insert(card->id(), card);
        const auto& parent = card->parentID();
        // A rejected link enters neither table, so upward and downward walks agree. Without
        // `parentExists` a parent that is not in the list still counts, and parentOf may then name
        // an identifier that card() does not know.
        if (!parent || *parent == card->id() || (parentExists && !parentExists(*parent)))
            continue;
        m_parents.insert(card->id(), *parent);
        m_children[*parent].push_back(card);
    }
}

std::optional<QUuid> GroupHierarchy::parentOf(const QUuid& id) const
{
    const auto it = m_parents.constFind(id);
    if (it == m_parents.constEnd())
        return std::nullopt;
    return *it;
}

const GroupHierarchy::CardList& GroupHierarchy::childrenOf(const QUuid& id) const
{
    // One shared empty list lets a reference be returned for cards without children.
    static const CardList none;
    const auto it = m_children.constFind(id);
    return it == m_children.constEnd() ? none : *it;
}

QSet<QUuid> GroupHierarchy::allDescendants(const QSet<QUuid>& ids) const
{
    QSet<QUuid> result;
    std::vector<QUuid> work(ids.begin(), ids.end());
    // Walked by index because push_back may move the vector's storage, which would break
    // iterators.
    for (size_t i = 0; i < work.size(); ++i) {
        for (const auto& child : childrenOf(work[i])) {
            // Only found cards are checked, not the starting ones: for {A, B} with B inside A, the
            // result still contains B.
            if (!result.contains(child->id())) {
                result.insert(child->id());
                work.push_back(child->id());
            }
        }
    }
    return result;
}

QSet<QUuid> GroupHierarchy::rootSelectedIDs(const QSet<QUuid>& selected) const
{
    QSet<QUuid> roots;
    for (const QUuid& id : selected) {
        const auto parent = parentOf(id);
        if (!parent || !selected.contains(*parent))
            roots.insert(id);
    }
    return roots;
}

QSet<QUuid> GroupHierarchy::allAncestorIDs(const QSet<QUuid>& ids) const
{
    QSet<QUuid> result;
    for (const QUuid& start : ids) {
        QSet<QUuid> visited;
        QUuid current = start;
        while (const auto parent = parentOf(current)) {
            if (visited.contains(current))
                break;
            visited.insert(current);
            result.insert(*parent);
            current = *parent;
        }
    }
    return result;
}

QUuid GroupHierarchy::topLevelParentID(const QUuid& id) const
{
    QSet<QUuid> visited;
    QUuid current = id;
    while (const auto parent = parentOf(current)) {
        // In a loop the first card met twice is the answer: with A in B and B in A, starting from
        // A gives A.
        if (visited.contains(current))
            return current;
        visited.insert(current);
        current = *parent;
    }
    return current;
}

std::vector<QUuid> GroupHierarchy::refitOrder(const QSet<QUuid>& ids) const
{
    QHash<QUuid, int> levels;
    for (const QUuid& start : ids) {
        QSet<QUuid> visited;
        QUuid current = start;
        for (int level = 0;; ++level) {
            if (visited.contains(current))
                break;
            visited.insert(current);
            if (!m_cards.contains(current))
                break;
            const auto parent = parentOf(current);
            if (!parent)
                break;
            const auto it = levels.find(*parent);
            if (it == levels.end())
                levels.insert(*parent, level);
            else
                *it = std::min(*it, level);
            current = *parent;
        }
    }
    std::vector<std::pair<int, QString>> order;
    order.reserve(static_cast<size_t>(levels.size()));
    QHash<QString, QUuid> byText;
    for (auto it = levels.cbegin(); it != levels.cend(); ++it) {
        // Hash order varies, so the identifier's text decides between equal levels and keeps the
        // result repeatable.
        order.emplace_back(it.value(), idText(it.key()));
        byText.insert(order.back().second, it.key());
    }
    std::sort(order.begin(), order.end());
    std::vector<QUuid> out;
    out.reserve(order.size());
    for (const auto& entry : order)
        out.push_back(byText.value(entry.second));
    return out;
}

GroupHierarchy::CardList GroupHierarchy::descendants(const QUuid& groupID, const CardList& cards)
{
    const GroupHierarchy tables(cards);
    CardList result;
    // Seeding with the group itself keeps it out of its own result when a loop leads back to it.
    QSet<QUuid> seen{groupID};
    std::vector<QUuid> stack{groupID};
    while (!stack.empty()) {
        const QUuid current = stack.back();
        stack.pop_back();
        for (const auto& child : tables.childrenOf(current)) {
            // A card met again closes a loop in the links.
            if (seen.contains(child->id()))
                continue;
            seen.insert(child->id());
            result.push_back(child);
            // Only groups are opened, unlike in allDescendants. With children a, S1, S2 the result
            // is a, S1, S2, then the contents of S2, then those of S1.
            if (child->type() == CardType::group)
                stack.push_back(child->id());
        }
    }
    return result;
}

} // namespace quorvane
