#include "routes/request_body.h"

#include "text_helpers.h"
#include "tulvar/bytes.h"
#include "tulvar/log.h"
#include "tulvar/uri_encoding.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <civetweb.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/zero_copy_stream_impl.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/type_resolver.h>
#include <google/protobuf/util/type_resolver_util.h>

#include <map>
#include <sstream>
#include <vector>

bool body_too_large(const mg_request_info* info, long long limit)
{
    return info != nullptr && info->content_length > limit;
}

bool refuse_oversized(mg_connection* connection, long long limit)
{
    if (!body_too_large(mg_get_request_info(connection), limit)) {
        return false;
    }
    write_response(connection, 413);
    return true;
}

bool read_request(mg_connection* connection, long long limit, request_parts& parts)
{
    if (refuse_oversized(connection, limit)) {
        return false;
    }
    const mg_request_info* info = mg_get_request_info(connection);
    parts.body = get_body(connection, info);
    parts.headers = get_headers(info);
    return true;
}

std::shared_ptr<std::iostream> get_body(mg_connection* connection, const mg_request_info* info)
{
    auto body = std::make_shared<std::stringstream>();
    if (info == nullptr) {
        return body;
    }
    long long remaining = info->content_length;
    char buffer[1024];
    while (remaining > 0) {
        const int count = mg_read(connection, buffer, sizeof(buffer));
        if (count <= 0) {
            tulvar::Log(tulvar::TraceLevel::Error) << "mg_read failed";
            return nullptr;
        }
        body->write(buffer, count);
        remaining -= count;
    }
    body->seekg(0);
    return body;
}

std::string get_body_str(mg_connection* connection, const mg_request_info* info)
{
    return tulvar::copy_to_string(get_body(connection, info));
}

namespace {

bool parse_json(std::istream& body, google::protobuf::Message& message)
{
    namespace pb = google::protobuf;
    const std::string type_url = "/" + message.GetDescriptor()->full_name();
    std::unique_ptr<pb::util::TypeResolver> resolver(
        pb::util::NewTypeResolverForDescriptorPool("", pb::DescriptorPool::generated_pool()));
    pb::io::IstreamInputStream input(&body);
    std::string binary;
    pb::io::StringOutputStream output(&binary);
    const auto status = pb::util::JsonToBinaryStream(resolver.get(), type_url, &input, &output);
    if (!status.ok()) {
        return false;
    }
    return message.ParseFromString(binary);
}

} // namespace

bool reads_back(const google::protobuf::Message& message)
{
    std::unique_ptr<google::protobuf::Message> copy(message.New());
    return copy->ParseFromString(message.SerializeAsString());
}

bool parse_proto(const std::string& content_type, const std::shared_ptr<std::iostream>& body,
                 const std::shared_ptr<google::protobuf::Message>& message)
{
    if (!body || !message) {
        return false;
    }
    if (content_type == "application/x-protobuf") {
        return message->ParseFromIstream(body.get());
    }
    if (content_type == "text/plain") {
        google::protobuf::io::IstreamInputStream input(body.get());
        return google::protobuf::TextFormat::Parse(&input, message.get()) && reads_back(*message);
    }
    if (content_type.find("application/json") != std::string::npos) {
        return parse_json(*body, *message);
    }
    return false;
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
