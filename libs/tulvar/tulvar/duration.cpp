/*
 * Implements Duration as a nanosecond count plus a state. The unit constructors and the free unit
 * functions convert to nanoseconds with wrapping multiplication, and the component constructor
 * builds the count from hours down, lengthening it away from zero. Compound arithmetic changes
 * only the left count and never reads the other operand's state, while equality and ordering
 * consult the states first. Text is read and written through the ISO 8601 helpers.
 */
#include "tulvar/duration.h"

#include "tulvar/iso8601.h"

#include <ostream>
#include <stdexcept>

namespace tulvar {
namespace {

// Counts beyond the 64-bit range have no meaning; wrapping arithmetic keeps
// them from being undefined behaviour.
std::int64_t wrap_add(std::int64_t a, std::int64_t b)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

std::int64_t wrap_sub(std::int64_t a, std::int64_t b)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

std::int64_t wrap_mul(std::int64_t a, std::int64_t b)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

Duration finite(std::int64_t count)
{
    // The nanoseconds constructor sets the Finite state, so every value built here is finite.
    return Duration(std::chrono::nanoseconds(count));
}

// Adds a later component away from zero: subtracts it when the running count
// is already negative.
std::int64_t lengthen(std::int64_t count, std::int64_t part)
{
    return count < 0 ? wrap_sub(count, part) : wrap_add(count, part);
}

} // namespace

// The multiplication wraps, so more than about 2.56 million hours gives a wrapped count instead of
// undefined behaviour.
Duration::Duration(std::chrono::hours value)
    : state_(TimeConcept::Finite), count_(wrap_mul(value.count(), NanosecondsPerHour))
{
}

Duration::Duration(std::chrono::minutes value)
    : state_(TimeConcept::Finite), count_(wrap_mul(value.count(), NanosecondsPerMinute))
{
}

Duration::Duration(std::chrono::seconds value)
    : state_(TimeConcept::Finite), count_(wrap_mul(value.count(), NanosecondsPerSecond))
{
}

Duration::Duration(std::chrono::milliseconds value)
    : state_(TimeConcept::Finite), count_(wrap_mul(value.count(), NanosecondsPerMillisecond))
{
}

Duration::Duration(std::chrono::microseconds value)
    : state_(TimeConcept::Finite), count_(wrap_mul(value.count(), NanosecondsPerMicrosecond))
{
}

Duration::Duration(std::chrono::nanoseconds value) : state_(TimeConcept::Finite), count_(value.count()) {}

Duration::Duration(int hours, int minutes, std::int64_t seconds, std::int64_t nanoseconds)
    : state_(TimeConcept::Finite)
{
    // Every component after the first non-zero one must be non-negative; when hours, minutes and
    // seconds are all zero, nanoseconds alone may carry the sign.
    const bool consistent = hours != 0     ? (minutes >= 0 && seconds >= 0 && nanoseconds >= 0)
                            : minutes != 0 ? (seconds >= 0 && nanoseconds >= 0)
                            : seconds != 0 ? nanoseconds >= 0
                                           : true;
    if (!consistent)
        throw std::runtime_error("invalid parameter, signs are not consistent");
    // Example: (0, -1, 30, 0) gives -60e9 after the minutes; the count is then negative, so 30 s
    // is subtracted, giving -90e9, that is -90 seconds.
    count_ = wrap_mul(hours, NanosecondsPerHour);
    count_ = lengthen(count_, wrap_mul(minutes, NanosecondsPerMinute));
    count_ = lengthen(count_, wrap_mul(seconds, NanosecondsPerSecond));
    count_ = lengthen(count_, nanoseconds);
}

Duration Duration::from(std::chrono::nanoseconds value)
{
    return Duration(value);
}

Duration Duration::from(double seconds)
{
    // The cast truncates toward zero: 1.5 gives 1500000000 and 1e-10 gives 0.
    return finite(static_cast<std::int64_t>(seconds * static_cast<double>(NanosecondsPerSecond)));
}

Duration Duration::from(absl::string_view text, const Duration& fallback)
{
    std::chrono::nanoseconds count{};
    // A text that reads goes through the chrono constructor and so is finite.
    if (try_parse(text, &count))
        return Duration(count);
    return fallback;
}

Duration Duration::from(int hours, int minutes, std::int64_t seconds, std::int64_t nanoseconds)
{
    return Duration(hours, minutes, seconds, nanoseconds);
}

std::int64_t Duration::hours() const
{
    // Whole hours with no remainder, so this equals to_hours(); minutes and seconds keep only the
    // remainder within 60.
    return count_ / NanosecondsPerHour;
}

std::int64_t Duration::minutes() const
{
    // Remainders take the sign of the count: -90 s gives minutes() -1 and seconds() -30.
    return (count_ / NanosecondsPerMinute) % 60;
}

std::int64_t Duration::seconds() const
{
    return (count_ / NanosecondsPerSecond) % 60;
}

std::int64_t Duration::nanoseconds() const
{
    // The part below one second, with the sign of the count.
    return count_ % NanosecondsPerSecond;
}

std::int64_t Duration::to_hours() const
{
    return count_ / NanosecondsPerHour;
}

std::int64_t Duration::to_minutes() const
{
    return count_ / NanosecondsPerMinute;
}

std::int64_t Duration::to_seconds() const
{
    return count_ / NanosecondsPerSecond;
}

std::int64_t Duration::to_milliseconds() const
{
    return count_ / NanosecondsPerMillisecond;
}

std::int64_t Duration::to_microseconds() const
{
    return count_ / NanosecondsPerMicrosecond;
}

bool Duration::is_infinite() const
{
    return state_ == TimeConcept::PositiveInfinity || state_ == TimeConcept::NegativeInfinity;
}

bool Duration::is_whole_number() const
{
    // Example: a count of 2e9 is whole and 2.5e9 is not; an infinite or uninitialised value is
    // never whole.
    return is_finite() && count_ % NanosecondsPerSecond == 0;
}

Duration& Duration::operator+=(const Duration& other)
{
    // An infinity made from its state holds count 0, so adding it leaves this count unchanged.
    count_ = wrap_add(count_, other.count_);
    return *this;
}

Duration& Duration::operator-=(const Duration& other)
{
    count_ = wrap_sub(count_, other.count_);
    return *this;
}

Duration& Duration::operator*=(std::int64_t factor)
{
    count_ = wrap_mul(count_, factor);
    return *this;
}

Duration& Duration::operator/=(std::int64_t divisor)
{
    count_ /= divisor;
    return *this;
}

Duration& Duration::operator%=(const Duration& other)
{
    count_ %= other.count_;
    return *this;
}

std::string Duration::to_string(unsigned char precision) const
{
    // Only the two infinities get words; an uninitialised value prints its count as a finite one
    // does.
    if (state_ == TimeConcept::PositiveInfinity)
        return "infinity";
    if (state_ == TimeConcept::NegativeInfinity)
        return "negative infinity";
    const unsigned char digits = precision == 0 ? 3 : precision;
    return tulvar::to_string(std::chrono::nanoseconds(count_), digits);
}

bool operator==(const Duration& a, const Duration& b)
{
    // A finite value never equals a non-finite one. Two non-finite values are equal when their
    // infinity flags match, so two uninitialised values are equal and neither equals an infinity.
    if (a.is_finite() != b.is_finite())
        return false;
    if (a.is_finite())
        return a.to_nanoseconds() == b.to_nanoseconds();
    return a.is_positive_infinity() == b.is_positive_infinity() &&
           a.is_negative_infinity() == b.is_negative_infinity();
}

bool operator!=(const Duration& a, const Duration& b)
{
    return !(a == b);
}

bool operator<(const Duration& a, const Duration& b)
{
    // Negative infinity lies below everything but itself, and positive infinity lies above
    // everything; any other pair, uninitialised values included, compares by count.
    if (a.is_negative_infinity())
        return !b.is_negative_infinity();
    if (a.is_positive_infinity() || b.is_negative_infinity())
        return false;
    if (b.is_positive_infinity())
        return true;
    return a.to_nanoseconds() < b.to_nanoseconds();
}

bool operator<=(const Duration& a, const Duration& b)
{
    return a < b || a == b;
}

bool operator>(const Duration& a, const Duration& b)
{
    return b < a;
}

bool operator>=(const Duration& a, const Duration& b)
{
    return b < a || a == b;
}

Duration operator+(const Duration& a, const Duration& b)
{
    Duration result(a);
    return result += b;
}

Duration operator-(const Duration& a, const Duration& b)
{
    Duration result(a);
    return result -= b;
}

Duration operator*(const Duration& a, std::int64_t factor)
{
    Duration result(a);
    return result *= factor;
}

Duration operator/(const Duration& a, std::int64_t divisor)
{
    Duration result(a);
    return result /= divisor;
}

Duration operator%(const Duration& a, const Duration& b)
{
    Duration result(a);
    return result %= b;
}

std::int64_t operator/(const Duration& a, const Duration& b)
{
    // Example: 90 s divided by 60 s gives 1.
    return a.to_nanoseconds() / b.to_nanoseconds();
}

Duration operator-(const Duration& a)
{
    // Multiplying keeps the state, so negating an infinity leaves it the same infinity.
    return a * -1;
}

std::ostream& operator<<(std::ostream& out, const Duration& value)
{
    return out << value.to_string(0);
}

Duration Days(int count)
{
    // The int count widens to 64 bits before multiplying, so Days(100000) gives 8.64e18 ns rather
    // than an int overflow.
    return finite(wrap_mul(count, NanosecondsPerDay));
}

Duration Hours(int count)
{
    return finite(wrap_mul(count, NanosecondsPerHour));
}

Duration Minutes(int count)
{
    return finite(wrap_mul(count, NanosecondsPerMinute));
}

Duration Seconds(std::int64_t count)
{
    return finite(wrap_mul(count, NanosecondsPerSecond));
}

Duration Milliseconds(std::int64_t count)
{
    return finite(wrap_mul(count, NanosecondsPerMillisecond));
}

Duration Microseconds(std::int64_t count)
{
    return finite(wrap_mul(count, NanosecondsPerMicrosecond));
}

Duration Nanoseconds(std::int64_t count)
{
    return finite(count);
}

Duration duration_abs(const Duration& value)
{
    if (!value.is_finite())
        return Duration(TimeConcept::PositiveInfinity);
    // Negation keeps the Finite state and flips only the count.
    return value.is_negative() ? -value : value;
}

Duration duration_clamp(const Duration& value, const Duration& low, const Duration& high)
{
    const Duration& v = value.is_not_initialized() ? Duration(std::chrono::nanoseconds(0)) : value;
    // Low is tested first, so when low lies above high the result is low.
    if (v < low)
        return low;
    if (high < v)
        return high;
    return v;
}

} // namespace tulvar
