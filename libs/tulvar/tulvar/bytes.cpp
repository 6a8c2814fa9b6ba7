#include "tulvar/bytes.h"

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
    std::streambuf& buffer = *in.rdbuf();
    std::string rest;
    // A stream that can seek tells its length, and the rest is read in one
    // block; a stream that cannot (a pipe) is read in blocks until its end.
    if (start != std::istream::pos_type(-1)) {
        const std::istream::pos_type end = buffer.pubseekoff(0, std::ios_base::end, std::ios_base::in);
        if (end != std::istream::pos_type(-1) && end > start) {
            rest.resize(static_cast<std::size_t>(end - start));
        }
        buffer.pubseekpos(start, std::ios_base::in);
        rest.resize(
            static_cast<std::size_t>(buffer.sgetn(&rest[0], static_cast<std::streamsize>(rest.size()))));
    }
    // Whatever the length did not cover: all of a pipe, or what came since.
    char block[64 * 1024];
    for (std::streamsize count; (count = buffer.sgetn(block, sizeof block)) > 0;) {
        rest.append(block, static_cast<std::size_t>(count));
    }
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
