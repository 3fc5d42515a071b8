#pragma once

#include "viewmodels/sidebar/SpareVector.h"

#include <QUuid>

#include <cstddef>
#include <memory>
#include <vector>

namespace quorvane {

class QorCard;
class Record;

// Written memory for the lists a delete of nearly every card of a large
// board fills in its one turn: the cards chosen, and the handles and ids its
// undo entry keeps. Made ready while the board is idle, as the visible
// lists' spares are: filled fresh, their pages faulted in there cost more
// than the marks themselves.
class TrashRoom {
public:
    SpareVector<QorCard*> cards;
    SpareVector<std::weak_ptr<Record>> held;
    SpareVector<QUuid> ids;

    // One list at a time, for a turn of its own; false when all were ready.
    bool prepare(size_t count) { return cards.prepare(count) || held.prepare(count) || ids.prepare(count); }

    void forget()
    {
        cards.forget();
        held.forget();
        ids.forget();
    }
};

} // namespace quorvane
