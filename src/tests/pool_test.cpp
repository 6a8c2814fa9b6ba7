/*
 * Tests pool_impl, a store of at most `capacity` readings whose average is an integer, and
 * build_pool, which makes one behind a pointer.
 */
#include "pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// Readings: `value` added `times` times.
struct Readings
{
    int value;
    int times;
};

TEST(PoolTest, FirstReadingFillsHalfAndTheMeanFollows)
{
    struct Case
    {
        std::size_t capacity;
        std::vector<Readings> runs;
        std::size_t held;
        int average;
    };
    // The first reading is also stored capacity / 2 extra times: at 400 the pool holds 201 after
    // it, at 3 it holds 2, at 1 just the reading, and at 0 nothing, with an average of 0. Once
    // full, the oldest go: at capacity 3, 6 then 0, 0 leaves 6, 0, 0, whose mean is 2. Means
    // truncate, so 2030 / 202 gives 10.
    const Case cases[] = {
        {400, {}, 0, 0},
        {400, {{100, 1}}, 201, 100},
        {400, {{100, 1}, {0, 199}}, 400, 50},   // 20100 / 400
        {400, {{100, 1}, {0, 299}}, 400, 25},   // 100 of the oldest replaced: 10100 / 400
        {400, {{10, 1}, {20, 1}}, 202, 10},     // 2030 / 202
        {400, {{1000, 1}, {0, 100}}, 301, 667}, // 201000 / 301: 200 pre-filled copies
        {400, {{65535, 1}, {65535, 399}}, 400, 65535},
        {1, {{5, 1}}, 1, 5},
        {1, {{5, 1}, {9, 1}}, 1, 9},
        {0, {{5, 1}, {9, 1}}, 0, 0},
        {3, {{6, 1}}, 2, 6}, // one pre-filled copy and the value
        {3, {{6, 1}, {0, 2}}, 3, 2},
    };
    for (const Case& c : cases) {
        pool_impl readings(c.capacity);
        for (const Readings& run : c.runs) {
            for (int i = 0; i < run.times; ++i) {
                readings.add(run.value);
            }
        }
        EXPECT_EQ(c.held, readings.size()) << "capacity " << c.capacity << ", " << c.runs.size() << " runs";
        EXPECT_EQ(c.average, readings.average())
            << "capacity " << c.capacity << ", " << c.runs.size() << " runs";
    }
}

TEST(PoolTest, BuildPoolGivesAnEmptyPoolOrTheBuffersLengthError)
{
    const auto readings = build_pool(400);
    EXPECT_EQ(0, readings->average());
    readings->add(7);
    EXPECT_EQ(7, readings->average());
    // A capacity of SIZE_MAX makes the buffer throw length_error, which build_pool lets through
    // unchanged.
    try {
        build_pool(std::numeric_limits<std::size_t>::max());
        FAIL() << "a capacity beyond the buffer's largest was accepted";
    } catch (const std::length_error& error) {
        EXPECT_STREQ("circular_buffer", error.what());
    }
}

} // namespace
