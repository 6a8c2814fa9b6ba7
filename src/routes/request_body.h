#pragma once
// Request bodies: read from the connection, bounded by what a route accepts,
// and turned into protobuf messages or form fields.

#include "cache.h"
#include "routes/http_context.h"
#include "settings/settings_checks.h"

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>

// Largest configuration document taken: the largest one served.
inline constexpr long long document_body_limit = config_served_limit;
// Largest body of the settings form and of the small documents.
inline constexpr long long settings_body_limit = settings_text_limit;

// The forms a message body comes in, named by its content type:
// "application/x-protobuf" wire format, "text/plain" text format, and
// "application/json" anywhere in it JSON; any other type is none of them.
enum class message_form
{
    wire,
    text,
    json,
    none,
};
message_form message_form_of(const std::string& content_type);

// The largest body of a message in each form, and of any other type (which
// no parse takes: the wire limit).
struct message_body_limits
{
    long long wire;
    long long text;
    long long json;

    long long of(const std::string& content_type) const;
};

// The limits of a message whose wire form is at most `wire` bytes: its text
// and JSON escape every byte at worst as above.
constexpr message_body_limits body_limits_of(long long wire)
{
    return {wire, text_escaping * wire + printed_framing_room, json_escaping * wire + printed_framing_room};
}

// The bytes of a varint.
constexpr long long varint_size(unsigned long long value)
{
    return value < 0x80 ? 1 : 1 + varint_size(value >> 7);
}
// The wire bytes of a length-delimited field of a small number (a key of
// one byte) holding `content` bytes.
constexpr long long delimited_field_size(long long content)
{
    return 1 + varint_size(static_cast<unsigned long long>(content)) + content;
}

// The settings routes take what they serve: the stored settings, at most
// settings_stored_limit in wire format, in each form.
inline constexpr message_body_limits settings_message_limits = body_limits_of(settings_stored_limit);
static_assert(settings_message_limits.text == settings_text_import_limit,
              "--import takes the settings text the routes take");

// The settings half of a backup record in wire format: the settings field,
// key and length included (see wire_fields_within).
inline constexpr long long backup_settings_half_limit = delimited_field_size(settings_stored_limit);
// A backup record holds the settings and the document as served.
inline constexpr message_body_limits backup_body_limits =
    body_limits_of(backup_settings_half_limit + delimited_field_size(config_served_limit));

// Gives the memory a large request body leaves behind back to the system
// when it is destroyed.
struct large_body_release
{
    // How many bytes of body were read.
    long long body_size = 0;

    large_body_release() = default;
    large_body_release(const large_body_release&) = delete;
    large_body_release& operator=(const large_body_release&) = delete;
    ~large_body_release();
};

// The headers and the body of a request.
struct request_parts
{
    // Declared first, so it is destroyed last, after the body.
    large_body_release release;
    std::shared_ptr<Dictionary> headers;
    // Null when the body could not be read.
    std::shared_ptr<std::iostream> body;
    std::string content_type() const { return lookup(*headers, "Content-Type"); }
};

// Reads the request's headers and its whole body, whether its length is
// announced or it is sent in chunks. False when the body is larger than the
// limit: a body announced above it is not read at all, a chunked one only
// until it passes the limit. The caller then answers 413.
bool read_request(mg_connection* connection, long long limit, request_parts& parts);
// read_request with the limit of the form the request's content type names.
bool read_request(mg_connection* connection, const message_body_limits& limits, request_parts& parts);

// The body as text; empty when it could not be read.
std::string get_body_str(const request_parts& parts);

// Whether the message's wire form reads back. The text format and the
// settings form take strings that are not UTF-8, which the wire format
// refuses to read: stored, such settings would make the settings file
// unreadable and the service fall back to its defaults at the next start.
bool reads_back(const google::protobuf::Message& message);

// Whether the fields of a message in wire format, but for the
// length-delimited field numbered `exempt`, take at most `limit` bytes:
// every field counts all its bytes, key and length included; the exempt
// number in another wire type counts too. False also for text that is not
// wire format, which no parse takes either. It reads the fields without
// keeping them: protobuf builds objects for every group of fields a message
// does not know, and for every field of bytes, many times their two bytes,
// so a body of such fields is bounded before it is parsed.
bool wire_fields_within(const std::string& bytes, int exempt, std::size_t limit);

// Parses the body into the message in the form the content type names (see
// message_form; JSON with unknown fields refused). Strings must be UTF-8 in
// every form.
bool parse_proto(const std::string& content_type, const std::shared_ptr<std::iostream>& body,
                 const std::shared_ptr<google::protobuf::Message>& message);

// parse_proto over a body already copied out as one block, in which every
// reader takes it.
bool parse_proto(const std::string& content_type, const std::string& bytes,
                 google::protobuf::Message& message);

// A new T parsed from the body, or null.
template <typename T>
std::shared_ptr<T> proto_as(const std::string& content_type, const std::shared_ptr<std::iostream>& body)
{
    if (!body) {
        return nullptr;
    }
    auto message = std::make_shared<T>();
    return parse_proto(content_type, body, message) ? message : nullptr;
}

// A new T parsed from a body already copied out, or null.
template <typename T>
std::shared_ptr<T> proto_from_bytes(const std::string& content_type, const std::string& bytes)
{
    auto message = std::make_shared<T>();
    return parse_proto(content_type, bytes, *message) ? message : nullptr;
}

// The fields of a URL-encoded form body, names and values decoded; fields
// named "x[]" become "x[0]", "x[1]", ... Never null, never fails.
std::shared_ptr<Dictionary> parse_form(std::istream& body);
