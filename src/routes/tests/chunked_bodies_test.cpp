// Request bodies sent in chunks ("Transfer-Encoding: chunked", as `curl -T -`
// and many HTTP libraries send them) are read whole by every route, under the
// same limits as bodies of an announced length.
#include "route_server.h"

#include "config/config_root.h"
#include "config/outputs.h"
#include "routes/request_body.h"
#include "service.pb.h"

#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

using google::protobuf::util::MessageDifferencer;

namespace {

// The body in chunks of `piece` bytes, then the last chunk.
std::string in_chunks(const std::string& body, size_t piece = 7)
{
    // Each chunk is its length in lowercase hexadecimal, CRLF, its bytes and CRLF, and the body
    // ends with the last chunk "0" and an empty trailer. For example, a 10-byte body with `piece`
    // 7 becomes "7\r\n", 7 bytes, "\r\n3\r\n", 3 bytes, "\r\n0\r\n\r\n"; an empty body is only the
    // last chunk.
    std::string encoded;
    // `substr` gives fewer than `piece` bytes at the end, so the final data chunk is shorter and
    // carries its own size.
    for (size_t at = 0; at < body.size(); at += piece) {
        const std::string part = body.substr(at, piece);
        char size[16];
        // `%zx` prints the `size_t` in hexadecimal, as chunked framing requires: a 64 KiB chunk is
        // announced as "10000".
        std::snprintf(size, sizeof size, "%zx", part.size());
        encoded += std::string(size) + "\r\n" + part + "\r\n";
    }
    return encoded + "0\r\n\r\n";
}

// The text followed by spaces up to `size` bytes, which the text format
// skips.
std::string padded(const std::string& text, long long size)
{
    // `size` must be at least the text's length; the padding is the difference, so the result is
    // exactly `size` bytes long.
    return text + std::string(static_cast<size_t>(size) - text.size(), ' ');
}

// The request has no Content-Length, so the server can find the body's end only from the chunk
// framing, including the last chunk.
std::string chunked_request(const std::string& method, const std::string& path, const std::string& type,
                            const std::string& encoded_body)
{
    return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + type +
           "\r\nTransfer-Encoding: chunked\r\n\r\n" + encoded_body;
}

// For example, "HTTP/1.1 200 OK". If the reply has no CRLF, `find` gives npos and the whole reply
// is returned.
std::string status_line(const std::string& reply)
{
    return reply.substr(0, reply.find("\r\n"));
}

// Every field holds a non-default value, so each one differs from the empty settings that each
// case starts from, and storing them shows in the comparison.
qm4420::Config sample_settings()
{
    qm4420::Config settings;
    settings.set_rev(1);
    settings.set_enabled(true);
    settings.set_serial_port("/dev/ttyS4");
    settings.set_timeout_milliseconds(700);
    settings.set_retries(3);
    settings.set_min_brightness(15);
    settings.set_max_brightness(85);
    settings.set_uuid("c0ffee00-0000-4000-8000-000000000000");
    return settings;
}

// The protobuf text format, as the route reads it for a "text/plain" body.
std::string text_of(const google::protobuf::Message& message)
{
    std::string text;
    google::protobuf::TextFormat::PrintToString(message, &text);
    return text;
}

class ChunkedBodies : public testing::Test
{
protected:
    std::string send(const std::string& method, const std::string& path, const std::string& type,
                     const std::string& encoded_body) const
    {
        // The request goes out as raw bytes, so the chunk framing built here reaches the server
        // unchanged.
        return server.raw(chunked_request(method, path, type, encoded_body), true);
    }

    route_test::RouteServer server;
};

} // namespace

TEST_F(ChunkedBodies, EveryRouteReadsTheWholeBody)
{
    const qm4420::Config settings = sample_settings();
    // The backup route takes both halves, the settings and the configuration XML, in one
    // wire-format record.
    qm4420::Backup record;
    *record.mutable_config() = settings;
    record.set_xml(route_test::sample_config(25.0f, 75.0f));

    struct Case
    {
        std::string method, path, type, body;
        // What must hold once the reply is in.
        std::function<void(const route_test::RouteServer&)> check;
        // The size of the chunks the body is sent in.
        size_t piece = 7;
    };
    // Compares the stored settings field by field with the sample and prints them when they
    // differ.
    const auto settings_stored = [settings](const route_test::RouteServer& s) {
        EXPECT_TRUE(MessageDifferencer::Equals(*s.settings->get(), settings))
            << s.settings->get()->DebugString();
    };
    const Case cases[] = {
        {"PUT", "/qm4420/config", "text/plain", text_of(settings), settings_stored},
        {"PUT", "/qm4420/config", "application/x-protobuf", settings.SerializeAsString(), settings_stored},
        // Exactly the route's limit is still read, here in chunks of 64 KiB.
        {"PUT", "/qm4420/config", "text/plain", padded(text_of(settings), settings_message_limits.text),
         settings_stored, 64 * 1024},
        {"POST", "/qm4420/config", "application/x-www-form-urlencoded",
         "enabled=on&serialPort=%2Fdev%2FttyS5&timeout=600&retries=4&min=10&max=90",
         [](const route_test::RouteServer& s) {
             const auto stored = s.settings->get();
             EXPECT_TRUE(stored->enabled());
             EXPECT_EQ(stored->serial_port(), "/dev/ttyS5");
             EXPECT_EQ(stored->retries(), 4u);
             EXPECT_EQ(stored->max_brightness(), 90u);
         }},
        {"PUT", "/qm4420/backup", "application/x-protobuf", record.SerializeAsString(), settings_stored},
        {"PUT", "/quellorn/syscontrol/1.0/configuration", "text/xml",
         route_test::sample_config(5.0f, 95.0f, 3),
         [](const route_test::RouteServer& s) {
             EXPECT_EQ(s.settings->get()->min_brightness(), 5u);
             const auto config = s.documents->get_config();
             const auto* output = dynamic_cast<const VpCfg::CVessix6Output*>(config->Outputs[0]);
             ASSERT_NE(output, nullptr);
             EXPECT_EQ(output->DisplayInterfaces.size(), 3u);
         }},
        {"PUT", "/quellorn/syscontrol/1.0/configuration/output/0/dimming", "text/xml",
         "<Dimming><MaxLevel>66</MaxLevel></Dimming>",
         [](const route_test::RouteServer& s) { EXPECT_EQ(s.settings->get()->max_brightness(), 66u); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.path + " " + c.type + ", " + std::to_string(c.body.size()) +
                     " bytes");
        // The configuration and the settings are reset before each case, so a check cannot pass on
        // what an earlier case stored.
        ASSERT_TRUE(server.documents->parse_config_from_string(route_test::sample_config()));
        server.settings->set(std::make_shared<qm4420::Config>());
        // The body is encoded here with the case's own chunk size, so the same body can be tried
        // in small or large chunks.
        const std::string reply = send(c.method, c.path, c.type, in_chunks(c.body, c.piece));
        EXPECT_EQ(status_line(reply), "HTTP/1.1 200 OK");
        c.check(server);
    }
}

// A chunked body above the route's limit is refused once it passes the
// limit; one that breaks off or is malformed is a read failure. Neither
// changes anything.
TEST_F(ChunkedBodies, OversizedBrokenAndMalformedBodiesChangeNothing)
{
    // The notifiers are drained before the cases, so the check after each refused request sees
    // only a change that request caused.
    ASSERT_TRUE(server.documents->parse_config_from_string(route_test::sample_config()));
    const qm4420::Config before = *server.settings->get();
    const std::string config_before = server.documents->save_config_to_string();
    server.settings_changed->take();
    server.config_changed->take();
    const std::string settings_text = text_of(sample_settings());

    struct Case
    {
        std::string what, method, path, type, encoded, status;
    };
    // Just over the settings text's and the form's limits, in chunks of 64 KiB.
    const std::string over_limit = in_chunks(std::string(settings_message_limits.text + 1, ' '), 64 * 1024);
    const std::string form_over_limit = in_chunks(std::string(settings_body_limit + 1, ' '), 64 * 1024);
    // A complete, valid encoding; the case "no last chunk" cuts its final 5 bytes, which are
    // exactly "0\r\n\r\n".
    const std::string whole = in_chunks(settings_text);
    // Settings the route would store, one byte beyond its limit.
    const std::string settings_over_limit =
        in_chunks(padded(settings_text, settings_message_limits.text + 1), 64 * 1024);
    // The "cut inside a chunk" case announces 0xff = 255 bytes but sends 8; "form cut off"
    // announces 0x20 = 32 but sends 10.
    const Case cases[] = {
        {"over the limit", "PUT", "/qm4420/config", "text/plain", over_limit, "HTTP/1.1 413"},
        {"settings one byte over the limit", "PUT", "/qm4420/config", "text/plain", settings_over_limit,
         "HTTP/1.1 413"},
        {"form over the limit", "POST", "/qm4420/config", "application/x-www-form-urlencoded",
         form_over_limit, "HTTP/1.1 413"},
        {"no last chunk", "PUT", "/qm4420/config", "text/plain", whole.substr(0, whole.size() - 5),
         "HTTP/1.1 400"},
        {"cut inside a chunk", "PUT", "/quellorn/syscontrol/1.0/configuration", "text/xml", "ff\r\n<Config>",
         "HTTP/1.1 400"},
        {"size not hexadecimal", "PUT", "/qm4420/backup", "text/plain", "zz\r\nxx\r\n0\r\n\r\n",
         "HTTP/1.1 400"},
        {"form cut off", "POST", "/qm4420/config", "application/x-www-form-urlencoded", "20\r\nenabled=on",
         "HTTP/1.1 500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string reply = send(c.method, c.path, c.type, c.encoded);
        // Only the status prefix is compared, so a reply passes on its code whatever reason phrase
        // follows.
        EXPECT_EQ(status_line(reply).substr(0, c.status.size()), c.status) << status_line(reply);
        // The settings, the saved configuration and the configuration notifier are all checked
        // after every case, whatever its status.
        server.expect_unchanged(before, c.what);
        EXPECT_EQ(server.documents->save_config_to_string(), config_before);
        EXPECT_FALSE(server.config_changed->take());
    }
}
