/*
 * Records non-negative samples into a fixed ring of atomic slots and draws them as a text chart.
 * record claims slots through next_ until the ring is full, then restarts at slot 0, while size_
 * grows up to the capacity and the moving average is weighted by it. average sums the occupied
 * slots, and to_graph sorts those same slots into rows whose upper limits come from limits, then
 * folds runs of empty rows. clear zeroes every slot and counter, so the ring fills from slot 0
 * again.
 */
#include "tulvar/histogram.h"

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <vector>

namespace tulvar {
namespace {

// Rows before empty runs are folded; limits always returns this many.
constexpr int kRows = 50;
// Dashes drawn for a row that holds every sample.
constexpr int kBarWidth = 72;

// The label is the row's exclusive upper limit; the row counts samples from the previous label up
// to it.
struct Row
{
    std::int64_t label;
    long count; // -1 marks an elided row
};

// Row limits rising geometrically from the minimum to the maximum, by at
// least 1 per step.
std::vector<std::int64_t> limits(std::int64_t minimum, std::int64_t maximum)
{
    std::vector<std::int64_t> result(kRows);
    result[0] = 0;
    result[1] = minimum;
    for (int j = 2; j < kRows; ++j) {
        const std::int64_t previous = result[j - 1];
        std::int64_t next = previous + 1;
        // Each step covers an equal share of the remaining log distance to the maximum, so at j =
        // 49 the divisor is 1 and the limit becomes the maximum itself (100 then 1000, for
        // example). When the previous value or the maximum is not positive, or rounding would not
        // rise, the step is just +1.
        if (previous > 0 && maximum > 0) {
            const double log_previous = std::log(static_cast<double>(previous));
            const double c = std::exp(log_previous + (std::log(static_cast<double>(maximum)) - log_previous) /
                                                         static_cast<double>(kRows - j));
            const double rounded = std::trunc(c + 0.5);
            // The rounded value must fit in int64 and exceed the previous limit, so the limits
            // from row 1 onward keep rising.
            if (std::isfinite(rounded) &&
                rounded >= static_cast<double>(std::numeric_limits<std::int64_t>::min()) &&
                rounded < static_cast<double>(std::numeric_limits<std::int64_t>::max()) &&
                static_cast<std::int64_t>(rounded) > previous) {
                next = static_cast<std::int64_t>(rounded);
            }
        }
        result[j] = next;
    }
    return result;
}

} // namespace

HistogramImpl::HistogramImpl(const std::string& name, long declared_min, long declared_max,
                             unsigned int capacity)
    : name_(name), declared_min_(declared_min), declared_max_(declared_max),
      capacity_(capacity == 0 ? 1 : capacity), samples_(new std::atomic<std::int64_t>[capacity_])
{
    for (std::uint32_t i = 0; i < capacity_; ++i) {
        samples_[i].store(0, std::memory_order_relaxed);
    }
}

void HistogramImpl::record(long sample)
{
    if (sample < 0) {
        return;
    }
    // A slot index at or beyond the capacity, whether loaded or returned by fetch_add, means the
    // ring is full. The sample then goes to slot 0 and next_ is set to 1, so later samples walk
    // the ring again from slot 1.
    bool wrapped = next_.load() >= capacity_;
    if (!wrapped) {
        const std::uint32_t slot = next_.fetch_add(1);
        wrapped = slot >= capacity_;
        if (!wrapped) {
            samples_[slot].store(sample);
            std::uint32_t size = size_.load();
            // Raises size_ by one without passing the capacity, retrying when another thread
            // changed it first.
            while (size < capacity_ && !size_.compare_exchange_weak(size, size + 1)) {
            }
        }
    }
    if (wrapped) {
        samples_[0].store(sample);
        next_.store(1);
        size_.store(capacity_);
    }
    // The weight is 1/size, which gives the exact mean while filling. Once full, capacity 4,
    // average 10 and sample 30 give (3*10+30)/4 = 15.
    const double size = static_cast<double>(size_.load());
    moving_average_.store(((size - 1) * moving_average_.load() + static_cast<double>(sample)) / size);
    ++total_;
}

double HistogramImpl::average() const
{
    const std::uint32_t size = size_.load();
    if (size == 0) {
        return 0.0;
    }
    double sum = 0.0;
    for (std::uint32_t i = 0; i < size; ++i) {
        sum += static_cast<double>(samples_[i].load());
    }
    return sum / size;
}

void HistogramImpl::clear()
{
    for (std::uint32_t i = 0; i < capacity_; ++i) {
        samples_[i].store(0);
    }
    size_.store(0);
    next_.store(0);
    total_.store(0);
    moving_average_.store(0.0);
}

std::string HistogramImpl::to_string()
{
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << average() << " (" << total() << " samples)";
    return text.str();
}

std::string HistogramImpl::to_graph() const
{
    const std::uint32_t size = size_.load();
    const std::uint32_t total = total_.load();
    std::ostringstream chart;
    chart << "Histogram: " << name_ << ", " << size << " " << (size == 1 ? "sample" : "samples");
    if (total > size) {
        chart << " (of " << total << " recorded)";
    }
    chart << ", average = " << std::fixed << std::setprecision(2) << average() << "\n";

    const std::vector<std::int64_t> limit = limits(declared_min_, declared_max_);
    std::vector<Row> rows;
    for (const std::int64_t label : limit) {
        rows.push_back(Row{label, 0});
    }
    // Each sample lands in the first row whose limit exceeds it; a sample at or above the last
    // limit is counted in no row.
    for (std::uint32_t i = 0; i < size; ++i) {
        const std::int64_t sample = samples_[i].load();
        if (sample < limit[0]) {
            ++rows[0].count;
            continue;
        }
        for (int k = 1; k < kRows; ++k) {
            if (sample < limit[k]) {
                ++rows[k].count;
                break;
            }
        }
    }
    // Empty first and last rows, then every run of adjacent empty rows, collapse into one "..."
    // line, so counts 0,5,0,0,0,3 become ...,5,...,3. A lone empty row between filled ones stays
    // as a zero-length bar.
    if (rows.front().count < 1) {
        rows.front().count = -1;
    }
    if (rows.back().count < 1) {
        rows.back().count = -1;
    }
    for (std::size_t j = 1; j < rows.size();) {
        if (rows[j].count <= 0 && rows[j - 1].count <= 0) {
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(j));
            rows[j - 1].count = -1;
        } else {
            ++j;
        }
    }

    // Labels are left-aligned and padded to the text width of the last label.
    const auto width = static_cast<int>(std::to_string(rows.back().label).size());
    for (const Row& row : rows) {
        std::ostringstream line;
        line << std::left << std::setw(width) << row.label;
        if (row.count < 0) {
            line << "   ...\n";
        } else {
            const float share = size == 0 ? 0.0f : static_cast<float>(row.count) / static_cast<float>(size);
            // The share is rounded to the nearest dash, so 10 of 40 samples gives 0.25*72 = 18
            // dashes and 25.0%.
            const auto bar_length = static_cast<std::size_t>(static_cast<double>(share * kBarWidth) + 0.5);
            line << "  " << std::setw(kBarWidth + 1) << (std::string(bar_length, '-') + "|") << "  ("
                 << row.count << " = " << std::fixed << std::setprecision(1) << 100.0f * share << "%)\n";
        }
        chart << line.str();
    }
    return chart.str();
}

std::shared_ptr<Histogram> make_histogram(const std::string& name, long declared_min, long declared_max,
                                          unsigned int capacity)
{
    return std::make_shared<HistogramImpl>(name, declared_min, declared_max, capacity);
}

} // namespace tulvar
