#include "routes/request_body.h"

#include "cache.h"
#include "memory_release.h"
#include "text_helpers.h"
#include "tulvar/bytes.h"
#include "tulvar/log.h"
#include "tulvar/uri_encoding.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <civetweb.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/type_resolver.h>
#include <google/protobuf/util/type_resolver_util.h>
#include <google/protobuf/wire_format_lite.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>
#include <vector>

namespace {

// A body sent in chunks: CivetWeb then reports no length and decodes the
// chunks itself.
bool is_chunked(mg_connection* connection, const mg_request_info& info)
{
    const char* encoding = mg_get_header(connection, "Transfer-Encoding");
    return info.content_length < 0 && encoding != nullptr && mg_strcasecmp(encoding, "chunked") == 0;
}

enum class body_outcome
{
    read,
    unreadable,
    too_large,
};

// Appends the body to the stream: the announced length, or for a chunked
// body everything up to its last chunk, but never more than the limit.
// A request with neither has no body. A body may come as slowly as its
// client sends it: CivetWeb gives up a read in which no byte comes within
// its request time-out, so a client that stalls frees its worker.
body_outcome read_body(mg_connection* connection, const mg_request_info& info, long long limit,
                       std::ostream& body)
{
    if (info.content_length > limit) {
        return body_outcome::too_large;
    }
    const bool chunked = is_chunked(connection, info);
    long long remaining = chunked ? limit + 1 : info.content_length;
    char buffer[16 * 1024];
    while (remaining > 0) {
        const int count = mg_read(connection, buffer, sizeof buffer);
        if (count == 0 && chunked) {
            return body_outcome::read; // the last chunk
        }
        if (count <= 0) {
            // The peer closed or stalled, or the chunks were malformed.
            tulvar::Log(tulvar::TraceLevel::Error) << "mg_read failed";
            return body_outcome::unreadable;
        }
        const long long taken = std::min<long long>(count, remaining);
        body.write(buffer, taken);
        remaining -= taken;
    }
    return chunked ? body_outcome::too_large : body_outcome::read;
}

} // namespace

large_body_release::~large_body_release()
{
    // A large document leaves the allocator holding several times its size
    // (the body, its text, the parsed trees and their copies), spread over
    // the workers' arenas, and it would keep that memory while the service
    // idles. The parts of a request are released last in its handler, after
    // everything made from them, and this after the body itself.
    if (body_size >= static_cast<long long>(large_document_size)) {
        release_free_memory();
    }
}

bool read_request(mg_connection* connection, long long limit, request_parts& parts)
{
    const mg_request_info* info = mg_get_request_info(connection);
    parts.headers = get_headers(info);
    auto body = std::make_shared<std::stringstream>();
    parts.body = body;
    if (info == nullptr) {
        return true;
    }
    const body_outcome outcome = read_body(connection, *info, limit, *body);
    parts.release.body_size = static_cast<long long>(body->tellp());
    if (outcome != body_outcome::read) {
        parts.body = nullptr;
        return outcome != body_outcome::too_large;
    }
    body->seekg(0);
    return true;
}

bool read_request(mg_connection* connection, const message_body_limits& limits, request_parts& parts)
{
    // The type as the parse reads it.
    parts.headers = get_headers(mg_get_request_info(connection));
    return read_request(connection, limits.of(parts.content_type()), parts);
}

std::string get_body_str(const request_parts& parts)
{
    return tulvar::copy_to_string(parts.body);
}

namespace {

// protobuf's JSON reader reads a token that a block of its input leaves
// unfinished again from its start at every new block, so a body read block
// by block costs the square of its longest token: it gets the whole body as
// one block.
bool parse_json(const std::string& body, google::protobuf::Message& message)
{
    namespace pb = google::protobuf;
    const std::string type_url = "/" + message.GetDescriptor()->full_name();
    std::unique_ptr<pb::util::TypeResolver> resolver(
        pb::util::NewTypeResolverForDescriptorPool("", pb::DescriptorPool::generated_pool()));
    std::string binary;
    const auto status = pb::util::JsonToBinaryString(resolver.get(), type_url, body, &binary);
    if (!status.ok()) {
        return false;
    }
    return message.ParseFromString(binary);
}

} // namespace

bool wire_fields_within(const std::string& bytes, int exempt, std::size_t limit)
{
    using google::protobuf::internal::WireFormatLite;
    google::protobuf::io::CodedInputStream input(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                 static_cast<int>(bytes.size()));
    std::size_t counted = 0;
    while (!input.ExpectAtEnd()) {
        const int start = input.CurrentPosition();
        const std::uint32_t tag = input.ReadTag();
        if (tag == 0) {
            return false;
        }
        const bool delimited =
            WireFormatLite::GetTagWireType(tag) == WireFormatLite::WIRETYPE_LENGTH_DELIMITED;
        std::uint64_t length = 0;
        // A length is read whole: one past the bytes left is refused, not
        // cut to the bits that fit.
        if (delimited ? !input.ReadVarint64(&length) ||
                            length > bytes.size() - static_cast<std::size_t>(input.CurrentPosition()) ||
                            !input.Skip(static_cast<int>(length))
                      : !WireFormatLite::SkipField(&input, tag)) {
            return false;
        }
        if (!delimited || WireFormatLite::GetTagFieldNumber(tag) != exempt) {
            counted += static_cast<std::size_t>(input.CurrentPosition() - start);
            if (counted > limit) {
                return false;
            }
        }
    }
    return true;
}

bool reads_back(const google::protobuf::Message& message)
{
    std::unique_ptr<google::protobuf::Message> copy(message.New());
    return copy->ParseFromString(message.SerializeAsString());
}

message_form message_form_of(const std::string& content_type)
{
    if (content_type == "application/x-protobuf") {
        return message_form::wire;
    }
    if (content_type == "text/plain") {
        return message_form::text;
    }
    if (content_type.find("application/json") != std::string::npos) {
        return message_form::json;
    }
    return message_form::none;
}

long long message_body_limits::of(const std::string& content_type) const
{
    switch (message_form_of(content_type)) {
    case message_form::text:
        return text;
    case message_form::json:
        return json;
    case message_form::wire:
    case message_form::none:
        break;
    }
    return wire;
}

bool parse_proto(const std::string& content_type, const std::string& bytes,
                 google::protobuf::Message& message)
{
    switch (message_form_of(content_type)) {
    case message_form::wire:
        return message.ParseFromString(bytes);
    case message_form::text:
        return google::protobuf::TextFormat::ParseFromString(bytes, &message) && reads_back(message);
    case message_form::json:
        return parse_json(bytes, message);
    case message_form::none:
        break;
    }
    return false;
}

bool parse_proto(const std::string& content_type, const std::shared_ptr<std::iostream>& body,
                 const std::shared_ptr<google::protobuf::Message>& message)
{
    // Every reader gets the body as one block, copied once.
    return body && message && parse_proto(content_type, tulvar::copy_to_string(body), *message);
}

std::shared_ptr<Dictionary> parse_form(std::istream& body)
{
    auto fields = std::make_shared<Dictionary>();
    std::map<std::string, std::vector<std::string>> arrays;
    std::string part;
    while (std::getline(body, part, '&')) {
        std::vector<std::string> pieces;
        boost::algorithm::split(pieces, part, boost::algorithm::is_any_of("="));
        if (pieces.size() < 2) {
            continue;
        }
        const std::string name = tulvar::decode_uri_component(pieces[0]);
        const std::string value = tulvar::decode_uri_component(pieces[1]);
        if (EndsWith(name, "[]", 2)) {
            arrays[name.substr(0, name.size() - 2)].push_back(value);
        } else {
            (*fields)[name] = value;
        }
    }
    for (const auto& array : arrays) {
        for (size_t i = 0; i < array.second.size(); ++i) {
            (*fields)[array.first + "[" + std::to_string(i) + "]"] = array.second[i];
        }
    }
    return fields;
}
