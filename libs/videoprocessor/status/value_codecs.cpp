/*
 * Holds the codecs whose reading or writing takes more than a format string: hexadecimal reading,
 * the hardware identifier's prefix, loose booleans, frequencies and two-state codes.
 */
#include "status/value_codecs.h"

#include <cctype>

namespace VpSts {

uint64_t read_hex(const char* text)
{
    return static_cast<uint64_t>(vpxml::ahextoi(text));
}

bool HardwareIdText::Read(const char* text, uint32_t& value)
{
    static constexpr char kWritten[] = "0x26";
    constexpr std::size_t kLength = sizeof kWritten - 1;
    // Example: "0x261f" matches "0x26" followed by a hex digit, so "1f" is read as 0x1F; "0x26"
    // alone goes to read_hex.
    if (std::strncmp(text, kWritten, kLength) == 0 &&
        std::isxdigit(static_cast<unsigned char>(text[kLength])))
        value = static_cast<uint32_t>(std::strtoul(text + kLength, nullptr, 16));
    else
        value = static_cast<uint32_t>(read_hex(text));
    return true;
}

bool read_loose_bool(const char* text)
{
    return text != nullptr && (std::strncmp(text, "true", 4) == 0 || text[0] == '1');
}

const char* FrequencyText::Write(const float& value, ValueBuffer& buffer)
{
    Real3::Write(value, buffer);
    // Only the exact texts match, so "-inf" is written as it stands.
    if (std::strcmp(buffer, "inf") == 0 || std::strcmp(buffer, "nan") == 0)
        return "0.000";
    return buffer;
}

bool TwoStates::Read(const char* text, int& code) const
{
    if (std::strcmp(text, marked_name) == 0)
        code = marked_code;
    else if (std::strcmp(text, other_name) == 0 || any_text_is_other)
        code = other_code;
    else
        return false;
    return true;
}

} // namespace VpSts
