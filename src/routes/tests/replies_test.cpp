// Replies as they reach the wire: message replies in three forms with their
// entity tag, 304, status pages, the form page and header handling.
#include "route_server.h"
#include "routes/http_context.h"

#include "service.pb.h"

#include <google/protobuf/util/json_util.h>
#include <gtest/gtest.h>

using route_test::head;
using route_test::raw_request;

namespace {

// Fixture holding one live server per test; every helper reads the same settings store that the
// routes answer from, so expectations track whatever the test stored.
class Replies : public testing::Test
{
protected:
    // The stored settings as the routes see them now, after any set() the test made.
    std::shared_ptr<qm4420::Config> stored() const { return server.settings->get(); }
    // The tag every settings reply must carry: calc_hash over the stored message, so it changes
    // whenever the settings do.
    std::string tag() const { return calc_hash(std::shared_ptr<const google::protobuf::Message>(stored())); }
    // Sends GET through raw() and returns the reply bytes exactly as written, head and body, so
    // header order and spelling are checked too.
    std::string get(const std::string& path, const std::vector<std::string>& headers = {}) const
    {
        return server.raw(raw_request("GET", path, headers));
    }

    route_test::RouteServer server;
};

// The exact reply expected for a status: build_html with the reason as title and an empty body,
// announced as text/html with that page's byte length.
std::string status_page(const std::string& status_line, const std::string& title)
{
    const std::string page = *build_html(title, "");
    return head({status_line, "Content-Type: text/html", "Content-Length: " + std::to_string(page.size())}) +
           page;
}

} // namespace

// Each form's body is built here with the same protobuf calls (DebugString, MessageToJsonString,
// SerializeToString), so only the head lines are the routes' own and the bodies must match byte
// for byte.
TEST_F(Replies, MessageRepliesInEachFormCarryTheirTagAndLayout)
{
    const auto settings = stored();
    const std::string text = settings->DebugString();
    std::string json;
    ASSERT_TRUE(google::protobuf::util::MessageToJsonString(*settings, &json).ok());
    std::string wire;
    ASSERT_TRUE(settings->SerializeToString(&wire));

    EXPECT_EQ(get("/qm4420/config.txt"), head({"HTTP/1.1 200 OK", "Content-Type: text/plain",
                                               "Content-Length: " + std::to_string(text.size()),
                                               "ETag: " + tag(), "Cache-Control: no-store"}) +
                                             text);
    EXPECT_EQ(get("/qm4420/config.json"),
              head({"HTTP/1.1 200 OK", "Content-Type: application/json; charset=utf-8",
                    "Content-Length: " + std::to_string(json.size()), "ETag: " + tag(),
                    "Cache-Control: no-store"}) +
                  json);
    // Only the binary form adds Content-Disposition, naming the download config.pb.bin rather than
    // config.bin.
    EXPECT_EQ(get("/qm4420/config.bin"), head({"HTTP/1.1 200 OK", "Content-Type: application/x-protobuf",
                                               "Content-Disposition: attachment; filename=\"config.pb.bin\"",
                                               "Content-Length: " + std::to_string(wire.size()),
                                               "ETag: " + tag(), "Cache-Control: no-store"}) +
                                             wire);
    // JSON leaves defaults out and names fields in lower camel case.
    EXPECT_NE(json.find("\"serialPort\":\"/dev/ttyACM0\""), std::string::npos) << json;
    // The tag has a fixed length of 24 characters whatever the settings hold.
    EXPECT_EQ(tag().size(), 24u);
}

// An empty Config serializes to zero bytes: the head says Content-Length 0, nothing follows it,
// and the tag is the constant for no input.
TEST_F(Replies, EmptyMessageHasZeroLengthAndTheTagOfNoBytes)
{
    server.settings->set(std::make_shared<qm4420::Config>());
    EXPECT_EQ(get("/qm4420/config.bin"),
              head({"HTTP/1.1 200 OK", "Content-Type: application/x-protobuf",
                    "Content-Disposition: attachment; filename=\"config.pb.bin\"", "Content-Length: 0",
                    "ETag: 1B2M2Y8AsgTpgAmY7PhCfg==", "Cache-Control: no-store"}));
}

// The same settings tag is sent for the form page and all three message forms, since it is
// computed from the settings, not from the body.
TEST_F(Replies, OneTagForEveryFormAndNotModifiedOnlyForTheExactUnquotedTag)
{
    // A 304 here is the status line and the blank line alone, with no ETag or length.
    const std::string not_modified = "HTTP/1.1 304 Not Modified\r\n\r\n";
    for (const char* path :
         {"/qm4420/config", "/qm4420/config.txt", "/qm4420/config.json", "/qm4420/config.bin"}) {
        const auto reply = route_test::request("GET", server.url(path));
        EXPECT_EQ(reply.status, 200) << path;
        EXPECT_EQ(reply.header("ETag"), tag()) << path;
        // Only If-None-Match holding the bare tag, byte for byte, yields 304.
        EXPECT_EQ(get(path, {"If-None-Match: " + tag()}), not_modified) << path;
        // A quoted tag, the tag listed twice, and the wildcard all miss the exact comparison and
        // still get 200.
        for (const std::string& other : {"\"" + tag() + "\"", tag() + ", " + tag(), std::string("*")}) {
            EXPECT_EQ(route_test::request("GET", server.url(path), {"If-None-Match: " + other}).status, 200)
                << path << " with " << other;
        }
        // The header name is matched case-sensitively: "if-none-match" is not seen, so the reply
        // starts with 200.
        EXPECT_EQ(get(path, {"if-none-match: " + tag()}).rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << path;
    }
}

// The HTML page's head lists its headers in a different order from the message replies and has no
// Content-Length, so only the head is compared exactly and the page is checked by landmarks.
TEST_F(Replies, FormPageHeadCarriesTheSettingsTagWithoutLength)
{
    const std::string reply = get("/qm4420/config");
    const std::string expected_head = head({"HTTP/1.1 200 OK", "Content-Type: text/html; charset=utf-8",
                                            "Cache-Control: no-cache, no-store", "ETag: " + tag()});
    ASSERT_EQ(reply.substr(0, expected_head.size()), expected_head);
    const std::string page = reply.substr(expected_head.size());
    EXPECT_EQ(page.rfind("<!DOCTYPE html><html><head><meta charset=\"UTF-8\">", 0), 0u);
    EXPECT_NE(page.find("<script src=\"/qm4420/assets/qm4420.js\"></script>"), std::string::npos);
    EXPECT_NE(page.find("<form class=\"config\" method=\"post\">"), std::string::npos);
    // 28 is the length of the closing tags "</form></main></body></html>", so the page must end
    // with exactly them.
    EXPECT_EQ(page.substr(page.size() - 28), "</form></main></body></html>");
    // The form page is the same reply through "Accept" and through ".html".
    EXPECT_EQ(get("/qm4420/config.html"), reply);
    // "Accept: text/html" on the bare path picks the same page as the .html suffix.
    EXPECT_EQ(get("/qm4420/config", {"Accept: text/html"}), reply);
}

// A missing asset, a reboot and a restart each reply with the build_html page whose title is the
// reason phrase of their status.
TEST_F(Replies, StatusRepliesCarryThePageTitledWithTheReasonText)
{
    EXPECT_EQ(get("/qm4420/assets/missing.css"), status_page("HTTP/1.1 404 Not Found", "Not Found"));
    EXPECT_EQ(server.raw(raw_request("POST", "/quellorn/syscontrol/1.0/reboot")),
              status_page("HTTP/1.1 200 OK", "OK"));
    EXPECT_EQ(server.raw(raw_request("POST", "/quellorn/syscontrol/1.0/restart")),
              status_page("HTTP/1.1 500 Internal Server Error", "Internal Server Error"));
    // With an empty body, build_html still writes the h1 with the title and an empty h3 in main.
    EXPECT_NE(build_html("OK", "")->find("<header><h1>OK</h1></header><main id=\"content\"><h3></h3></main>"),
              std::string::npos);
}

// Two Accept lines are sent; the reply is JSON, so the later value replaced the earlier HTML one.
TEST_F(Replies, RepeatedHeaderKeepsItsLastValue)
{
    const auto reply = route_test::request("GET", server.url("/qm4420/config"),
                                           {"Accept: text/html", "Accept: application/json"});
    EXPECT_EQ(reply.header("Content-Type"), "application/json; charset=utf-8");
}
