#include "xml/start_tag_count.h"

#include <libxml/parserInternals.h>

#include <algorithm>
#include <cstring>

namespace vpxml {
namespace {

// libxml2 ends a value at an error inside it (a reference it cannot take, or
// one longer than it reads) and goes on reading attributes from there, so
// what follows may all be read as attributes: every '=' up to the next '<'.
std::size_t equals_before_next_tag(const char* at, const char* end)
{
    std::size_t count = 0;
    for (; at < end && *at != '<'; ++at) {
        if (*at == '=')
            ++count;
    }
    return count;
}

// The '=' signs outside quoted values of the tag that `tag` (just past its
// '<') opens, up to the first '>' outside them or the next '<' before `end`.
std::size_t equals_in_tag(const char* tag, const char* end)
{
    std::size_t count = 0;
    char quote = 0;
    const char* value = nullptr;
    for (const char* at = tag; at < end && *at != '<'; ++at) {
        if (quote != 0) {
            if (*at == quote)
                quote = 0;
            else if (*at == '&' || at - value >= XML_MAX_TEXT_LENGTH)
                return count + equals_before_next_tag(at, end);
        } else if (*at == '"' || *at == '\'') {
            quote = *at;
            value = at;
        } else if (*at == '=') {
            ++count;
        } else if (*at == '>') {
            break;
        }
    }
    return count;
}

} // namespace

std::size_t most_attributes_in_a_tag(const char* text, std::size_t length)
{
    if (text == nullptr)
        return 0;
    const char* const end = text + length;
    std::size_t most = 0;
    for (const char* at = text; at < end;) {
        const auto* open = static_cast<const char*>(std::memchr(at, '<', static_cast<std::size_t>(end - at)));
        if (open == nullptr)
            break;
        const char* tag = open + 1;
        if (tag < end && *tag != '!' && *tag != '?' && *tag != '/')
            most = std::max(most, equals_in_tag(tag, end));
        // Each '<' is looked at once: the next search starts past this one,
        // and a tag's scan ends at the next '<'.
        at = tag;
    }
    return most;
}

} // namespace vpxml
