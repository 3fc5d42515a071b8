#pragma once

#include "models/CardType.h"

#include <QUuid>

#include <vector>

namespace quorvane {

class QorCard;

// What the sidebar grid reads of a card to lay it out and find it again,
// kept with the visible list: a list of 100,000 cards is laid out without
// reading the cards themselves, which lie all over memory.
struct SidebarCardFacts {
    QUuid id;
    quint64 revision = 0; // the card's revision when these were read
    CardType type = CardType::image;
    bool isAnimatedImage = false;
    double width = 0.0;
    double height = 0.0;
    double originalWidth = 0.0;
    double originalHeight = 0.0;

    static SidebarCardFacts from(const QorCard& card);
    friend bool operator==(const SidebarCardFacts&, const SidebarCardFacts&) = default;
};

// The facts of every card of a sidebar list, in its order.
struct SidebarListFacts {
    std::vector<SidebarCardFacts> cards;
    // Record::latestRevision() when they were all current: while it stays,
    // none is out of date.
    quint64 checkedRevision = 0;
};

} // namespace quorvane
