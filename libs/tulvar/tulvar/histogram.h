// A histogram keeps the most recent samples of a non-negative quantity in a
// fixed ring with a running average, and draws them as a text chart over
// roughly logarithmic ranges between a declared minimum and maximum.
//
// Several threads may record at once and read while others record: every
// member and every slot of the ring is one atomic value, so a reader sees
// each slot either before or after its update, never torn.
#pragma once

#include "tulvar/counter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace tulvar {

class Histogram : public Counter
{
public:
    // Negative samples are ignored.
    virtual void record(long sample) = 0;
    // Mean of the samples in the ring; 0 when it is empty.
    virtual double average() const = 0;
    // The exact mean while the ring fills, then each sample moves it by
    // 1/capacity of its distance.
    virtual double moving_average() const = 0;
    virtual long declared_min() const = 0;
    virtual long declared_max() const = 0;
    // Samples recorded since creation or the last clear (wraps at 2^32).
    virtual unsigned int total() const = 0;
    // Samples in the ring.
    virtual unsigned int size() const = 0;
    virtual unsigned int capacity() const = 0;
    // A header line and one bar per range, each line ending with "\n".
    virtual std::string to_graph() const = 0;
};

class HistogramImpl : public Histogram
{
public:
    HistogramImpl(const std::string& name, long declared_min, long declared_max, unsigned int capacity);

    // "12.5 (40 samples)": the average and the total.
    std::string to_string() override;
    std::int64_t etag() override { return to_int(); }
    std::string name() const override { return name_; }
    void clear() override;
    std::int64_t to_int() const override { return static_cast<std::int64_t>(average()); }

    void record(long sample) override;
    double average() const override;
    double moving_average() const override { return moving_average_.load(); }
    long declared_min() const override { return declared_min_; }
    long declared_max() const override { return declared_max_; }
    unsigned int total() const override { return total_.load(); }
    unsigned int size() const override { return size_.load(); }
    unsigned int capacity() const override { return capacity_; }
    std::string to_graph() const override;

private:
    std::atomic<std::uint32_t> size_{0};
    std::atomic<std::uint32_t> next_{0};
    std::atomic<std::uint32_t> total_{0};
    std::atomic<double> moving_average_{0.0};
    const std::string name_;
    const std::int64_t declared_min_;
    const std::int64_t declared_max_;
    const std::uint32_t capacity_;
    const std::unique_ptr<std::atomic<std::int64_t>[]> samples_;
};

// A new, empty histogram; a capacity of 0 gives one slot.
std::shared_ptr<Histogram> make_histogram(const std::string& name, long declared_min, long declared_max,
                                          unsigned int capacity);

} // namespace tulvar
