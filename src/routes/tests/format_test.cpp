// Format choice, leading numbers, message bodies and form fields.
#include "routes/http_format.h"
#include "routes/request_body.h"

#include "service.pb.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Builds request headers that hold only an Accept entry, and none at all for an empty string, so
// `get_format` has nothing but the resource name to go on.
std::shared_ptr<Dictionary> headers_with(const std::string& accept)
{
    auto headers = std::make_shared<Dictionary>();
    if (!accept.empty()) {
        (*headers)["Accept"] = accept;
    }
    return headers;
}

// Wraps text in a stream so the body parsers read it as they would read a request body.
std::shared_ptr<std::iostream> body_of(const std::string& text)
{
    return std::make_shared<std::stringstream>(text);
}

} // namespace

TEST(FormatChoice, AcceptDecidesFirstThenTheLastSegment)
{
    struct Case
    {
        const char* accept;
        const char* resource;
        format_type expected;
    };
    // The table says the resource name decides only by an exact, lower-case suffix after a dot
    // that has text before it. For example, "config.JSON" and ".json" give none, while a bare
    // "json" gives json. An Accept header whose first type is known wins over that suffix. When
    // the first type is not known, as with "text/html, application/xhtml+xml", the choice falls
    // back to the suffix ("config.bin" gives bin). An Accept type that carries a parameter matches
    // nothing.
    const Case cases[] = {
        {"", "inputs.txt", format_type::txt},
        {"", "inputs.bin", format_type::bin},
        {"", "inputs.html", format_type::html},
        {"", "inputs.json", format_type::json},
        {"", "inputs", format_type::none},
        {"", "config.json", format_type::json},
        {"", "config", format_type::none},
        {"", "json", format_type::json},
        {"", ".json", format_type::none},
        {"", "config.", format_type::none},
        {"", "a.b.txt", format_type::txt},
        {"", "config.JSON", format_type::none},
        {"application/x-protobuf", "inputs", format_type::bin},
        {"application/json", "outputs", format_type::json},
        {"application/json, text/plain", "config.txt", format_type::json},
        {"text/html", "inputs", format_type::html},
        {"text/plain", "Outputs", format_type::txt},
        {"text/html", "Outputs.txt", format_type::html},
        {"text/html, application/xhtml+xml", "config.bin", format_type::bin},
        {"application/x-protobuf; q=1", "config", format_type::none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(get_format(headers_with(c.accept), c.resource), c.expected)
            << "Accept \"" << c.accept << "\", resource \"" << c.resource << "\"";
    }
    // Header names are exact-case.
    auto lower = std::make_shared<Dictionary>();
    (*lower)["accept"] = "application/json";
    // A lower-case "accept" key is not looked up, so the format falls back to the name "config",
    // which has no suffix.
    EXPECT_EQ(get_format(lower, "config"), format_type::none);
}

TEST(FormatChoice, LeadingNumber)
{
    EXPECT_EQ(get_resource_number("12abc"), 12);
    EXPECT_EQ(get_resource_number("abc12"), 0);
    // Eleven nines do not fit, and the result is expected as 0 rather than a cut-down value.
    EXPECT_EQ(get_resource_number("99999999999"), 0);
    EXPECT_EQ(get_resource_number("007"), 7);
}

TEST(MessageBodies, EachContentTypeNamesItsForm)
{
    qm4420::Config settings;
    settings.set_enabled(true);
    settings.set_serial_port("/dev/ttyS1");
    std::string wire;
    ASSERT_TRUE(settings.SerializeToString(&wire));

    // The content type picks the parser: wire bytes, protobuf text format or JSON.
    const auto from_wire = proto_as<qm4420::Config>("application/x-protobuf", body_of(wire));
    ASSERT_TRUE(from_wire);
    EXPECT_EQ(from_wire->serial_port(), "/dev/ttyS1");

    const auto from_text = proto_as<qm4420::Config>("text/plain", body_of("enabled: true retries: 4"));
    ASSERT_TRUE(from_text);
    EXPECT_EQ(from_text->retries(), 4u);

    // A charset parameter is tolerated on the JSON type, though the refused cases below reject the
    // same parameter on text/plain.
    const auto from_json =
        proto_as<qm4420::Config>("application/json; charset=utf-8", body_of("{\"enabled\":true}"));
    ASSERT_TRUE(from_json);
    EXPECT_TRUE(from_json->enabled());
    // A field the JSON leaves out keeps its default, here the empty string.
    EXPECT_EQ(from_json->uuid(), "");

    // An empty wire-format body is the empty message; empty JSON is not JSON.
    EXPECT_TRUE(proto_as<qm4420::Config>("application/x-protobuf", body_of("")));
    EXPECT_FALSE(proto_as<qm4420::Config>("application/json", body_of("")));
}

TEST(MessageBodies, RefusedBodiesAndTypes)
{
    struct Case
    {
        const char* content_type;
        const char* body;
    };
    // Each body must be refused. Cases include an unknown JSON field (not skipped), a truncated
    // value, a wrong value type, a bad boolean, an unknown text field, text strings whose bytes
    // are not UTF-8, and garbage wire bytes. Parameters on text/plain or the protobuf type, an
    // empty type and an unsupported type are refused as well.
    const Case cases[] = {
        {"application/json", "{\"unknownField\":1}"},
        {"application/json", "{\"enabled\":"},
        {"application/json", "{\"retries\":\"many\"}"},
        {"text/plain", "enabled: maybe"},
        {"text/plain", "no_such_field: 1"},
        // Not UTF-8: the wire form of such a message would not read back.
        {"text/plain", "serial_port: \"\\377\""},
        {"text/plain", "uuid: \"\\300\\200\""},
        {"application/x-protobuf", "\xff\xff\xff"},
        {"text/plain; charset=utf-8", "enabled: true"},
        {"application/x-protobuf; proto=qm4420.Config", ""},
        {"", "enabled: true"},
        {"application/xml", "<Config/>"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(proto_as<qm4420::Config>(c.content_type, body_of(c.body)))
            << c.content_type << " / " << c.body;
    }
    // A null stream gives no message instead of a crash.
    EXPECT_FALSE(proto_as<qm4420::Config>("text/plain", nullptr));
    // A null target message makes `parse_proto` report failure.
    EXPECT_FALSE(parse_proto("text/plain", body_of(""), nullptr));
}

TEST(FormFields, DecodedSplitAndArraysEnteredLast)
{
    struct Case
    {
        const char* body;
        Dictionary expected;
    };
    // Builds the expected Dictionary from a brace list, since `Case` needs a ready value.
    const auto dictionary = [](std::initializer_list<std::pair<const std::string, std::string>> entries) {
        Dictionary d;
        d.insert(entries);
        return d;
    };
    // "+" decodes to a space in both key and value. "x[]" entries are numbered in order and
    // entered after plain keys, so "x[0]=9" is overwritten by the first array item. A segment
    // without "=" is dropped, and "=empty" keeps an empty key. A later "a" replaces an earlier
    // one, and empty segments are skipped. Malformed escapes such as "%zz" stay as written.
    const Case cases[] = {
        {"enabled=on&serialPort=%2Fdev%2FttyS0&timeout=500",
         dictionary({{"enabled", "on"}, {"serialPort", "/dev/ttyS0"}, {"timeout", "500"}})},
        {"a+b=c+d", dictionary({{"a b", "c d"}})},
        {"x[]=1&x[]=2&x[0]=9", dictionary({{"x[0]", "1"}, {"x[1]", "2"}})},
        {"novalue&=empty&k=", dictionary({{"", "empty"}, {"k", ""}})},
        {"a=b=c&&a=d", dictionary({{"a", "d"}})},
        {"bad=%zz%4", dictionary({{"bad", "%zz%4"}})},
        {"", dictionary({})},
    };
    for (const auto& c : cases) {
        std::istringstream body(c.body);
        // `parse_form` hands back a pointer, and its contents are compared with the whole expected
        // map.
        EXPECT_EQ(*parse_form(body), c.expected) << c.body;
    }
}
