#pragma once

#include <absl/strings/string_view.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tulvar {

class Path;

// A parsed URI reference (RFC 3986). It never changes once made and is only
// handed out as a shared pointer to a constant object by make_uri. Every
// component comes back percent-decoded, with "+" read as a space.
class Uri
{
public:
    // A query value; null for a key that stood without "=".
    using QueryValue = std::shared_ptr<const std::string>;
    using QueryItem = std::pair<const std::string, QueryValue>;
    using QueryVisitor = std::function<void(const std::string& key, const QueryValue& value)>;

    virtual ~Uri() = default;

    // The text the URI was parsed from ("file:" text for a converted file name).
    virtual std::string text() const = 0;
    // Lower case.
    virtual std::string scheme() const = 0;
    virtual std::string user_info() const = 0;
    virtual std::string host() const = 0;
    virtual std::string fragment() const = 0;
    // "/" and the re-encoded segment, for every segment; empty without any.
    virtual std::string path() const = 0;
    virtual bool has_port() const = 0;
    // The port, or the scheme's default port (ftp, http, https, snmp) when
    // the URI has none or its number is not a port (negative, above 65535).
    // Throws std::out_of_range "unsupported scheme" when there is no default.
    virtual std::uint16_t port() const = 0;
    // The path segments in order; a path ending in "/" gives an empty last one.
    virtual std::vector<std::string> segments() const = 0;
    // Keys in ascending byte order, the values of a key in the order of the text.
    virtual std::vector<QueryItem> query_items() const = 0;
    virtual std::vector<QueryValue> query_values(absl::string_view key) const = 0;
    // Calls the visitor once per query entry in the order of the text.
    virtual void visit_query(const QueryVisitor& visitor) const = 0;
    // The local file name. Throws std::invalid_argument "invalid path".
    virtual std::string file_path() const = 0;
    virtual bool has_scheme() const = 0;
    // This URI as a reference relative to the base; null when this URI has
    // no scheme, a copy of this URI when no relative form can be made.
    virtual std::shared_ptr<const Uri> make_relative(const std::shared_ptr<const Uri>& base) const = 0;
    // Same scheme, host and path; the rest is not compared.
    virtual bool equals(const Uri& other) const = 0;

    // The key's first value converted by try_parse, or the default when the
    // key is absent or its value does not convert. A key without "=" gives
    // the default, and true for bool. Made for std::string, double, float,
    // long, unsigned long, int, unsigned int, short, unsigned short, signed
    // char, unsigned char and bool.
    template <typename T> T query(absl::string_view key, T default_value) const;
};

// Parses the text as a URI reference. A Windows path, or text that does not
// parse, is turned into "file:" URI text (or an escaped relative reference)
// first. Null when nothing parses.
std::shared_ptr<const Uri> make_uri(const std::string& text);
// Null for a null pointer.
std::shared_ptr<const Uri> make_uri(const char* text);
// A "file:" URI for the path (a relative path stays a relative reference).
std::shared_ptr<const Uri> make_uri(const Path& path);
// Parses scheme "://" host, ":" port when given, and the path when given
// (no separator added). Nothing is encoded: the parts must be in URI form.
std::shared_ptr<const Uri> make_uri(const std::string& scheme, const std::string& host,
                                    std::shared_ptr<unsigned short> port,
                                    const std::shared_ptr<std::string>& path);
// As above with the path, then "?" and the items joined by "&": each key as
// it is, and "=" with the value encoded (space as "+") when it has one.
std::shared_ptr<const Uri> make_uri(const std::string& scheme, const std::string& host,
                                    std::shared_ptr<unsigned short> port, const std::string& path,
                                    const std::vector<Uri::QueryItem>& query);
// The reference resolved against the base (RFC 3986). The reference itself
// for a null base; null when the base cannot serve (no scheme).
std::shared_ptr<const Uri> make_uri(const std::shared_ptr<const Uri>& base, const std::string& relative);

extern template std::string Uri::query<std::string>(absl::string_view, std::string) const;
extern template double Uri::query<double>(absl::string_view, double) const;
extern template float Uri::query<float>(absl::string_view, float) const;
extern template long Uri::query<long>(absl::string_view, long) const;
extern template unsigned long Uri::query<unsigned long>(absl::string_view, unsigned long) const;
extern template int Uri::query<int>(absl::string_view, int) const;
extern template unsigned int Uri::query<unsigned int>(absl::string_view, unsigned int) const;
extern template short Uri::query<short>(absl::string_view, short) const;
extern template unsigned short Uri::query<unsigned short>(absl::string_view, unsigned short) const;
extern template signed char Uri::query<signed char>(absl::string_view, signed char) const;
extern template unsigned char Uri::query<unsigned char>(absl::string_view, unsigned char) const;
extern template bool Uri::query<bool>(absl::string_view, bool) const;

} // namespace tulvar
