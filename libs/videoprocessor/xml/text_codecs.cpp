/*
 * Bodies of the codec members too long for the header: a float writer with a fallback, the Hex26
 * reader and the TwoWords reader.
 */
#include "xml/text_codecs.h"

#include <cctype>

namespace vpxml::codecs {

const char* Fixed3OrZero::Write(const float& value, ValueBuffer& buffer)
{
    Fixed3::Write(value, buffer);
    // Only these two exact texts are replaced; any other formatted text is returned from the
    // buffer.
    if (std::strcmp(buffer, "inf") == 0 || std::strcmp(buffer, "nan") == 0)
        return "0.000";
    return buffer;
}

bool Hex26::Read(const char* text, std::uint32_t& value)
{
    static constexpr char kWritten[] = "0x26";
    constexpr std::size_t kLength = sizeof kWritten - 1;
    // A four-character match means text[4] exists, at worst as the terminator. Example: 0x1F is
    // written "0x261f", and "1f" reads back as 31.
    if (std::strncmp(text, kWritten, kLength) == 0 &&
        std::isxdigit(static_cast<unsigned char>(text[kLength])))
        value = static_cast<std::uint32_t>(std::strtoul(text + kLength, nullptr, 16));
    else
        value = static_cast<std::uint32_t>(ahextoi(text));
    return true;
}

bool TwoWords::Read(const char* text, int& code) const
{
    // The marked word is tried first, so it wins when both names are equal; unknown text returns
    // false and keeps the code.
    if (std::strcmp(text, marked_name) == 0)
        code = marked_code;
    else if (std::strcmp(text, other_name) == 0 || any_text_is_other)
        code = other_code;
    else
        return false;
    return true;
}

} // namespace vpxml::codecs
