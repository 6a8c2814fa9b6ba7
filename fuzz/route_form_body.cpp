// The settings form's URL-encoded body: any bytes give a dictionary, and
// the same bytes always give the same one.
#include "round_trip.h"
#include "routes/request_body.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream first(bytes);
    std::istringstream second(bytes);
    const auto fields = parse_form(first);
    require_round_trip(fields != nullptr && *fields == *parse_form(second),
                       "the form reads differently twice", bytes);
    return 0;
}
