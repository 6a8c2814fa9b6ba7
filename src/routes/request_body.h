#pragma once
// Request bodies: read from the connection, bounded by what a route accepts,
// and turned into protobuf messages or form fields.

#include "routes/http_context.h"

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>

// Largest body any route accepts: a configuration document.
inline constexpr long long document_body_limit = 16LL * 1024 * 1024;
// Largest body of the settings and of the small documents.
inline constexpr long long settings_body_limit = 1LL * 1024 * 1024;

// Whether the request announces a body longer than the limit; such a
// request is answered 413 before any of its body is read.
bool body_too_large(const mg_request_info* info, long long limit);
// Answers 413 and returns true when the request on the connection announces
// a body above the limit; nothing of the body is read.
bool refuse_oversized(mg_connection* connection, long long limit);

// The headers and the body of a request.
struct request_parts
{
    std::shared_ptr<Dictionary> headers;
    // Null when the body could not be read.
    std::shared_ptr<std::iostream> body;
    std::string content_type() const { return lookup(*headers, "Content-Type"); }
};

// Reads the request's headers and body; answers 413 and gives false,
// without reading the body, when it announces more than the limit.
bool read_request(mg_connection* connection, long long limit, request_parts& parts);

// The whole body the request announces, positioned at its start; empty
// without a length; null when reading fails (the peer closed or the server's
// request time-out passed before the announced length arrived). Callers
// refuse a body above their limit before reading it.
std::shared_ptr<std::iostream> get_body(mg_connection* connection, const mg_request_info* info);
// The body as text; empty when it cannot be read.
std::string get_body_str(mg_connection* connection, const mg_request_info* info);

// Whether the message's wire form reads back. The text format and the
// settings form take strings that are not UTF-8, which the wire format
// refuses to read: stored, such settings would make the settings file
// unreadable and the service fall back to its defaults at the next start.
bool reads_back(const google::protobuf::Message& message);

// Parses the body into the message in the form the content type names:
// "application/x-protobuf" wire format, "text/plain" text format, and
// "application/json" anywhere in it JSON (unknown fields refused). Strings
// must be UTF-8 in every form.
bool parse_proto(const std::string& content_type, const std::shared_ptr<std::iostream>& body,
                 const std::shared_ptr<google::protobuf::Message>& message);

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

// The fields of a URL-encoded form body, names and values decoded; fields
// named "x[]" become "x[0]", "x[1]", ... Never null, never fails.
std::shared_ptr<Dictionary> parse_form(std::istream& body);
