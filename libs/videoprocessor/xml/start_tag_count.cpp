#include "xml/start_tag_count.h"

#include <algorithm>
#include <string_view>

namespace vpxml {
namespace {

bool starts_with(std::string_view text, std::size_t at, std::string_view prefix)
{
    return text.compare(at, prefix.size(), prefix) == 0;
}

// The position just past the first `marker` at or after `from`, or the end.
std::size_t past(std::string_view text, std::size_t from, std::string_view marker)
{
    const std::size_t at = text.find(marker, from);
    return at == std::string_view::npos ? text.size() : at + marker.size();
}

} // namespace

std::size_t most_attributes_in_a_tag(const char* text, std::size_t length)
{
    const std::string_view view(text, text != nullptr ? length : 0);
    std::size_t most = 0;
    std::size_t at = view.find('<');
    while (at < view.size()) {
        if (starts_with(view, at, "<!--")) {
            at = past(view, at + 4, "-->");
        } else if (starts_with(view, at, "<![CDATA[")) {
            at = past(view, at + 9, "]]>");
        } else if (starts_with(view, at, "<?")) {
            at = past(view, at + 2, "?>");
        } else {
            // A tag of any kind runs to the first '>' outside a quoted value;
            // an unclosed quote runs to the end of the text.
            std::size_t count = 0;
            for (++at; at < view.size() && view[at] != '>'; ++at) {
                const char c = view[at];
                if (c == '"' || c == '\'') {
                    at = view.find(c, at + 1);
                    if (at == std::string_view::npos)
                        at = view.size();
                    if (at == view.size())
                        break;
                } else if (c == '=') {
                    ++count;
                }
            }
            most = std::max(most, count);
        }
        at = at < view.size() ? view.find('<', at) : std::string_view::npos;
    }
    return most;
}

} // namespace vpxml
