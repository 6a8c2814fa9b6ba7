// The entry point's own checks, registered before main runs and run by
// "--test".
#include "core_service.h"
#include "text_helpers.h"

#include <catch.hpp>

TEST_CASE("find extension", "[base]")
{
    CHECK(extension("inputs.txt") == "txt");
    CHECK(extension("inputs.pb.bin") == "bin");
}

TEST_CASE("to_lux bounds", "[sensors]")
{
    CHECK(core_service::to_lux(-1) == 1);
    CHECK(core_service::to_lux(0) == 1);
    CHECK(core_service::to_lux(1) == 8);
    CHECK(core_service::to_lux(25) == 2625);
    CHECK(core_service::to_lux(39) == 65535);
    CHECK(core_service::to_lux(100) == 65535);
    CHECK(core_service::to_lux(101) == 65535);

    // The table rises strictly up to level 39; higher levels are computed
    // but not compared.
    int previous = 0;
    bool always_ascends = true;
    for (int level = 1; level <= 100; ++level) {
        const int lux = core_service::to_lux(level);
        if (level <= 39 && lux <= previous) {
            always_ascends = false;
        } else {
            previous = lux;
        }
    }
    CHECK(always_ascends == true);
}
