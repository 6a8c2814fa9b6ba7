// Settings and backup bodies of the content type "text/plain".
#include "route_message_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return read_bodies("text/plain", data, size);
}
