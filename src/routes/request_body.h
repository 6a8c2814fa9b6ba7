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

// Largest body any route accepts: a configuration document.
inline constexpr long long document_body_limit = config_document_limit;
// Largest body of the settings and of the small documents.
inline constexpr long long settings_body_limit = settings_text_limit;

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

// The body as text; empty when it could not be read.
std::string get_body_str(const request_parts& parts);

// Whether the message's wire form reads back. The text format and the
// settings form take strings that are not UTF-8, which the wire format
// refuses to read: stored, such settings would make the settings file
// unreadable and the service fall back to its defaults at the next start.
bool reads_back(const google::protobuf::Message& message);

// Whether the fields of a message in wire format, but for the one numbered
// `exempt`, take at most `limit` bytes: a length-delimited field counts its
// content, any other field all its bytes. False also for text that is not
// wire format, which no parse takes either. It reads the fields without
// keeping them: protobuf builds objects for every group of fields a message
// does not know, many times the group's two bytes, so a body of such groups
// is bounded before it is parsed.
bool wire_fields_within(const std::string& bytes, int exempt, std::size_t limit);

// Parses the body into the message in the form the content type names:
// "application/x-protobuf" wire format, "text/plain" text format, and
// "application/json" anywhere in it JSON (unknown fields refused). Strings
// must be UTF-8 in every form.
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
