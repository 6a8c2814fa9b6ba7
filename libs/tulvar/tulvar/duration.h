#pragma once

#include <absl/strings/string_view.h>

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace tulvar {

// Lengths of the time units in nanoseconds. A month is one twelfth of the
// 365-day year rounded to single precision, as the ISO 8601 text uses it.
constexpr std::int64_t NanosecondsPerMicrosecond = 1000;
constexpr std::int64_t NanosecondsPerMillisecond = 1000000;
constexpr std::int64_t NanosecondsPerSecond = 1000000000;
constexpr std::int64_t NanosecondsPerMinute = 60000000000;
constexpr std::int64_t NanosecondsPerHour = 3600000000000;
constexpr std::int64_t NanosecondsPerDay = 86400000000000;
constexpr std::int64_t NanosecondsPerWeek = 604800000000000;
constexpr std::int64_t NanosecondsPerMonth = 2628000025673728;
constexpr std::int64_t NanosecondsPerYear = 31536000000000000;

enum class TimeConcept : std::int32_t
{
    Finite = 0,
    PositiveInfinity = 1,
    NegativeInfinity = 2,
    NotInitialized = 3,
};

// A signed span of nanoseconds, or one of the states that mark it as
// infinite or not given. Arithmetic works on the count and keeps the state
// of the left operand; comparisons order the infinities around every other
// value.
class Duration
{
public:
    Duration() = default;
    explicit Duration(TimeConcept state) : state_(state) {}
    explicit Duration(std::chrono::hours value);
    explicit Duration(std::chrono::minutes value);
    explicit Duration(std::chrono::seconds value);
    explicit Duration(std::chrono::milliseconds value);
    explicit Duration(std::chrono::microseconds value);
    explicit Duration(std::chrono::nanoseconds value);
    // The first non-zero component of hours, minutes and seconds gives the
    // sign; the later ones lengthen the span away from zero and must not be
    // negative. Throws std::runtime_error when the signs do not fit.
    Duration(int hours, int minutes, std::int64_t seconds, std::int64_t nanoseconds);
    Duration(const Duration&) = default;
    Duration& operator=(const Duration&) = default;
    virtual ~Duration() = default;

    static Duration from(std::chrono::nanoseconds value);
    // Seconds times 10^9, truncated toward zero.
    static Duration from(double seconds);
    // The span of ISO 8601 duration text, or a copy of the fallback when the
    // text does not read.
    static Duration from(absl::string_view text, const Duration& fallback);
    static Duration from(int hours, int minutes, std::int64_t seconds, std::int64_t nanoseconds);

    // Parts of the count; the state is not consulted.
    std::int64_t hours() const;
    std::int64_t minutes() const;
    std::int64_t seconds() const;
    std::int64_t nanoseconds() const;
    std::int64_t to_hours() const;
    std::int64_t to_minutes() const;
    std::int64_t to_seconds() const;
    std::int64_t to_milliseconds() const;
    std::int64_t to_microseconds() const;
    std::int64_t to_nanoseconds() const { return count_; }

    bool is_negative() const { return count_ < 0; }
    bool is_concept() const { return state_ != TimeConcept::Finite; }
    bool is_finite() const { return state_ == TimeConcept::Finite; }
    bool is_infinite() const;
    bool is_positive_infinity() const { return state_ == TimeConcept::PositiveInfinity; }
    bool is_negative_infinity() const { return state_ == TimeConcept::NegativeInfinity; }
    bool is_not_initialized() const { return state_ == TimeConcept::NotInitialized; }
    bool is_whole_number() const;

    Duration& operator+=(const Duration& other);
    Duration& operator-=(const Duration& other);
    Duration& operator*=(std::int64_t factor);
    Duration& operator/=(std::int64_t divisor);
    Duration& operator%=(const Duration& other);

    // "infinity", "negative infinity", or the ISO 8601 text of the count with
    // that many decimals for a fractional last component (0 means 3).
    std::string to_string(unsigned char precision = 0) const;

private:
    TimeConcept state_ = TimeConcept::NotInitialized;
    std::int64_t count_ = 0;
};

bool operator==(const Duration& a, const Duration& b);
bool operator!=(const Duration& a, const Duration& b);
bool operator<(const Duration& a, const Duration& b);
bool operator<=(const Duration& a, const Duration& b);
bool operator>(const Duration& a, const Duration& b);
bool operator>=(const Duration& a, const Duration& b);

Duration operator+(const Duration& a, const Duration& b);
Duration operator-(const Duration& a, const Duration& b);
Duration operator*(const Duration& a, std::int64_t factor);
Duration operator/(const Duration& a, std::int64_t divisor);
Duration operator%(const Duration& a, const Duration& b);
// Quotient of the two counts, truncated toward zero.
std::int64_t operator/(const Duration& a, const Duration& b);
Duration operator-(const Duration& a);

std::ostream& operator<<(std::ostream& out, const Duration& value);

Duration Days(int count);
Duration Hours(int count);
Duration Minutes(int count);
Duration Seconds(std::int64_t count);
Duration Milliseconds(std::int64_t count);
Duration Microseconds(std::int64_t count);
Duration Nanoseconds(std::int64_t count);

// Finite spans keep their magnitude; every other state becomes positive
// infinity.
Duration duration_abs(const Duration& value);
// Low when the value lies below it, else high when the value lies above it,
// else the value; a value that is not initialised counts as zero.
Duration duration_clamp(const Duration& value, const Duration& low, const Duration& high);

} // namespace tulvar
