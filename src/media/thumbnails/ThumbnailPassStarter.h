#pragma once

#include "media/thumbnails/ThumbnailCache.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace quorvane {

class QorCard;

// Gathers what the pre-building pass needs of each canvas card a slice per
// turn of the event loop, in the pass's own form, then starts the pass with
// all of them. Reading a card takes a few microseconds; a board of 100,000
// cards read in one go held the main thread for half a second on every
// switch to the canvas.
class ThumbnailPassStarter final : public QObject {
public:
    using Cards = std::vector<std::shared_ptr<QorCard>>;
    using Start = std::function<void(ThumbnailCache::PassCards)>;

    // `start` gets the whole list, in the cards' order, once it is gathered.
    explicit ThumbnailPassStarter(Start start, QObject* parent = nullptr);

    // A list given while an earlier one is still being read replaces it.
    void restart(Cards cards);
    bool isGathering() const { return !m_cards.empty(); }

    // How much one turn reads at most: the time, and a count for tests.
    void setSliceForTesting(int cards) { m_sliceCards = cards; }

private:
    void gatherSome();

    Start m_start;
    Cards m_cards;
    ThumbnailCache::PassCards m_gathered;
    size_t m_next = 0;
    int m_sliceCards = 0; // 0: by time alone
    QTimer m_turn;
};

} // namespace quorvane
