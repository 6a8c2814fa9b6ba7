#include "status/value_codecs.h"

#include <cstdarg>
#include <cstdio>
#include <sstream>

namespace VpSts {

uint64_t read_hex(const char* text)
{
    if (text == nullptr)
        return 0;
    if (text[0] == '0' && text[1] == 'x')
        return std::strtoul(text + 2, nullptr, 16);
    if (text[0] == '#')
        return std::strtoul(text + 1, nullptr, 16);
    return 0;
}

bool read_loose_bool(const char* text)
{
    return text != nullptr && (std::strncmp(text, "true", 4) == 0 || text[0] == '1');
}

bool read_exact_true(const char* text)
{
    return text != nullptr && std::strcmp(text, "true") == 0;
}

bool read_true_or_one(const char* text)
{
    return text != nullptr && (std::strcmp(text, "true") == 0 || std::strcmp(text, "1") == 0);
}

std::string print_uint(const uint32_t& value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

void ValueText::assign(std::string text)
{
    long_text_ = std::move(text);
    text_ = long_text_.c_str();
}

void ValueText::format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(buffer_, sizeof buffer_, format, args);
    va_end(args);
    if (length < 0) {
        text_ = "";
    } else if (static_cast<std::size_t>(length) < sizeof buffer_) {
        text_ = buffer_;
    } else {
        long_text_.assign(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(&long_text_[0], long_text_.size(), format, again);
        long_text_.resize(static_cast<std::size_t>(length));
        text_ = long_text_.c_str();
    }
    va_end(again);
}

bool PrintedUint::Format(const uint32_t& value, ValueText& text) const
{
    text.assign(print_uint(value));
    return true;
}

bool Real::Format(double value, ValueText& text) const
{
    switch (digits) {
    case One:
        text.format("%.1f", value);
        break;
    case Two:
        text.format("%.2f", value);
        break;
    case Three:
        text.format("%.3f", value);
        break;
    case Six:
        text.format("%f", value);
        break;
    }
    if (zero_for_inf_nan && (std::strcmp(text.c_str(), "inf") == 0 || std::strcmp(text.c_str(), "nan") == 0))
        text.set("0.000");
    return true;
}

bool Hex::FormatWide(uint64_t value, ValueText& text) const
{
    switch (form) {
    case Flags32:
        text.format("0x%08x", static_cast<unsigned>(value));
        break;
    case CanAddress:
        text.format("0x%010lX", static_cast<unsigned long>(value));
        break;
    case HardwareId:
        text.format("0x26%x", static_cast<unsigned>(value));
        break;
    }
    return true;
}

bool TwoStates::Read(const char* text, int& code) const
{
    if (text == nullptr)
        return false;
    if (std::strcmp(text, marked_name) == 0)
        code = marked_code;
    else if (std::strcmp(text, other_name) == 0)
        code = other_code;
    else if (any_text_is_other)
        code = other_code;
    else
        return false;
    return true;
}

} // namespace VpSts
