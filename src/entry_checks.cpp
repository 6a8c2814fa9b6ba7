// The entry point's own checks, registered before main runs and run by
// "--test".
#include "text_helpers.h"

#include <catch.hpp>

TEST_CASE("find extension", "[base]")
{
    CHECK(extension("inputs.txt") == "txt");
    CHECK(extension("inputs.pb.bin") == "bin");
}
