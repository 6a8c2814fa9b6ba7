/*
 * Parses text into immutable URI objects using uriparser, and converts file names to and from
 * "file:" URIs. make_uri tries the parser first. A Windows path, or text that does not parse, goes
 * through uriparser's file-name converters instead, and the text they produce is parsed again.
 * UriImpl keeps the parsed text, the uriparser structure whose ranges point into it, and the
 * parser state, and it fills a map of query values when it is built. Components are cut from the
 * ranges and decoded on every call. Relative and resolved URIs are made with uriparser's base
 * operations, written back to text and parsed anew.
 */
#include "tulvar/uri.h"

#include "tulvar/convert.h"
#include "tulvar/path.h"
#include "tulvar/text.h"
#include "tulvar/uri_encoding.h"

#include <uriparser/Uri.h>

#include <exception>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <type_traits>

namespace tulvar {
namespace {

using QueryValue = Uri::QueryValue;

// The struct is value-initialized, so its pointers start null before uriparser fills it; the
// deleter also frees the members uriparser allocated into it.
std::shared_ptr<UriUriStructA> make_shared_uri_struct()
{
    // If the control block cannot be made, the deleter runs at once.
    return std::shared_ptr<UriUriStructA>(new UriUriStructA{}, [](UriUriStructA* uri) {
        uriFreeUriMembersA(uri);
        delete uri;
    });
}

// The query entries of a range, decoded by uriparser ("+" read as a space).
// Null when there is no query; a list that cannot be made throws.
std::shared_ptr<UriQueryListA> dissect_query(const UriTextRangeA& range)
{
    UriQueryListA* list = nullptr;
    int count = 0;
    const int result = uriDissectQueryMallocA(&list, &count, range.first, range.afterLast);
    // The list is owned before the result is checked, so the throw below does not leave it
    // unreleased.
    std::shared_ptr<UriQueryListA> owner(list, [](UriQueryListA* items) { uriFreeQueryListA(items); });
    if (result == URI_ERROR_NULL)
        return nullptr;
    if (result != URI_SUCCESS)
        throw std::exception();
    return owner;
}

QueryValue value_of(const UriQueryListA& entry)
{
    // uriparser gives a null value for a key without "=", and this stays a null QueryValue, so it
    // is told apart from a key with a value.
    return entry.value ? std::make_shared<const std::string>(entry.value) : nullptr;
}

std::uint16_t default_port(const std::string& scheme)
{
    // Built once on first use; it is looked up with the scheme that scheme() has already
    // lower-cased.
    static const std::map<std::string, std::uint16_t> ports = {
        {"ftp", 21},
        {"http", 80},
        {"https", 443},
        {"snmp", 161},
    };
    const auto found = ports.find(scheme);
    // Any other scheme, the empty one included, has no default.
    if (found == ports.end())
        throw std::out_of_range("unsupported scheme");
    return found->second;
}

enum class FileNameKind
{
    Unix,
    Windows,
};

// Example of the buffer size: for the three-byte name "a b" it is 8 + 9 + 1 = 18 chars.
std::shared_ptr<const Uri> file_name_to_uri(const std::string& name, FileNameKind kind)
{
    // The converters write at most "file:///" and three characters for
    // every byte of the name, plus the terminator.
    std::vector<char> buffer(8 + 3 * name.size() + 1, '\0');
    const int result = kind == FileNameKind::Unix
                           ? uriUnixFilenameToUriStringA(name.c_str(), buffer.data())
                           : uriWindowsFilenameToUriStringA(name.c_str(), buffer.data());
    if (result != URI_SUCCESS)
        return nullptr;
    std::string text = uri_detail::buffer_text(buffer);
    // A network name converts to text that begins with "//". "file:" is put in front so that it
    // parses as a file URI with a host, not as a reference without a scheme.
    if (kind == FileNameKind::Windows && text.compare(0, 2, "//") == 0)
        text.insert(0, "file:");
    return make_uri(text);
}

std::shared_ptr<const Uri> windows_path_to_uri(const std::string& text)
{
    return file_name_to_uri(Path(text, Path::SlashType::Back).text(), FileNameKind::Windows);
}

// The text of a parsed structure into `text`; false when uriparser cannot
// write it.
bool compose(const UriUriStructA& uri, std::string& text)
{
    // The required count leaves out the terminator, while uriToStringA takes the full buffer size,
    // so the buffer gets 16 spare chars.
    int required = 0;
    if (uriToStringCharsRequiredA(&uri, &required) != URI_SUCCESS)
        return false;
    text.clear();
    // A structure that writes nothing gives empty text and success, and uriToStringA is not
    // called.
    if (required <= 0)
        return true;
    std::vector<char> buffer(static_cast<std::size_t>(required) + 16, '\0');
    if (uriToStringA(buffer.data(), &uri, static_cast<int>(buffer.size()), nullptr) != URI_SUCCESS)
        return false;
    text = uri_detail::buffer_text(buffer);
    return true;
}

class UriImpl : public Uri
{
public:
    // The query map is filled here, so a query that uriparser cannot dissect makes construction
    // throw, and the exception passes out of make_uri.
    UriImpl(std::shared_ptr<const std::string> text, std::shared_ptr<UriUriStructA> uri,
            std::shared_ptr<UriParserStateStructA> state)
        : text_(std::move(text)), uri_(std::move(uri)), state_(std::move(state))
    {
        make_query();
    }

    std::string text() const override { return *text_; }
    // Decoded first and then lower-cased, so "HTTP" and "http" give the same scheme.
    std::string scheme() const override { return to_lower(decoded(uri_->scheme)); }
    std::string user_info() const override { return decoded(uri_->userInfo); }
    std::string host() const override { return decoded(uri_->hostText); }
    std::string fragment() const override { return decoded(uri_->fragment); }
    // Each segment is decoded and then encoded again. Example: segments "a+b" and "c" give
    // "/a%20b/c", because "+" decodes to a space.
    std::string path() const override { return to_string(); }
    bool has_port() const override { return !decoded(uri_->portText).empty(); }
    bool has_scheme() const override { return uri_->scheme.first != nullptr; }
    std::vector<std::string> segments() const override { return to_vector(); }

    std::uint16_t port() const override
    {
        try {
            // "8080" gives 8080. "70000" parses but is above the range, and text that stoi rejects
            // is caught. Both fall through to the scheme's default, which can throw.
            const int number = std::stoi(decoded(uri_->portText));
            if (number >= 0 && number <= 65535)
                return static_cast<std::uint16_t>(number);
        } catch (const std::invalid_argument&) {
        } catch (const std::out_of_range&) {
        }
        return default_port(scheme());
    }

    std::vector<QueryItem> query_items() const override
    {
        std::vector<QueryItem> items;
        // The map orders the keys, and a key's values become separate items. Example:
        // "b=1&a=2&b=3" gives (a,2), (b,1), (b,3).
        for (const auto& entry : query_)
            for (const auto& value : entry.second)
                items.emplace_back(entry.first, value);
        return items;
    }

    std::vector<QueryValue> query_values(absl::string_view key) const override
    {
        const auto found = query_.find(std::string(key));
        return found == query_.end() ? std::vector<QueryValue>() : found->second;
    }

    void visit_query(const QueryVisitor& visitor) const override
    {
        // The query is dissected again instead of read from query_, because query_ groups the
        // values by key and so loses the order of the text across keys.
        const auto list = dissect_query(uri_->query);
        for (const UriQueryListA* entry = list.get(); entry != nullptr; entry = entry->next)
            visitor(entry->key, value_of(*entry));
    }

    std::string file_path() const override
    {
        const UriPathSegmentA* first = uri_->pathHead;
        const UriPathSegmentA* last = uri_->pathTail;
        std::string name = *text_;
        if (first != nullptr && last != nullptr && !is_empty(first->text) && !is_empty(last->text)) {
            // From the scheme (or the first segment) to the end of the last
            // segment: query and fragment are left out.
            const char* begin = has_scheme() ? uri_->scheme.first : first->text.first;
            const char* end = last->text.afterLast;
            // Building the string from pointers outside the stored text would read other memory,
            // so the cut is made only inside it.
            if (in_text(begin) && in_text(end) && begin <= end)
                name.assign(begin, end);
        }
        return decode_uri_file_path(name);
    }

    std::shared_ptr<const Uri> make_relative(const std::shared_ptr<const Uri>& base) const override
    {
        // A base that is not a UriImpl, a null one included, makes a copy by parsing this URI's
        // text again.
        if (!has_scheme())
            return nullptr;
        const auto* base_impl = dynamic_cast<const UriImpl*>(base.get());
        if (base_impl == nullptr)
            return make_uri(*text_);
        const auto relative = make_shared_uri_struct();
        if (uriRemoveBaseUriA(relative.get(), uri_.get(), base_impl->uri_.get(), URI_FALSE) != URI_SUCCESS)
            return make_uri(*text_);
        return recompose(*relative);
    }

    // The reference resolved against this URI; null when it cannot be.
    std::shared_ptr<const Uri> resolve(const Uri& reference) const
    {
        const auto* reference_impl = dynamic_cast<const UriImpl*>(&reference);
        if (reference_impl == nullptr)
            return nullptr;
        const auto resolved = make_shared_uri_struct();
        if (uriAddBaseUriA(resolved.get(), reference_impl->uri_.get(), uri_.get()) != URI_SUCCESS)
            return nullptr;
        std::string text;
        // A structure that writes no text, or empty text, gives no URI.
        if (!compose(*resolved, text) || text.empty())
            return nullptr;
        return make_uri(text);
    }

    bool equals(const Uri& other) const override
    {
        // Paths are compared after re-encoding, so "/a+b" equals "/a%20b". The host is only
        // decoded, not lower-cased, so "H" and "h" differ.
        return scheme() == other.scheme() && host() == other.host() && path() == other.path();
    }

private:
    static bool is_empty(const UriTextRangeA& range)
    {
        // A range with a null end, or with no characters, is empty.
        return range.first == nullptr || range.afterLast == nullptr || range.first == range.afterLast;
    }

    static std::string range_text(const UriTextRangeA& range)
    {
        return is_empty(range) ? std::string() : std::string(range.first, range.afterLast);
    }

    static std::string decoded(const UriTextRangeA& range) { return decode_uri_component(range_text(range)); }

    // Both ends are inclusive, so a pointer one past the last character, as an afterLast can be,
    // counts as inside.
    bool in_text(const char* position) const
    {
        // std::less orders any two pointers, also those outside the text.
        const std::less<const char*> before;
        const char* begin = text_->data();
        return !before(position, begin) && !before(begin + text_->size(), position);
    }

    std::vector<std::string> to_vector() const
    {
        std::vector<std::string> names;
        for (const UriPathSegmentA* segment = uri_->pathHead; segment != nullptr; segment = segment->next)
            names.push_back(decoded(segment->text));
        return names;
    }

    std::string to_string() const
    {
        std::string text;
        // Every segment gets a leading "/", even in a relative reference, so "a/b" gives "/a/b";
        // no segments give "".
        for (const UriPathSegmentA* segment = uri_->pathHead; segment != nullptr; segment = segment->next) {
            text += '/';
            text += encode_uri_component(decoded(segment->text), false);
        }
        return text;
    }

    // The text of a structure made from this one.
    std::shared_ptr<const Uri> recompose(const UriUriStructA& uri) const
    {
        std::string text;
        // When the structure cannot be written, the copy uses this URI's own text.
        return make_uri(compose(uri, text) ? text : *text_);
    }

    void make_query()
    {
        const auto list = dissect_query(uri_->query);
        for (const UriQueryListA* entry = list.get(); entry != nullptr; entry = entry->next)
            query_[entry->key].push_back(value_of(*entry));
    }

    // uriparser's ranges point into the text, so it is released last.
    std::shared_ptr<const std::string> text_;
    // The parsed structure; its ranges and segments point into text_.
    std::shared_ptr<UriUriStructA> uri_;
    // The state holds a raw pointer to *uri_ and is destroyed first, being declared after it.
    std::shared_ptr<UriParserStateStructA> state_;
    // Key to its values in text order; filled once by make_query.
    std::map<std::string, std::vector<QueryValue>> query_;
};

} // namespace

std::shared_ptr<const Uri> make_uri(const std::string& text)
{
    // A Windows path is never offered to the parser, so a one-letter scheme
    // counts as a drive letter.
    if (uri_detail::is_windows_path(text))
        return windows_path_to_uri(text);
    // The text is copied into shared storage that the object keeps, so the parser's ranges stay
    // valid as long as the object lives.
    auto shared_text = std::make_shared<const std::string>(text);
    auto uri = make_shared_uri_struct();
    auto state = std::make_shared<UriParserStateStructA>();
    // The parser writes its result into the struct the state points to, so the link is made before
    // parsing.
    state->uri = uri.get();
    if (uriParseUriExA(state.get(), shared_text->data(), shared_text->data() + shared_text->size()) ==
        URI_SUCCESS)
        return std::make_shared<const UriImpl>(std::move(shared_text), std::move(uri), std::move(state));
    // Frees whatever the failed parse left in the struct before the fallback.
    uri.reset();
    // Text beginning with "/" goes to the Unix converter and anything else to the Windows one.
    // Example: "a b" does not parse, converts to "a%20b", and that parses as a relative reference.
    const bool unix_name = !text.empty() && text[0] == '/';
    return file_name_to_uri(text, unix_name ? FileNameKind::Unix : FileNameKind::Windows);
}

std::shared_ptr<const Uri> make_uri(const char* text)
{
    return text == nullptr ? nullptr : make_uri(std::string(text));
}

std::shared_ptr<const Uri> make_uri(const Path& path)
{
    // Windows-looking text takes the Windows converter. Otherwise back slashes become "/" before
    // the Unix converter, so "dir\f.txt" is handled as "dir/f.txt".
    std::string text = path.text();
    if (uri_detail::is_windows_path(text))
        return windows_path_to_uri(text);
    for (char& c : text)
        if (c == '\\')
            c = '/';
    return file_name_to_uri(text, FileNameKind::Unix);
}

namespace {

// scheme "://" host [":" port]
std::ostringstream authority(const std::string& scheme, const std::string& host,
                             const std::shared_ptr<unsigned short>& port)
{
    std::ostringstream text;
    text << scheme << "://" << host;
    if (port) {
        text << ':' << *port;
    }
    return text;
}

} // namespace

std::shared_ptr<const Uri> make_uri(const std::string& scheme, const std::string& host,
                                    std::shared_ptr<unsigned short> port,
                                    const std::shared_ptr<std::string>& path)
{
    std::ostringstream text = authority(scheme, host, port);
    if (path) {
        text << *path;
    }
    return make_uri(text.str());
}

std::shared_ptr<const Uri> make_uri(const std::string& scheme, const std::string& host,
                                    std::shared_ptr<unsigned short> port, const std::string& path,
                                    const std::vector<Uri::QueryItem>& query)
{
    std::ostringstream text = authority(scheme, host, port);
    text << path;
    // "?" goes before the first item and "&" before each later one. Example: {("q","a b"), ("f",
    // null)} gives "?q=a+b&f".
    const char* separator = "?";
    for (const auto& item : query) {
        text << separator << item.first;
        if (item.second) {
            text << '=' << encode_uri_component(*item.second, true);
        }
        separator = "&";
    }
    return make_uri(text.str());
}

std::shared_ptr<const Uri> make_uri(const std::shared_ptr<const Uri>& base, const std::string& relative)
{
    auto reference = make_uri(relative);
    // Text that gives no URI at all gives no result, whatever the base.
    if (!reference) {
        return nullptr;
    }
    const auto* base_impl = dynamic_cast<const UriImpl*>(base.get());
    if (base_impl == nullptr) {
        return reference;
    }
    // Null when uriparser cannot resolve against this base or the result writes no text.
    return base_impl->resolve(*reference);
}

// Only the key's first value is used. Example: for "?v", query<bool>("v", false) gives true, while
// any other type gives the default.
template <typename T> T Uri::query(absl::string_view key, T default_value) const
{
    const std::vector<QueryValue> values = query_values(key);
    if (values.empty())
        return default_value;
    if (!values.front()) {
        if constexpr (std::is_same<T, bool>::value)
            return true;
        else
            return default_value;
    }
    T converted{};
    return try_parse<T>(*values.front(), &converted) ? converted : default_value;
}

// These definitions match the extern declarations in the header, so the template body is compiled
// only here.
template std::string Uri::query<std::string>(absl::string_view, std::string) const;
template double Uri::query<double>(absl::string_view, double) const;
template float Uri::query<float>(absl::string_view, float) const;
template long Uri::query<long>(absl::string_view, long) const;
template unsigned long Uri::query<unsigned long>(absl::string_view, unsigned long) const;
template int Uri::query<int>(absl::string_view, int) const;
template unsigned int Uri::query<unsigned int>(absl::string_view, unsigned int) const;
template short Uri::query<short>(absl::string_view, short) const;
template unsigned short Uri::query<unsigned short>(absl::string_view, unsigned short) const;
template signed char Uri::query<signed char>(absl::string_view, signed char) const;
template unsigned char Uri::query<unsigned char>(absl::string_view, unsigned char) const;
template bool Uri::query<bool>(absl::string_view, bool) const;

} // namespace tulvar
