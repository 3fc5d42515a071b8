#pragma once

#include <QHash>
#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvane {

class QorCard;

// The parent links of a card list as lookup tables, built fresh for each
// operation. Links come from damaged boards too, so every walk stops at a card
// it has already met, and a card that names itself as parent has none.
class GroupHierarchy {
public:
    using CardPtr = std::shared_ptr<QorCard>;
    using CardList = std::vector<CardPtr>;

    // `parentExists`, when given, decides which named parents count; a link to
    // any other identifier counts as none.
    explicit GroupHierarchy(const CardList& cards, const std::function<bool(const QUuid&)>& parentExists = {});

    std::optional<QUuid> parentOf(const QUuid& id) const;
    // Whether any card has a parent at all.
    bool hasLinks() const { return !m_parents.isEmpty(); }
    const CardList& childrenOf(const QUuid& id) const;
    CardPtr card(const QUuid& id) const { return m_cards.value(id); }

    // Every card below the given ones, at any depth.
    QSet<QUuid> allDescendants(const QSet<QUuid>& ids) const;
    // The selected cards whose direct parent is not selected.
    QSet<QUuid> rootSelectedIDs(const QSet<QUuid>& selected) const;
    // Every group above the given cards.
    QSet<QUuid> allAncestorIDs(const QSet<QUuid>& ids) const;
    // The outermost group holding the card; the card itself when it has none.
    QUuid topLevelParentID(const QUuid& id) const;
    // The groups above the given cards, innermost level first, ties in the
    // order of the identifiers' text.
    std::vector<QUuid> refitOrder(const QSet<QUuid>& ids) const;

    // The cards below a group, in list order by level: its children first, then
    // the contents of its sub-groups, the last sub-group found first.
    static CardList descendants(const QUuid& groupID, const CardList& cards);

private:
    QHash<QUuid, QUuid> m_parents;
    QHash<QUuid, CardList> m_children;
    QHash<QUuid, CardPtr> m_cards;
};

} // namespace quorvane
