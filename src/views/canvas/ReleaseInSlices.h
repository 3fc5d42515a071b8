#pragma once

#include <QHash>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace quorvane {

// Lets go of a large list of values a slice per turn, from the back, the
// first slice `afterMs` from now: freeing 100,000 of anything at once is a
// stall of its own.
template <typename T>
void releaseInSlices(QObject* owner, std::vector<T>&& values, int afterMs)
{
    constexpr size_t slice = 8192;
    auto held = std::make_shared<std::vector<T>>(std::move(values));
    auto step = std::make_shared<std::function<void()>>();
    *step = [owner, held, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        held->resize(held->size() > slice ? held->size() - slice : 0);
        if (held->empty())
            return;
        if (auto next = weakStep.lock())
            QTimer::singleShot(0, owner, [next] { (*next)(); });
    };
    QTimer::singleShot(afterMs, owner, [step] { (*step)(); });
}

// The same for a large hash, a slice of its entries a turn.
template <typename K, typename V>
void releaseInSlices(QObject* owner, QHash<K, V>&& values, int afterMs)
{
    constexpr int slice = 8192;
    auto held = std::make_shared<QHash<K, V>>(std::move(values));
    auto step = std::make_shared<std::function<void()>>();
    *step = [owner, held, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        auto it = held->begin();
        for (int n = 0; n < slice && it != held->end(); ++n)
            it = held->erase(it);
        if (held->isEmpty())
            return;
        if (auto next = weakStep.lock())
            QTimer::singleShot(0, owner, [next] { (*next)(); });
    };
    QTimer::singleShot(afterMs, owner, [step] { (*step)(); });
}

} // namespace quorvane
