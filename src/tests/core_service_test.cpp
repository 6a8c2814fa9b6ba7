/*
 * Tests core_service::to_lux: the fixed pairs show that levels at or below 0 give 1 and levels
 * from 39 upward give 65535.
 */
#include "core_service.h"

#include <gtest/gtest.h>

namespace {

TEST(CoreServiceTest, ToLuxWalksTheTableAndRisesStrictly)
{
    const std::pair<int, int> cases[] = {
        {-1000, 1}, {-1, 1},     {0, 1},      {1, 8},      {2, 123},     {25, 2625},
        {33, 7156}, {34, 18044}, {39, 65535}, {40, 65535}, {100, 65535}, {101, 65535},
    };
    for (const auto& [level, lux] : cases) {
        EXPECT_EQ(lux, core_service::to_lux(level)) << level;
    }
    // Every step from 0 to 39 must raise the result, not only the listed levels.
    for (int level = 1; level <= 39; ++level) {
        EXPECT_LT(core_service::to_lux(level - 1), core_service::to_lux(level)) << level;
    }
}

} // namespace
