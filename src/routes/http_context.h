#pragma once
// The ground every route stands on: the request headers, the parsed request
// path and the reply writers. Every reply is assembled whole in memory as
// HTTP/1.1 text and handed to the connection in one write.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct mg_connection;
struct mg_request_info;

namespace google {
namespace protobuf {
class Message;
}
} // namespace google

namespace tulvar {
class Uri;
}

// Request headers or form fields; keys are exact-case and a repeated key
// keeps its last value.
class Dictionary : public std::map<std::string, std::string>
{
};

// The value under the key, or the fallback when the key is absent; never
// inserts the key.
std::string lookup(const Dictionary& dictionary, const std::string& key, const std::string& fallback = "");

// The request headers in arrival order, so a repeated header keeps its last
// value; empty (never null) without request information.
std::shared_ptr<Dictionary> get_headers(const mg_request_info* info);

// The per-request context a route works through.
class IHttpContext
{
public:
    virtual ~IHttpContext() = default;
    // The request's local path parsed as a URI; null when it does not parse.
    virtual std::shared_ptr<const tulvar::Uri> uri() = 0;
    virtual std::shared_ptr<Dictionary> hdrs() = 0;
    // A message as a 200 reply with its entity tag, 304 when "If-None-Match"
    // holds that tag, or 500. True when a 200 reply went out whole.
    virtual bool write_text_reply(const std::shared_ptr<const google::protobuf::Message>& message) = 0;
    virtual bool write_json_reply(const std::shared_ptr<const google::protobuf::Message>& message) = 0;
    // Binary form, as the attachment "<name>.pb.bin".
    virtual bool write_proto_reply(const std::shared_ptr<const google::protobuf::Message>& message,
                                   std::string name) = 0;
};

class HttpContext : public IHttpContext
{
public:
    explicit HttpContext(mg_connection* connection);

    std::shared_ptr<const tulvar::Uri> uri() override { return request_uri_; }
    std::shared_ptr<Dictionary> hdrs() override { return headers_; }
    bool write_text_reply(const std::shared_ptr<const google::protobuf::Message>& message) override;
    bool write_json_reply(const std::shared_ptr<const google::protobuf::Message>& message) override;
    bool write_proto_reply(const std::shared_ptr<const google::protobuf::Message>& message,
                           std::string name) override;

private:
    enum class body_form
    {
        text,
        json,
        binary
    };
    bool write_message(const std::shared_ptr<const google::protobuf::Message>& message, body_form form,
                       const std::string& name);

    mg_connection* connection_;
    std::shared_ptr<Dictionary> headers_;
    std::shared_ptr<const tulvar::Uri> request_uri_;
};

std::shared_ptr<IHttpContext> buildHttpContext(mg_connection* connection);

// The request's local path (percent-decoded, without the query); empty
// without request information.
std::string request_path(mg_connection* connection);

// The entity tag of a text: its MD5 digest in base64, sent without quotes.
std::string calc_hash(const std::string& text);
// The entity tag of a message's wire-format bytes.
std::string calc_hash(const google::protobuf::Message& message);
// The same; the message must not be null.
std::string calc_hash(const std::shared_ptr<const google::protobuf::Message>& message);

// Whether a change guarded by "If-Match" may go ahead: the header is absent,
// empty, "*" or the current tag, which is only computed when needed.
bool if_match_allows(const Dictionary& headers, const std::function<std::string()>& current_tag);

// The service's HTML page frame with the title in the heading and the
// message below it, both put in as they are.
std::shared_ptr<std::string> build_html(std::string title, std::string message);

// A reply with the status and, when the body is not null, that HTML body.
// True exactly when the status is 200.
bool write_response(mg_connection* connection, int status, const std::shared_ptr<std::string>& body);
// The status reply: the head alone for 304, else the page frame titled with
// the status's reason text.
bool write_response(mg_connection* connection, int status);

// Head lines of a reply, name and value, in the order they are sent.
using HeadLines = std::vector<std::pair<std::string, std::string>>;

// Writes the status line, the head lines, the empty line and the body in
// one write. True when the connection took all of it.
bool write_reply(mg_connection* connection, int status, const HeadLines& head, const std::string& body);

// The decimal length of a body, for "Content-Length".
std::string length_of(const std::string& body);
