#pragma once
// The light-level averaging pool: the most recent light-sensor readings and
// their mean, which the service reports as the ten-minute light level.

#include <boost/circular_buffer.hpp>

#include <cstddef>
#include <memory>

class pool
{
public:
    virtual ~pool() = default;
    // Adds a reading; the first reading of an empty pool also fills half of
    // it, so the mean does not start from a single value.
    virtual void add(int value) = 0;
    // The mean of the readings held, rounded toward zero; 0 when empty.
    virtual int average() const = 0;
};

// A pool over a ring buffer of fixed capacity: once full, each new reading
// replaces the oldest.
class pool_impl : public pool
{
public:
    // Throws std::length_error ("circular_buffer") for a capacity above the
    // largest the buffer can hold.
    explicit pool_impl(std::size_t capacity) : values(capacity) {}

    void add(int value) override;
    int average() const override;
    // How many readings are held.
    std::size_t size() const { return values.size(); }

private:
    boost::circular_buffer<int> values;
};

// An empty pool of the given capacity (the service uses 400).
std::shared_ptr<pool> build_pool(std::size_t capacity);
