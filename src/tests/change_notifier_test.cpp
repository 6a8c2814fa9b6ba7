#include "change_notifier.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each step is 'r' (raise), 't' (take) or 'p' (peek: `raised`); `seen` lists
// what each take and peek gives, in order.
struct Case
{
    const char* steps;
    const char* seen;
};

std::string run_steps(const char* steps)
{
    ChangeNotifier notifier;
    std::string seen;
    for (const char* step = steps; *step != '\0'; ++step) {
        if (*step == 'r') {
            notifier.raise();
        } else if (*step == 't') {
            seen += notifier.take() ? '1' : '0';
        } else {
            seen += notifier.raised() ? '1' : '0';
        }
    }
    return seen;
}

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
        EXPECT_EQ(c.seen, run_steps(c.steps)) << c.steps;
    }
}

// The exchange asks `raised` between its attempts while the loop takes the
// change later: a look must leave the change for the take.
TEST(ChangeNotifierTest, RaisedOnlyLooksAndLeavesTheChangeForTheTake)
{
    const Case cases[] = {
        {"p", "0"},          // a new notifier shows nothing
        {"rppt", "111"},     // looking twice, then the take still gives it
        {"rpptpt", "11100"}, // once taken, it is gone for looks too
        {"rtp", "10"},       // a take clears what a look shows
        {"rptrpt", "1111"},  // each raise is seen by the look and the take after it
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.seen, run_steps(c.steps)) << c.steps;
    }
}

} // namespace
