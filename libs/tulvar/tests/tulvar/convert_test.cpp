/*
 * Table-driven test of tulvar::try_parse for strings, bool, each integer width and both floating
 * types. Each case becomes a closure that parses the text twice, into outputs preset to two
 * different starting values. A success must store the expected value each time, and a failure must
 * leave each start untouched. type_name supplies the label that SCOPED_TRACE shows for a failing
 * case.
 */
#include "tulvar/convert.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Two distinct starting values for the output, so a test sees both that a
// success stores the value and that a failure leaves the output untouched.
template <typename T> std::pair<T, T> sentinels()
{
    // The second start matters when the expected value equals the first. For example, "7.9" read
    // as int gives 7, and only a start of 9 shows that the value was stored.
    return {T(7), T(9)};
}
// bool has just two values, so both are used. Whatever a success yields then differs from one of
// the starts.
template <> std::pair<bool, bool> sentinels<bool>()
{
    return {true, false};
}
// Neither start appears as an expected text in the table.
template <> std::pair<std::string, std::string> sentinels<std::string>()
{
    return {"old", "older"};
}

// Declared only. A type with no specialisation below fails to link instead of printing a wrong
// label.
template <typename T> const char* type_name();
// #T turns the type into text, so the trace reads e.g. "unsigned char".
#define QM_TYPE_NAME(T)                                                                                      \
    template <> const char* type_name<T>()                                                                   \
    {                                                                                                        \
        return #T;                                                                                           \
    }
QM_TYPE_NAME(std::string)
QM_TYPE_NAME(bool)
QM_TYPE_NAME(signed char)
QM_TYPE_NAME(unsigned char)
QM_TYPE_NAME(short)
QM_TYPE_NAME(unsigned short)
QM_TYPE_NAME(int)
QM_TYPE_NAME(unsigned int)
QM_TYPE_NAME(long)
QM_TYPE_NAME(unsigned long)
QM_TYPE_NAME(float)
QM_TYPE_NAME(double)
#undef QM_TYPE_NAME

using ParseCase = std::function<void()>;

// The text and values are captured by copy, so the table can be built first and each closure run
// later.
template <typename T> ParseCase check(std::string text, bool converts, T expected)
{
    return [text, converts, expected] {
        SCOPED_TRACE("'" + text + "' as " + type_name<T>());
        const auto initial = sentinels<T>();
        // Each start is checked in its own copy of value.
        for (const T& start : {initial.first, initial.second}) {
            T value = start;
            EXPECT_EQ(converts, tulvar::try_parse<T>(text, &value));
            EXPECT_EQ(converts ? expected : start, value);
        }
    };
}

template <typename T> ParseCase converts(std::string text, T expected)
{
    return check<T>(std::move(text), true, expected);
}

// T() only fills the expected slot, which the check ignores when converts is false.
template <typename T> ParseCase fails(std::string text)
{
    return check<T>(std::move(text), false, T());
}

TEST(TryParse, EveryTargetType)
{
    // Worked low-bit cases: 128 keeps 0x80, which is -128 as signed char; 300 - 256 = 44; -1
    // becomes 255; 70000 - 65536 = 4464; 65537 - 65536 = 1. "99999999999" fails because it is
    // already out of int range before any bits are kept.
    const std::vector<ParseCase> cases = {
        // Strings are copied as they are.
        converts<std::string>("", ""),
        converts<std::string>(" a b ", " a b "),

        // bool: the word list in any letter case, then any number.
        converts<bool>("TRUE", true),
        converts<bool>("true", true),
        converts<bool>("t", true),
        converts<bool>("Yes", true),
        converts<bool>("y", true),
        converts<bool>("1", true),
        converts<bool>("On", true),
        converts<bool>("FALSE", false),
        converts<bool>("False", false),
        converts<bool>("f", false),
        converts<bool>("nO", false),
        converts<bool>("N", false),
        converts<bool>("0", false),
        converts<bool>("oFF", false),
        converts<bool>("2", true),
        converts<bool>("-3", true),
        converts<bool>("1.9", true),
        converts<bool>("00", false),
        converts<bool>("0.9", false),
        converts<bool>(" 1", true),
        fails<bool>("true "),
        fails<bool>(" on"),
        fails<bool>("maybe"),
        fails<bool>(""),
        fails<bool>("  "),

        // 8- and 16-bit types are read as int and keep the low bits.
        converts<signed char>("65", 65),
        converts<signed char>("128", -128),
        converts<unsigned char>("300", 44),
        converts<unsigned char>("-1", 255),
        fails<unsigned char>("A"),
        fails<unsigned char>("99999999999"),
        converts<short>("70000", 4464),
        converts<short>("-2", -2),
        converts<unsigned short>("65537", 1),
        fails<unsigned short>(""),

        // int: leading blanks skipped, trailing text ignored, range checked.
        converts<int>("42", 42),
        converts<int>("  -42", -42),
        converts<int>("+5", 5),
        converts<int>("12abc", 12),
        converts<int>("3 4", 3),
        converts<int>("7.9", 7),
        converts<int>("0x1F", 0),
        converts<int>("2147483647", 2147483647),
        fails<int>("2147483648"),
        fails<int>("-2147483649"),
        fails<int>(""),
        fails<int>(" \t"),
        fails<int>("abc"),
        fails<int>("-"),

        converts<unsigned int>("4294967295", 4294967295u),
        converts<unsigned int>("-1", 4294967295u),
        fails<unsigned int>("4294967296"),
        converts<long>("2147483648", 2147483648L),
        converts<long>("-9223372036854775807", -9223372036854775807L),
        fails<long>("9223372036854775808"),
        converts<unsigned long>("-1", 18446744073709551615UL),
        fails<unsigned long>("18446744073709551616"),

        converts<float>("1.5", 1.5f),
        fails<float>("1e39"),
        converts<double>("1e3", 1000.0),
        converts<double>(" -0.25", -0.25),
        converts<double>("1,5", 1.0),
        fails<double>("1e999"),
        fails<double>("inf"),
        fails<double>("nan"),
        fails<double>("."),
    };
    for (const auto& c : cases) {
        c();
    }
}

} // namespace
