#include "media/thumbnails/ThumbnailPassStarter.h"

#include "media/thumbnails/StoreCardMediaLoader.h"
#include "models/QorCard.h"

#include <QElapsedTimer>

namespace quorvane {

namespace {

// A slice's share of the main thread: a few milliseconds, then a pause, so
// that a slice rarely lands in the turn of a large canvas's own staging or
// first frames.
constexpr qint64 sliceNs = 3'000'000;
constexpr int pauseMs = 10;
// The clock is read once per this many cards.
constexpr size_t cardsPerClockRead = 64;

} // namespace

ThumbnailPassStarter::ThumbnailPassStarter(Start start, QObject* parent) : QObject(parent), m_start(std::move(start))
{
    // A timer, not a posted call: posted calls run ahead of the loop's
    // timers, painting among them, for as long as they keep coming.
    m_turn.setSingleShot(true);
    connect(&m_turn, &QTimer::timeout, this, &ThumbnailPassStarter::gatherSome);
}

void ThumbnailPassStarter::restart(Cards cards)
{
    m_cards = std::move(cards);
    m_gathered = {};
    m_next = 0;
    if (m_cards.empty()) {
        m_turn.stop();
        // An empty board still tells the cache: it ends whatever pass runs.
        m_start({});
        return;
    }
    m_gathered.reserve(m_cards.size());
    m_turn.start(0);
}

void ThumbnailPassStarter::gatherSome()
{
    QElapsedTimer slice;
    slice.start();
    size_t read = 0;
    while (m_next < m_cards.size()) {
        m_gathered.add(thumbnailCardInfo(*m_cards[m_next++]));
        ++read;
        if (m_sliceCards > 0 && read >= size_t(m_sliceCards))
            break;
        if (read % cardsPerClockRead == 0 && slice.nsecsElapsed() > sliceNs)
            break;
    }
    if (m_next < m_cards.size()) {
        m_turn.start(pauseMs);
        return;
    }
    m_cards.clear();
    m_next = 0;
    m_start(std::exchange(m_gathered, {}));
}

} // namespace quorvane
