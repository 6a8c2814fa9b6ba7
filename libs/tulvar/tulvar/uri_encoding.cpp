/*
 * Percent-encoding, percent-decoding and the file-name side of "file:" URIs, built on uriparser,
 * together with two small helpers that uri.cpp shares. Each function copies its input into a
 * buffer sized for the most the uriparser call can write. It then builds the result up to the end
 * pointer the call returns, or up to the terminator it leaves.
 */
#include "tulvar/uri_encoding.h"

#include <absl/strings/match.h>
#include <uriparser/Uri.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace tulvar {
namespace {

bool is_ascii_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

namespace uri_detail {

bool is_windows_path(absl::string_view text)
{
    // Fewer than two characters never count, so a lone back slash is not a Windows path.
    if (text.size() < 2)
        return false;
    return text[0] == '\\' || (is_ascii_letter(text[0]) && text[1] == ':');
}

std::string buffer_text(const std::vector<char>& buffer)
{
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

} // namespace uri_detail

std::string encode_uri_component(const std::string& text, bool space_as_plus)
{
    // Every byte may become three characters, plus the terminator.
    std::vector<char> out(3 * text.size() + 1, '\0');
    const char* end = uriEscapeExA(text.data(), text.data() + text.size(), out.data(),
                                   space_as_plus ? URI_TRUE : URI_FALSE, URI_FALSE);
    // The end pointer marks where the escaped output stops. Example: "a b" gives "a+b", or "a%20b"
    // without space_as_plus.
    return std::string(static_cast<const char*>(out.data()), end);
}

std::string decode_uri_component(const std::string& text)
{
    // Decoding in place only shortens the text.
    std::vector<char> buffer(text.begin(), text.end());
    // The unescape call runs up to a NUL, so the copy needs one.
    buffer.push_back('\0');
    const char* end = uriUnescapeInPlaceExA(buffer.data(), URI_TRUE, URI_BR_DONT_TOUCH);
    return std::string(static_cast<const char*>(buffer.data()), end);
}

std::string decode_uri_file_path(const std::string& text_in)
{
    if (text_in.empty())
        return std::string();
    // Schemes are case-insensitive, but the converters only know "file:".
    std::string text = text_in;
    if (absl::StartsWithIgnoreCase(text, "file:"))
        text.replace(0, 4, "file");
    // A file name is never longer than the URI text it comes from.
    std::vector<char> buffer(text.size() + 1, '\0');
    // The Windows converter is tried first. Its result is kept only for a drive or back-slash
    // path, or for "file:" followed by exactly two back slashes and a host, which loses the
    // "file:" prefix.
    if (uriUriStringToWindowsFilenameA(text.c_str(), buffer.data()) == URI_SUCCESS) {
        const std::string windows = uri_detail::buffer_text(buffer);
        if (uri_detail::is_windows_path(windows))
            return windows;
        if (windows.size() > 8 && windows.compare(0, 7, "file:\\\\") == 0 &&
            windows.compare(0, 8, "file:\\\\\\") != 0)
            return windows.substr(5);
    }
    // Otherwise the same buffer is reused for the Unix converter, whose failure is the only thrown
    // case.
    if (uriUriStringToUnixFilenameA(text.c_str(), buffer.data()) != URI_SUCCESS)
        throw std::invalid_argument("invalid path");
    return uri_detail::buffer_text(buffer);
}

} // namespace tulvar
