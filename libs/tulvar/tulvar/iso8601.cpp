#include "tulvar/iso8601.h"

#include "tulvar/duration.h"

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>

namespace tulvar {
namespace {

constexpr unsigned MaxPrecision = 9;

class DurationFormatter
{
public:
    DurationFormatter(std::chrono::nanoseconds count, unsigned precision)
        : count_(count.count()), precision_(precision > MaxPrecision ? MaxPrecision : precision)
    {
        out_.imbue(std::locale::classic());
    }

    bool write(std::string* text)
    {
        if (count_ == std::numeric_limits<std::int64_t>::min())
            return false; // its magnitude does not fit in 64 bits
        const bool negative = count_ < 0;
        std::int64_t rest = negative ? -count_ : count_;
        const bool near_limit = rest > std::numeric_limits<std::int64_t>::max() - NanosecondsPerMinute;
        years_ = static_cast<float>(rest / NanosecondsPerYear);
        rest %= NanosecondsPerYear;
        days_ = static_cast<float>(rest / NanosecondsPerDay);
        rest %= NanosecondsPerDay;
        hours_ = static_cast<float>(rest / NanosecondsPerHour);
        rest %= NanosecondsPerHour;
        minutes_ = static_cast<float>(rest / NanosecondsPerMinute);
        rest %= NanosecondsPerMinute;
        seconds_ = static_cast<float>(rest) / static_cast<float>(NanosecondsPerSecond);

        float* last = &seconds_;
        if (seconds_ > 0)
            last = &seconds_;
        else if (minutes_ > 0)
            last = &minutes_;
        else if (hours_ > 0)
            last = &hours_;
        else if (days_ > 0)
            last = &days_;
        else if (years_ > 0)
            last = &years_;

        std::string written = compose(negative, last);
        // Only the seconds carry a fraction, so the text can exceed the
        // count by less than a second. Within a minute of the 64-bit limit
        // that can carry it past what the reader takes: there the last
        // component is cut toward zero instead, and lowered by its smallest
        // single-precision step while the reader still refuses it.
        std::chrono::nanoseconds back{};
        if (near_limit && !try_parse(written, &back)) {
            toward_zero_ = true;
            for (written = compose(negative, last); !try_parse(written, &back);
                 written = compose(negative, last))
                *last = std::nextafter(*last, 0.0F);
        }
        *text = std::move(written);
        return true;
    }

private:
    std::string compose(bool negative, const float* last)
    {
        out_.str(std::string());
        if (negative)
            out_ << '-';
        out_ << 'P';
        if (write_component(years_, 'Y', last == &years_) && write_component(days_, 'D', last == &days_)) {
            out_ << 'T';
            if (write_component(hours_, 'H', last == &hours_) &&
                write_component(minutes_, 'M', last == &minutes_))
                write_component(seconds_, 'S', true);
        }
        return out_.str();
    }

    // Writes the component when it is the last one (precisely, then stops:
    // returns false) or when it is above zero (rounded).
    bool write_component(float value, char designator, bool is_last)
    {
        if (is_last) {
            write_precise(value);
            out_ << designator;
            return false;
        }
        if (value > 0) {
            write_rounded(value);
            out_ << designator;
        }
        return true;
    }

    void write_rounded(float value)
    {
        out_ << static_cast<std::int64_t>(toward_zero_ ? static_cast<double>(value) : value + 0.5);
    }

    void write_precise(float value)
    {
        if (precision_ == 0) {
            write_rounded(value);
            return;
        }
        std::int64_t scale = 1;
        for (unsigned i = 0; i < precision_; ++i)
            scale *= 10;
        // The test is done in single precision, as the value was computed.
        const auto scaled = static_cast<std::int64_t>(static_cast<float>(scale) * value);
        if (scaled % scale != 0 && toward_zero_) {
            const auto cut = static_cast<std::int64_t>(
                std::floor(static_cast<double>(value) * static_cast<double>(scale)));
            out_ << cut / scale << '.' << std::setw(static_cast<int>(precision_)) << std::setfill('0')
                 << cut % scale;
        } else if (scaled % scale != 0) {
            out_.setf(std::ios::fixed, std::ios::floatfield);
            out_.precision(precision_);
            out_ << static_cast<double>(value);
        } else {
            write_rounded(value);
        }
    }

    std::int64_t count_;
    unsigned precision_;
    bool toward_zero_ = false;
    std::ostringstream out_;
    float years_ = 0;
    float days_ = 0;
    float hours_ = 0;
    float minutes_ = 0;
    float seconds_ = 0;
};

class DurationParser
{
public:
    explicit DurationParser(absl::string_view text) : in_(std::string(text.data(), text.size()))
    {
        in_.imbue(std::locale::classic());
    }

    bool parse(std::chrono::nanoseconds* count)
    {
        char c = 0;
        if (!(in_ >> c))
            return false;
        if (c == '-') {
            negative_ = true;
            if (!(in_ >> c))
                return false;
        }
        if (c != 'P')
            return false;
        if (in_.peek() != 'T' && !parse_date())
            return false;
        if (!parse_time())
            return false;
        return total(count);
    }

private:
    bool at_end() { return in_.peek() == std::char_traits<char>::eof(); }

    // A number that must be followed by something, then its designator.
    bool read_number_and_designator(float* value)
    {
        return (in_ >> *value) && !at_end() && (in_ >> designator_);
    }

    // Reads one number and its designator. With nothing left it succeeds and
    // leaves the designator as it was.
    bool read_component(float* value)
    {
        if (at_end())
            return true;
        if (!(in_ >> *value))
            return false;
        if (at_end() || !(in_ >> designator_)) {
            designator_ = 0;
            return false;
        }
        return true;
    }

    // After a year or a month: unless the time part begins at once, reads
    // the next component and stores it when it is days. Another designator
    // is left for the caller.
    bool next_date_component(float* value)
    {
        if (in_.peek() == 'T')
            return true;
        const bool ok = read_component(value);
        if (designator_ == 'D') {
            days_ = *value;
            return true;
        }
        return ok;
    }

    bool parse_date()
    {
        float value = 0;
        if (!read_number_and_designator(&value))
            return false;
        if (designator_ == 'D') {
            days_ = value;
            return true;
        }
        if (designator_ == 'Y') {
            years_ = value;
            if (!next_date_component(&value))
                return false;
            if (designator_ != 'M')
                return true; // a stray designator before the time part is skipped
        } else if (designator_ != 'M') {
            return false;
        }
        months_ = value;
        return next_date_component(&value);
    }

    bool parse_time()
    {
        if (at_end())
            return true;
        char c = 0;
        float value = 0;
        if (!(in_ >> c) || c != 'T' || !read_number_and_designator(&value))
            return false;
        bool ok = false;
        if (designator_ == 'H') {
            hours_ = value;
            ok = read_component(&value);
        }
        if (designator_ == 'M') {
            minutes_ = value;
            ok = read_component(&value);
        }
        if (designator_ == 'S') {
            seconds_ = value;
            ok = true;
        }
        return ok && at_end();
    }

    // Each product is truncated on its own before the sum; a count beyond
    // 64 bits is refused.
    bool total(std::chrono::nanoseconds* count) const
    {
        const std::pair<std::int64_t, float> parts[] = {
            {NanosecondsPerYear, years_}, {NanosecondsPerMonth, months_},   {NanosecondsPerDay, days_},
            {NanosecondsPerHour, hours_}, {NanosecondsPerMinute, minutes_}, {NanosecondsPerSecond, seconds_},
        };
        // 2^63 is exactly representable; every double below it fits.
        constexpr double limit = 9223372036854775808.0;
        std::int64_t sum = 0;
        for (const auto& part : parts) {
            const double product = static_cast<double>(part.first) * static_cast<double>(part.second);
            if (!(product < limit && product > -limit))
                return false;
            if (__builtin_add_overflow(sum, static_cast<std::int64_t>(product), &sum))
                return false;
        }
        if (negative_) {
            if (sum == std::numeric_limits<std::int64_t>::min())
                return false;
            sum = -sum;
        }
        *count = std::chrono::nanoseconds(sum);
        return true;
    }

    std::istringstream in_;
    bool negative_ = false;
    char designator_ = 0;
    float years_ = 0;
    float months_ = 0;
    float days_ = 0;
    float hours_ = 0;
    float minutes_ = 0;
    float seconds_ = 0;
};

} // namespace

std::string to_string(std::chrono::nanoseconds count)
{
    return to_string(count, static_cast<unsigned char>(3));
}

std::string to_string(std::chrono::nanoseconds count, unsigned char precision)
{
    std::string text;
    to_string(count, precision, &text);
    return text;
}

bool to_string(std::chrono::nanoseconds count, std::string* text)
{
    return to_string(count, 3, text);
}

bool to_string(std::chrono::nanoseconds count, unsigned char precision, std::string* text)
{
    return DurationFormatter(count, precision).write(text);
}

bool try_parse(absl::string_view text, std::chrono::nanoseconds* count)
{
    return DurationParser(text).parse(count);
}

std::chrono::nanoseconds parse_iso8601(absl::string_view text)
{
    std::chrono::nanoseconds count{0};
    try_parse(text, &count);
    return count;
}

} // namespace tulvar
