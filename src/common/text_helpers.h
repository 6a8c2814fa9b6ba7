#pragma once
// Small text functions shared by the entry point, the settings options and
// the HTTP interface. All compare bytes exactly.

#include <cstddef>
#include <string>
#include <vector>

// The text after the last "." of a name; the whole name when it has none;
// empty when the name ends in ".".
std::string extension(std::string name);

// Whether the text ends with the first length characters of the suffix.
bool EndsWith(const std::string& text, const char* suffix, size_t length);

// Whether some argument equals the text exactly.
bool argsContain(const std::vector<std::string>& arguments, std::string text);

// Whether the text begins with the prefix.
bool StartsWith(const std::string& text, const std::string& prefix);
