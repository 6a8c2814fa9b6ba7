#pragma once

#include <absl/strings/string_view.h>

#include <string>
#include <vector>

namespace tulvar {

// Percent-encodes every byte but the unreserved characters (letters, digits,
// "-", ".", "_", "~") with upper-case hexadecimal digits; a space becomes "+"
// when space_as_plus is set, else %20. Encoding stops at a NUL byte.
std::string encode_uri_component(const std::string& text, bool space_as_plus);

// Decodes "%" and two hexadecimal digits (either case) into that byte and
// reads "+" as a space; a "%" without two hexadecimal digits stays as it is,
// and line breaks are left alone. Decoding stops at a NUL byte of the input.
std::string decode_uri_component(const std::string& text);

// The local file name of "file:" URI text (the scheme in any case): a
// Windows drive path or network name when the text holds one, else a Unix
// name. Text without the "file:" prefix comes back decoded ("+" stays).
// Throws std::invalid_argument "invalid path" when the text cannot be
// converted.
std::string decode_uri_file_path(const std::string& text);

namespace uri_detail {

// True when the text begins as a Windows file name does: a back slash, or
// an ASCII letter followed by ':'.
bool is_windows_path(absl::string_view text);

// The text of a NUL-terminated buffer, never read past its end.
std::string buffer_text(const std::vector<char>& buffer);

} // namespace uri_detail
} // namespace tulvar
