// Copies of bytes between strings, byte vectors and input streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"

namespace tulvar {

std::string copy_to_string(const std::vector<std::uint8_t>& bytes);
std::string copy_to_string(const std::uint8_t* data, std::size_t count);
// The rest of the stream, read unformatted; the stream is then put back where
// it was so it can be read again. A stream not in the good state gives the
// empty string and is left alone. A stream that cannot seek (a pipe) is left
// in the failed state.
std::string copy_to_string(std::istream& in);
// Empty for a null pointer.
std::string copy_to_string(const std::shared_ptr<std::istream>& in);

std::vector<std::uint8_t> copy_to_bytes(absl::string_view text);
std::vector<std::uint8_t> copy_to_bytes(std::istream& in);
std::vector<std::uint8_t> copy_to_bytes(const std::shared_ptr<std::istream>& in);

} // namespace tulvar
