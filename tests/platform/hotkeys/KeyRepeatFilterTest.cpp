#include "platform/x11/KeyRepeatFilter.h"

#include <gtest/gtest.h>

using namespace quorvane;

TEST(KeyRepeatFilterTest, OnlyPressesStampedLikeTheirKeysLastReleaseAreRepeats)
{
    struct Step {
        bool press;
        quint32 keycode;
        quint32 time;
        bool accepted; // for presses
    };
    // A press, three repeats of a held key (release and press share a time),
    // the real release, a new press; another key released at the same time
    // does not make a press of C a repeat.
    const Step steps[] = {
        {true, 54, 1000, true},   {false, 54, 1500, false}, {true, 54, 1500, false},
        {false, 54, 1533, false}, {true, 54, 1533, false},  {false, 54, 1566, false},
        {true, 54, 1566, false},  {false, 54, 1700, false}, {true, 54, 2400, true},
        {false, 42, 3000, false}, {true, 54, 3000, true},
    };
    KeyRepeatFilter filter;
    int accepted = 0;
    for (const Step& s : steps) {
        if (!s.press) {
            filter.noteRelease(s.keycode, s.time);
            continue;
        }
        const bool got = filter.acceptPress(s.keycode, s.time);
        EXPECT_EQ(got, s.accepted) << s.time;
        accepted += got;
    }
    EXPECT_EQ(accepted, 3);
}
