/*
 * Implements the atomic 64-bit counter, its factory, and the scaling used when a counter's value
 * is shown as text.
 */
#include "tulvar/counter.h"

#include "tulvar/text.h"

namespace tulvar {

Counter64Impl::Counter64Impl(const std::string& name, const Rational<int>& scale, const std::string& unit)
    : name_(name), unit_(unit), scale_(scale)
{
}

std::string Counter64Impl::to_string()
{
    const long value = get();
    // Example: value 1500 with scale 1/1000 gives 1.5, cast to 1, so the text is "1" followed by
    // the unit; an unscaled counter shows the raw value.
    const long shown =
        scale_.scales() ? static_cast<long>(tulvar_internal::scaled_value(value, scale_)) : value;
    return tulvar::to_string(shown) + unit_;
}

long Counter64Impl::inc()
{
    // The increment and the load are two atomic steps, so the returned value can include another
    // thread's change made between them.
    ++value_;
    return value_.load();
}

long Counter64Impl::dec()
{
    --value_;
    return value_.load();
}

std::shared_ptr<Counter64> make_counter(const std::string& name, const Rational<int>& scale,
                                        const std::string& unit)
{
    return std::make_shared<Counter64Impl>(name, scale, unit);
}

namespace tulvar_internal {

double scaled_value(std::int64_t value, const Rational<int>& scale)
{
    // The product wraps instead of overflowing for values beyond the range.
    const auto product =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(scale.numerator)) *
                                  static_cast<std::uint64_t>(value));
    // Numerator -2 and value 3 multiply as unsigned and convert back to -6; the division is done
    // in double, so a denominator of 1000 keeps the fraction.
    return static_cast<double>(product) / static_cast<double>(scale.denominator);
}

} // namespace tulvar_internal
} // namespace tulvar
