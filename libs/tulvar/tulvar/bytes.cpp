#include "tulvar/bytes.h"

#include <iterator>

namespace tulvar {

std::string copy_to_string(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::string copy_to_string(const std::uint8_t* data, std::size_t count)
{
    return count == 0 ? std::string() : std::string(reinterpret_cast<const char*>(data), count);
}

std::string copy_to_string(std::istream& in)
{
    if (!in.good()) {
        return std::string();
    }
    const std::istream::pos_type start = in.tellg();
    std::string rest{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.seekg(start);
    return rest;
}

std::string copy_to_string(const std::shared_ptr<std::istream>& in)
{
    return in ? copy_to_string(*in) : std::string();
}

std::vector<std::uint8_t> copy_to_bytes(absl::string_view text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<std::uint8_t> copy_to_bytes(std::istream& in)
{
    return copy_to_bytes(copy_to_string(in));
}

std::vector<std::uint8_t> copy_to_bytes(const std::shared_ptr<std::istream>& in)
{
    return in ? copy_to_bytes(*in) : std::vector<std::uint8_t>();
}

} // namespace tulvar
