// Settings and backup bodies of the content type "application/x-protobuf".
#include "route_message_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return read_bodies("application/x-protobuf", data, size);
}
