#include "WindowRig.h"

#include <gtest/gtest.h>

namespace {

// The bound every waiting test relies on: tickUntil ticks no more than its limit, stops at the
// first state that is reached, and fails with where the player stands when none is.
TEST(WindowRig, TickUntilTicksAtMostItsLimitAndStopsWhenReached)
{
    struct Case
    {
        const char *name;
        int reachedAfterTicks; // -1: never
        int limit;
        bool reached;
        int ticks;
    };
    const Case cases[] = {
        {"reached before any tick", 0, 5, true, 0},
        {"reached after three ticks", 3, 5, true, 3},
        {"reached on the last tick allowed", 5, 5, true, 5},
        {"reached one tick too late", 6, 5, false, 5},
        {"never reached", -1, 4, false, 4},
        {"no tick allowed", -1, 0, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowRig rig;
        rig.add("a.mp3", 100);
        rig.pressPlay();
        const double start = rig.deck1().CurrentPosition();
        int asked = 0;
        const ::testing::AssertionResult result = rig.tickUntil(
            [&] { return c.reachedAfterTicks >= 0 && asked++ >= c.reachedAfterTicks; }, c.limit);
        EXPECT_EQ(static_cast<bool>(result), c.reached);
        EXPECT_DOUBLE_EQ(rig.deck1().CurrentPosition() - start, c.ticks);
        if (!c.reached) {
            const std::string message = result.message();
            EXPECT_NE(message.find("not reached in " + std::to_string(c.limit) + " ticks"),
                std::string::npos)
                << message;
            EXPECT_NE(message.find("playing"), std::string::npos) << message;
        }
    }
}

} // namespace
