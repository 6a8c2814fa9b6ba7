// Named metric values: counters that their owner counts up and down, and
// variables that hold a number or a text or read it from a function. All
// share the interface Counter, so a provider keeps them in one table and a
// reader prints any of them, reads it as an integer and notices a change
// through its etag.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace tulvar {

// A display scale: a value v is shown as v * numerator / denominator when
// both are non-zero; the default 0/1 means unscaled.
template <typename T> struct Rational
{
    T numerator = 0;
    T denominator = 1;

    bool scales() const { return numerator != 0 && denominator != 0; }
};

class Counter
{
public:
    virtual ~Counter() = default;
    // The value as text, scaled and followed by its unit.
    virtual std::string to_string() = 0;
    // Change mark: the number itself, or a hash of a text.
    virtual std::int64_t etag() = 0;
    virtual std::string name() const = 0;
    virtual void clear() = 0;
    virtual std::int64_t to_int() const = 0;
};

template <typename T> class CounterT : public Counter
{
public:
    virtual T get() const = 0;
    virtual void set(const T& value) = 0;
};

class Counter64 : public CounterT<long>
{
public:
    // Add or subtract 1 atomically and return the value read afterwards.
    virtual long inc() = 0;
    virtual long dec() = 0;
};

// The 64-bit counter, safe to use from any thread: every read and change is
// one atomic operation.
class Counter64Impl : public Counter64
{
public:
    Counter64Impl(const std::string& name, const Rational<int>& scale, const std::string& unit);

    // The scaled value without its fraction, then the unit.
    std::string to_string() override;
    std::int64_t etag() override { return to_int(); }
    std::string name() const override { return name_; }
    void clear() override { set(0); }
    std::int64_t to_int() const override { return get(); }
    long get() const override { return value_.load(); }
    void set(const long& value) override { value_.store(value); }
    long inc() override;
    long dec() override;

private:
    std::atomic<long> value_{0};
    const std::string name_;
    const std::string unit_;
    const Rational<int> scale_;
};

// A new counter at 0.
std::shared_ptr<Counter64> make_counter(const std::string& name, const Rational<int>& scale,
                                        const std::string& unit);

namespace tulvar_internal {
// value * numerator / denominator (product in 64-bit, wrapping), for a
// scale that scales.
double scaled_value(std::int64_t value, const Rational<int>& scale);
} // namespace tulvar_internal

} // namespace tulvar
