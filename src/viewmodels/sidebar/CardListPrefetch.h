#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace quorvane {

// Copying or releasing a list of 100,000 cards writes the reference count of
// every card, and each card lies in its own part of memory: one card at a
// time, the loop waits on memory for each. Asking for the counts a few cards
// ahead lets those waits overlap. Cards are made by std::make_shared, which
// puts the count just before the card.
namespace CardListPrefetch {

inline constexpr size_t distance = 16;

template <typename T>
inline void prefetchCount(const std::shared_ptr<T>& card)
{
    if (card)
        __builtin_prefetch(reinterpret_cast<const char*>(card.get()) - sizeof(void*), 1);
}

// Drops every card of `cards`, leaving it empty.
template <typename T>
void release(std::vector<std::shared_ptr<T>>& cards)
{
    const size_t count = cards.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + distance < count)
            prefetchCount(cards[i + distance]);
        cards[i].reset();
    }
    cards.clear();
}

} // namespace CardListPrefetch

} // namespace quorvane
