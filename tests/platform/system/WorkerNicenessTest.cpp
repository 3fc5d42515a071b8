#include "platform/system/WorkerNiceness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace WorkerNiceness = quorvane::WorkerNiceness;

namespace {

// The thread's nice value after each call, each call on the same fresh thread.
std::vector<int> nicenessAfter(const std::vector<int>& calls)
{
    std::vector<int> seen;
    std::thread worker([&] {
        for (int niceness : calls) {
            WorkerNiceness::lowerCurrentThread(niceness);
            seen.push_back(WorkerNiceness::currentThread());
        }
    });
    worker.join();
    return seen;
}

} // namespace

TEST(WorkerNicenessTest, LowersOnlyTheCallingThreadAndNeverRaisesItAgain)
{
    const int base = WorkerNiceness::currentThread();
    struct Case {
        const char* name;
        std::vector<int> calls;
        std::vector<int> expected; // relative to the process's own value, at least it
    };
    const Case cases[] = {
        {"zero keeps it", {0}, {base}},
        {"lowered", {4}, {std::max(base, 4)}},
        // Run as root, setting the smaller value would succeed: it must not be asked for.
        {"a smaller value later keeps the lower priority", {6, 2, 0}, {std::max(base, 6), std::max(base, 6), std::max(base, 6)}},
        {"a larger value later lowers it further", {2, 7}, {std::max(base, 2), std::max(base, 7)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nicenessAfter(c.calls), c.expected) << c.name;
    // The caller's own thread was never touched.
    EXPECT_EQ(WorkerNiceness::currentThread(), base);
}
