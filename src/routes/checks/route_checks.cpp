// Built-in checks of the format choice, run by the program's "--test" option
// with its other self-checks. They register with the check runner while the
// program's static objects are initialised.

#include "routes/http_format.h"

#include <catch.hpp>

#include <memory>

namespace {

std::shared_ptr<Dictionary> accepting(const char* type)
{
    auto headers = std::make_shared<Dictionary>();
    (*headers)["Accept"] = type;
    return headers;
}

} // namespace

TEST_CASE("get_format", "[base]")
{
    const auto none = std::make_shared<Dictionary>();
    CHECK(get_format(none, "inputs.txt") == format_type::txt);
    CHECK(get_format(none, "inputs.bin") == format_type::bin);
    CHECK(get_format(none, "inputs.html") == format_type::html);
    CHECK(get_format(none, "inputs.json") == format_type::json);
    CHECK(get_format(none, "inputs") == format_type::none);
    CHECK(get_format(accepting("application/x-protobuf"), "inputs") == format_type::bin);
    CHECK(get_format(accepting("application/json"), "outputs") == format_type::json);
    CHECK(get_format(accepting("text/html"), "inputs") == format_type::html);
    CHECK(get_format(accepting("text/plain"), "Outputs") == format_type::txt);
    CHECK(get_format(accepting("text/html"), "Outputs.txt") == format_type::html);
}

TEST_CASE("get_resource_number", "[base]")
{
    CHECK(get_resource_number("0") == 0);
    CHECK(get_resource_number("10") == 10);
    CHECK(get_resource_number("junk") == 0);
    CHECK(get_resource_number("") == 0);
}
