#include "pool.h"

#include <cstdint>
#include <numeric>

void pool_impl::add(int value)
{
    if (values.empty()) {
        const std::size_t half = values.capacity() / 2;
        if (half == 0) {
            // Capacity 1 takes the value once; capacity 0 takes nothing.
            if (values.capacity() == 1) {
                values.push_back(value);
            }
            return;
        }
        values.insert(values.end(), half, value);
    }
    values.push_back(value);
}

int pool_impl::average() const
{
    if (values.empty()) {
        return 0;
    }
    // A wide total: no count of int readings can overflow it, and the mean
    // of ints is an int again.
    const std::int64_t total = std::accumulate(values.begin(), values.end(), std::int64_t{0});
    return static_cast<int>(total / static_cast<std::int64_t>(values.size()));
}

std::shared_ptr<pool> build_pool(std::size_t capacity)
{
    return std::make_shared<pool_impl>(capacity);
}
