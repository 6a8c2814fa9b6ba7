/*
 * Builds each request's context from CivetWeb's request information and writes replies: the
 * writers here all end in write_reply, which joins the status line, head lines and body into one
 * string for a single mg_write. write_message tags a message by its wire bytes, answers 304 when
 * "If-None-Match" carries that tag, and otherwise sends the text, JSON or binary body.
 * write_response wraps a status's reason text in the build_html frame. calc_hash and
 * if_match_allows let routes compare a client's tag with the current one.
 */
#include "routes/http_context.h"

#include "tulvar/md5.h"
#include "tulvar/uri.h"

#include <civetweb.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/util/json_util.h>

#include <vector>

std::string lookup(const Dictionary& dictionary, const std::string& key, const std::string& fallback)
{
    const auto found = dictionary.find(key);
    return found == dictionary.end() ? fallback : found->second;
}

std::shared_ptr<Dictionary> get_headers(const mg_request_info* info)
{
    auto headers = std::make_shared<Dictionary>();
    if (info == nullptr) {
        return headers;
    }
    // Headers are assigned in arrival order, so a repeated name ends with its last value; a header
    // without a name is skipped and one without a value is stored as empty.
    for (int i = 0; i < info->num_headers; ++i) {
        const mg_header& header = info->http_headers[i];
        if (header.name != nullptr) {
            (*headers)[header.name] = header.value == nullptr ? "" : header.value;
        }
    }
    return headers;
}

// Without request information headers_ and request_uri_ stay null, so hdrs() can give null;
// write_message and get_format both test for that.
HttpContext::HttpContext(mg_connection* connection) : connection_(connection)
{
    const mg_request_info* info = mg_get_request_info(connection);
    if (info != nullptr) {
        headers_ = get_headers(info);
        if (info->local_uri != nullptr) {
            request_uri_ = tulvar::make_uri(std::string(info->local_uri));
        }
    }
}

std::shared_ptr<IHttpContext> buildHttpContext(mg_connection* connection)
{
    return std::make_shared<HttpContext>(connection);
}

bool HttpContext::write_text_reply(const std::shared_ptr<const google::protobuf::Message>& message)
{
    return write_message(message, body_form::text, "");
}

bool HttpContext::write_json_reply(const std::shared_ptr<const google::protobuf::Message>& message)
{
    return write_message(message, body_form::json, "");
}

bool HttpContext::write_proto_reply(const std::shared_ptr<const google::protobuf::Message>& message,
                                    std::string name)
{
    return write_message(message, body_form::binary, name);
}

namespace {

// The message in protobuf's text format as DebugString prints it, but with
// UTF-8 text as it is, where DebugString writes each byte that is not ASCII
// as an octal escape of four. The text parser reads both.
std::string text_of(const google::protobuf::Message& message)
{
    google::protobuf::TextFormat::Printer printer;
    printer.SetExpandAny(true);
    printer.SetUseUtf8StringEscaping(true);
    std::string text;
    printer.PrintToString(message, &text);
    return text;
}

} // namespace

bool HttpContext::write_message(const std::shared_ptr<const google::protobuf::Message>& message,
                                body_form form, const std::string& name)
{
    if (!message) {
        return write_response(connection_, 500);
    }
    // The tag depends only on the message, not on the form chosen below, so text, JSON and binary
    // replies of the same message share one tag, and ConfigRoute's HTML form uses the same
    // calc_hash.
    const std::string tag = calc_hash(message);
    if (headers_ && lookup(*headers_, "If-None-Match") == tag) {
        return write_response(connection_, 304);
    }
    std::string body;
    HeadLines head;
    switch (form) {
    case body_form::text:
        body = text_of(*message);
        head.emplace_back("Content-Type", "text/plain");
        break;
    case body_form::json:
        (void)google::protobuf::util::MessageToJsonString(*message, &body);
        head.emplace_back("Content-Type", "application/json; charset=utf-8");
        break;
    case body_form::binary:
        // A message that fails to serialize gets a 500 before any head line is built.
        if (!message->SerializeToString(&body)) {
            return write_response(connection_, 500);
        }
        head.emplace_back("Content-Type", "application/x-protobuf");
        head.emplace_back("Content-Disposition", "attachment; filename=\"" + name + ".pb.bin\"");
        break;
    }
    // The length is the body's byte count; the head goes out as content type, the attachment name
    // for binary, length, tag and cache control, in that order.
    head.emplace_back("Content-Length", length_of(body));
    head.emplace_back("ETag", tag);
    head.emplace_back("Cache-Control", "no-store");
    // The result is then false, since write_response gives true only for status 200.
    if (!write_reply(connection_, 200, head, body)) {
        return write_response(connection_, 500);
    }
    return true;
}

std::string calc_hash(const std::string& text)
{
    return tulvar::md5_hash_string(text);
}

std::string calc_hash(const google::protobuf::Message& message)
{
    // ByteSizeLong sizes the buffer exactly, so the digest covers just the serialized wire bytes.
    std::vector<std::uint8_t> bytes(message.ByteSizeLong());
    message.SerializeToArray(bytes.data(), static_cast<int>(bytes.size()));
    return tulvar::md5_hash_string(bytes);
}

std::string calc_hash(const std::shared_ptr<const google::protobuf::Message>& message)
{
    return calc_hash(*message);
}

bool if_match_allows(const Dictionary& headers, const std::function<std::string()>& current_tag)
{
    const std::string if_match = lookup(headers, "If-Match");
    // An absent header also arrives here as empty through lookup's fallback; "*" or an empty value
    // passes before current_tag is called, so the hash is computed only for a real tag.
    return if_match.empty() || if_match == "*" || if_match == current_tag();
}

std::string request_path(mg_connection* connection)
{
    const mg_request_info* info = mg_get_request_info(connection);
    // Gives an empty path when CivetWeb has no request information or no local path.
    return info != nullptr && info->local_uri != nullptr ? info->local_uri : "";
}

std::shared_ptr<std::string> build_html(std::string title, std::string message)
{
    // The title and message are concatenated unescaped, so any markup they hold reaches the page
    // as markup.
    return std::make_shared<std::string>(
        "<!DOCTYPE html><html><head><meta charset=\"UTF-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<link rel=\"stylesheet\" href=\"/qm4420/assets/stylesheet.css\">"
        "<title>Quellorn QM-4420 Service</title></head><body>"
        "<div id=\"banner\"><span>Quellorn QM-4420 Service</span></div>"
        "<header><h1>" +
        title + "</h1></header><main id=\"content\"><h3>" + message + "</h3></main></body></html>");
}

bool write_response(mg_connection* connection, int status, const std::shared_ptr<std::string>& body)
{
    HeadLines head;
    // A null body sends neither Content-Type nor Content-Length and writes an empty body.
    if (body) {
        head.emplace_back("Content-Type", "text/html");
        head.emplace_back("Content-Length", length_of(*body));
    }
    write_reply(connection, status, head, body ? *body : std::string());
    // The result follows the status alone, not whether the write succeeded.
    return status == 200;
}

bool write_response(mg_connection* connection, int status)
{
    // A 304 reply carries no body, so it gets the head alone instead of the HTML frame.
    if (status == 304) {
        return write_response(connection, status, nullptr);
    }
    return write_response(connection, status, build_html(mg_get_response_code_text(connection, status), ""));
}

bool write_reply(mg_connection* connection, int status, const HeadLines& head, const std::string& body)
{
    std::string reply =
        "HTTP/1.1 " + std::to_string(status) + " " + mg_get_response_code_text(connection, status) + "\r\n";
    for (const auto& line : head) {
        reply += line.first + ": " + line.second + "\r\n";
    }
    reply += "\r\n";
    reply += body;
    const int written = mg_write(connection, reply.data(), reply.size());
    // mg_write gives a negative count on error; a short count also counts as failure.
    return written >= 0 && static_cast<size_t>(written) == reply.size();
}

std::string length_of(const std::string& body)
{
    return std::to_string(body.size());
}
