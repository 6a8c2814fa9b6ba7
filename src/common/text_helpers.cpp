/*
 * Byte-exact text tests and the extension split, each made with one standard-library search or
 * comparison.
 */
#include "text_helpers.h"

#include <algorithm>

std::string extension(std::string name)
{
    // With no "." the search gives npos, and one past that is position 0.
    return name.substr(name.rfind('.') + 1);
}

bool EndsWith(const std::string& text, const char* suffix, size_t length)
{
    // The size check keeps the subtraction from wrapping, so text "ab" with length 3 is false
    // before compare. Compare reads length bytes of suffix.
    return text.size() >= length && text.compare(text.size() - length, length, suffix, length) == 0;
}

bool argsContain(const std::vector<std::string>& arguments, std::string text)
{
    return std::find(arguments.begin(), arguments.end(), text) != arguments.end();
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}
