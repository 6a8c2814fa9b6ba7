// Standard base64 (RFC 4648 alphabet, "=" padding).
#pragma once

#include <cstdint>
#include <string>

#include "absl/strings/string_view.h"

// Encodes length bytes; every three bytes give four characters, a last group
// of one or two bytes is padded with "==" or "=".
std::string base64_encode(const unsigned char* data, std::uint32_t length);
// Decodes up to the first "=" or the first character outside the alphabet;
// whatever follows is ignored. A single leftover character gives nothing.
std::string base64_decode(const std::string& text);

namespace tulvar {

std::string encode_base64(absl::string_view data);
std::string decode_base64(absl::string_view text);

} // namespace tulvar
