#pragma once

#include <QtGlobal>

#include <optional>
#include <vector>

namespace quorvane {

// One byte budget shared by the media memory caches (thumbnails, full and
// cropped images, video posters and frames, text previews, animation frames).
// Each cache keeps its own cap as well; when the caches together cost more
// than the budget, the least recently used entry among all of them leaves
// first, so that a cache in use keeps its entries while idle ones give way.
// The default keeps a board of 5,000 images well under 400 MB (see
// bench/media_memory_bench.cpp). Main thread only, like the caches.
class MemoryBudget {
public:
    // 5,000 tiny (64-pixel) thumbnails cost at most 80 MB; the rest is for the
    // larger levels on screen and a few full images.
    static constexpr qint64 defaultBytes = 160LL * 1024 * 1024;

    // What a cache shows the budget. Members detach themselves before they go.
    class Member {
    public:
        virtual qint64 budgetedBytes() const = 0;
        // The use stamp (from nextUse()) of its least recently used entry;
        // none when it holds nothing.
        virtual std::optional<quint64> oldestUse() const = 0;
        virtual void evictOldest() = 0;

    protected:
        ~Member() = default;
    };

    explicit MemoryBudget(qint64 maxBytes = defaultBytes);
    ~MemoryBudget();
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // The application's budget, which its shared caches use.
    static MemoryBudget& shared();

    qint64 maxBytes() const { return m_maxBytes; }
    qint64 usedBytes() const;
    int memberCount() const { return int(m_members.size()); }

    void attach(Member* member);
    void detach(Member* member);

    // A stamp for an entry's latest use; later uses get larger stamps.
    quint64 nextUse() { return ++m_clock; }
    // Evicts the oldest entries of all members until they fit. Members call
    // it after they grew.
    void trim();

private:
    qint64 m_maxBytes;
    quint64 m_clock = 0;
    std::vector<Member*> m_members;
};

} // namespace quorvane
