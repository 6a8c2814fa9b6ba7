#include "change_notifier.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each step is 'r' (raise) or 't' (take); `taken` lists what each take gives.
struct Case
{
    const char* steps;
    const char* taken;
};

TEST(ChangeNotifierTest, TakeGivesEachRaisedChangeOnce)
{
    const Case cases[] = {
        {"t", "0"},          // a new notifier gives nothing
        {"rrtt", "10"},      // two raises count as one change
        {"rttrt", "101"},    // a raise between two takes reaches the second
        {"rtrtrt", "111"},   // every raise after a take is a change of its own
        {"ttrrrtt", "0010"}, // nothing waits or queues
    };
    for (const Case& c : cases) {
        ChangeNotifier notifier;
        std::string taken;
        for (const char* step = c.steps; *step != '\0'; ++step) {
            if (*step == 'r') {
                notifier.raise();
            } else {
                taken += notifier.take() ? '1' : '0';
            }
        }
        EXPECT_EQ(c.taken, taken) << c.steps;
    }
}

} // namespace
