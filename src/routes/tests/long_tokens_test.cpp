// Bodies as long as each route takes, made of one long token (a number, a
// key, a string, a comment) in every body format: each is taken or refused
// for what it says, and a refused one changes nothing.
#include "route_server.h"

#include "qm_test/file_bytes.h"
#include "routes/request_body.h"
#include "service.pb.h"

#include <google/protobuf/stubs/logging.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A configuration document the backup route takes.
const std::string good_xml = "<Config><Outputs/></Config>";

// `head` and `tail` with as many `filler` between them as make `size` bytes.
std::string token_body(const std::string& head, char filler, const std::string& tail, long long size)
{
    // `size` must be at least the lengths of `head` and `tail` together. For example, head "{",
    // tail ":1}" and size 10 give "{aaaaaa:1}" with six fillers.
    return head + std::string(static_cast<std::size_t>(size) - head.size() - tail.size(), filler) + tail;
}

// Loads the sample configuration document before each test, so backup cases have a stored document
// that a refused request must leave as it was.
class LongTokens : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.documents->parse_config_from_string(route_test::sample_config()));
    }

    // Owns the running server and its directory for the length of one test.
    route_test::RouteServer server;
    // protobuf reports a text that does not parse with the token it stopped
    // at, here a megabyte or more.
    google::protobuf::LogSilencer quiet;
};

// One request to send and what must follow from it.
struct Case
{
    const char* name;
    const char* method;
    const char* path;
    const char* type;
    std::string body;
    // 0: refused with 400 and nothing changed.
    long status;
    // What a body that was taken stored.
    std::function<void(const qm4420::Config&)> stored;
};

} // namespace

TEST_F(LongTokens, EachIsTakenOrRefusedForWhatItSays)
{
    // Settings bodies are sized to the settings body limit and backup bodies to the document body
    // limit, so every token body is exactly as long as its route takes.
    const long long settings_size = settings_body_limit;
    const long long backup_size = document_body_limit;
    const auto rev_one = [](const qm4420::Config& s) { EXPECT_EQ(s.rev(), 1); };
    // Checks that the whole long port arrived, with no byte other than 'a', rather than a
    // truncated or altered copy.
    const auto long_port = [](const qm4420::Config& s) {
        EXPECT_GT(s.serial_port().size(), 1000000u);
        EXPECT_EQ(s.serial_port().find_first_not_of('a'), std::string::npos);
    };
    const auto enabled = [](const qm4420::Config& s) { EXPECT_TRUE(s.enabled()); };
    qm4420::Config port;
    // 64 bytes under the limit leave room for the field's key and length, so the serialized wire
    // body stays within the settings body size.
    port.set_serial_port(std::string(settings_size - 64, 'a'));
    // The document ends in a comment half as long as the record allows
    // (libxml2 takes comments of up to 10 MB).
    const std::string commented_xml = good_xml + "<!--" + std::string(backup_size / 2, 'a') + "-->";
    qm4420::Backup commented;
    commented.mutable_config()->set_enabled(true);
    commented.set_xml(commented_xml);

    // The expectations differ by format. A JSON number "1.000…" is taken as rev 1, but the same
    // token in text format is refused. A long integer is refused in JSON and in text, while the
    // form route still answers 200 and the stored timeout is expected as 1000. Long keys or
    // identifiers are refused everywhere. Long strings are taken in every format, and in backups
    // the long string is a comment inside the document.
    const Case cases[] = {
        // Settings.
        {"JSON number", "PUT", "/qm4420/config", "application/json",
         token_body("{\"rev\":1.", '0', "}", settings_size), 200, rev_one},
        {"JSON unquoted key", "PUT", "/qm4420/config", "application/json",
         token_body("{", 'a', ":1}", settings_size), 0, nullptr},
        {"JSON integer", "PUT", "/qm4420/config", "application/json",
         token_body("{\"timeoutMilliseconds\":1", '0', "}", settings_size), 0, nullptr},
        {"JSON string", "PUT", "/qm4420/config", "application/json",
         token_body("{\"serialPort\":\"", 'a', "\"}", settings_size), 200, long_port},
        {"text identifier", "PUT", "/qm4420/config", "text/plain", token_body("", 'a', ": 1", settings_size),
         0, nullptr},
        {"text integer", "PUT", "/qm4420/config", "text/plain",
         token_body("timeout_milliseconds: 1", '0', "", settings_size), 0, nullptr},
        {"text number", "PUT", "/qm4420/config", "text/plain", token_body("rev: 1.", '0', "", settings_size),
         0, nullptr},
        {"text string", "PUT", "/qm4420/config", "text/plain",
         token_body("serial_port: \"", 'a', "\"", settings_size), 200, long_port},
        {"wire string", "PUT", "/qm4420/config", "application/x-protobuf", port.SerializeAsString(), 200,
         long_port},
        {"form value", "POST", "/qm4420/config", "application/x-www-form-urlencoded",
         token_body("enabled=on&serialPort=", 'a', "", settings_size), 200, long_port},
        {"form number", "POST", "/qm4420/config", "application/x-www-form-urlencoded",
         token_body("enabled=on&timeout=1", '0', "", settings_size), 200,
         [](const qm4420::Config& s) { EXPECT_EQ(s.timeout_milliseconds(), 1000u); }},
        // Backup records.
        {"JSON number", "PUT", "/qm4420/backup", "application/json",
         token_body("{\"xml\":\"" + good_xml + "\",\"config\":{\"rev\":1.", '0', "}}", backup_size), 200,
         rev_one},
        {"JSON unquoted key", "PUT", "/qm4420/backup", "application/json",
         token_body("{\"xml\":\"" + good_xml + "\",\"config\":{", 'a', ":1}}", backup_size), 0, nullptr},
        {"JSON integer", "PUT", "/qm4420/backup", "application/json",
         token_body("{\"xml\":\"" + good_xml + "\",\"config\":{\"timeoutMilliseconds\":1", '0', "}}",
                    backup_size),
         0, nullptr},
        {"JSON string", "PUT", "/qm4420/backup", "application/json",
         "{\"config\":{\"enabled\":true},\"xml\":\"" + commented_xml + "\"}", 200, enabled},
        {"text identifier", "PUT", "/qm4420/backup", "text/plain", token_body("", 'a', ": 1", backup_size), 0,
         nullptr},
        {"text integer", "PUT", "/qm4420/backup", "text/plain",
         token_body("xml: \"" + good_xml + "\" config { timeout_milliseconds: 1", '0', " }", backup_size), 0,
         nullptr},
        {"text number", "PUT", "/qm4420/backup", "text/plain",
         token_body("xml: \"" + good_xml + "\" config { rev: 1.", '0', " }", backup_size), 0, nullptr},
        {"text string", "PUT", "/qm4420/backup", "text/plain",
         "config { enabled: true } xml: \"" + commented_xml + "\"", 200, enabled},
        {"wire string", "PUT", "/qm4420/backup", "application/x-protobuf", commented.SerializeAsString(), 200,
         enabled},
    };
    // State is captured again before each request, so a refused case is compared with what the
    // case just before it left.
    for (const auto& c : cases) {
        const std::string what = std::string(c.method) + " " + c.path + " " + c.name;
        const auto before = *server.settings->get();
        const std::string file_before = qm_test::read_bytes(server.dir.file("qm4420.conf"));
        const std::string xml_before = server.documents->save_config_to_string();
        const auto reply = route_test::request(c.method, server.url(c.path),
                                               {std::string("Content-Type: ") + c.type}, c.body);
        // A status of 0 marks a case that must be refused with 400. Settings, the settings file
        // and the document must all be unchanged.
        if (c.status == 0) {
            EXPECT_EQ(reply.status, 400) << what;
            server.expect_unchanged(before, what);
            EXPECT_EQ(qm_test::read_bytes(server.dir.file("qm4420.conf")), file_before) << what;
            EXPECT_EQ(server.documents->save_config_to_string(), xml_before) << what;
            continue;
        }
        EXPECT_EQ(reply.status, c.status) << what;
        // A taken body must raise the change notice. `take` also consumes it, so the next case
        // starts without a pending notice.
        EXPECT_TRUE(server.settings_changed->take()) << what;
        // Each taken case runs its own check on what was stored.
        c.stored(*server.settings->get());
    }
}
