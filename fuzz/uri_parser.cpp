// URI references: the text of a parsed URI parses again to the same
// components, and no accessor fails on it beyond its documented exceptions.
#include "round_trip.h"
#include "tulvar/uri.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Every component the URI gives, one per line.
std::string components(const tulvar::Uri& uri)
{
    // Puts every accessor's result into one labelled text, so two parses compare with one string
    // equality and a mismatch prints both sides; the port shows only whether it is present.
    std::string text = "scheme " + uri.scheme() + "\nuser " + uri.user_info() + "\nhost " + uri.host() +
                       "\npath " + uri.path() + "\nfragment " + uri.fragment() + "\nport " +
                       (uri.has_port() ? "yes" : "no") + "\n";
    for (const std::string& segment : uri.segments())
        text += "segment " + segment + "\n";
    // An item without a value prints no '=', so "a" and "a=" stay apart.
    for (const auto& item : uri.query_items())
        text += "query " + item.first + (item.second ? "=" + *item.second : std::string()) + "\n";
    return text;
}

// Calls the accessors that may throw, catching only the exception type listed for each; any other
// exception escapes and libFuzzer reports it.
void exercise(const tulvar::Uri& uri)
{
    try {
        uri.port();
    } catch (const std::out_of_range&) {
    }
    try {
        uri.file_path();
    } catch (const std::invalid_argument&) {
    }
    // The callback does nothing; only the visiting code is run.
    uri.visit_query([](const std::string&, const tulvar::Uri::QueryValue&) {});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto uri = tulvar::make_uri(text);
    if (!uri)
        return 0;
    exercise(*uri);
    // The parsed URI's own text must parse again, to the same components, and the two must compare
    // equal.
    const auto again = tulvar::make_uri(uri->text());
    require_round_trip(again != nullptr, "the text of a URI does not parse", uri->text());
    require_round_trip(components(*again) == components(*uri), "the text of a URI parses to other components",
                       components(*uri), components(*again));
    require_round_trip(again->equals(*uri), "a URI does not equal the parse of its own text", uri->text());
    // make_relative of a URI to itself may give null; when it gives a URI, that one is exercised
    // the same way.
    const auto self = uri->make_relative(uri);
    if (self)
        exercise(*self);
    return 0;
}
