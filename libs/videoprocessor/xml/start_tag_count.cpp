#include "xml/start_tag_count.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace vpxml {
namespace {

// Where the markup opened at `at` by `open` ends, past `close`; `end` when it
// is never closed (libxml2 then stops at an error, having read no start tag).
const char* past_close(const char* at, const char* end, std::string_view open, std::string_view close)
{
    const std::string_view rest(at + open.size(), static_cast<std::size_t>(end - at) - open.size());
    const std::size_t found = rest.find(close);
    return found == std::string_view::npos ? end : rest.data() + found + close.size();
}

bool opens(const char* at, const char* end, std::string_view markup)
{
    return static_cast<std::size_t>(end - at) >= markup.size() &&
           std::memcmp(at, markup.data(), markup.size()) == 0;
}

// Counts the '=' signs outside quoted values of the start tag whose name
// begins at `tag` into `count`; returns where the scan stopped: past the
// tag's '>', at a '<' outside a value (an error ends the parse there), or at
// `end`.
const char* scan_start_tag(const char* tag, const char* end, std::size_t& count)
{
    count = 0;
    for (const char* at = tag; at < end; ++at) {
        switch (*at) {
        case '"':
        case '\'': {
            const auto* closing =
                static_cast<const char*>(std::memchr(at + 1, *at, static_cast<std::size_t>(end - at - 1)));
            if (closing == nullptr)
                return end;
            at = closing;
            break;
        }
        case '=':
            ++count;
            break;
        case '>':
            return at + 1;
        case '<':
            return at;
        default:
            break;
        }
    }
    return end;
}

} // namespace

std::size_t most_attributes_in_a_tag(const char* text, std::size_t length)
{
    if (text == nullptr)
        return 0;
    const char* const end = text + length;
    std::size_t most = 0;
    for (const char* at = text; at < end;) {
        at = static_cast<const char*>(std::memchr(at, '<', static_cast<std::size_t>(end - at)));
        if (at == nullptr)
            break;
        // Each byte is looked at once: every branch goes on past what it read.
        if (opens(at, end, "<!--")) {
            at = past_close(at, end, "<!--", "-->");
        } else if (opens(at, end, "<![CDATA[")) {
            at = past_close(at, end, "<![CDATA[", "]]>");
        } else if (opens(at, end, "<?")) {
            at = past_close(at, end, "<?", "?>");
        } else if (opens(at, end, "<!") || opens(at, end, "</")) {
            at += 2;
        } else {
            std::size_t count = 0;
            at = scan_start_tag(at + 1, end, count);
            most = std::max(most, count);
        }
    }
    return most;
}

} // namespace vpxml
