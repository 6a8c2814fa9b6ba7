/*
 * Chooses the reply format of a message route and passes the message to the matching context
 * writer. request_format takes the last path segment and calls get_format; write_message_reply
 * maps txt, bin and json to the three writers and leaves html and none to the caller, which in
 * ConfigRoute serves the HTML form.
 */
#include "routes/http_format.h"

#include "text_helpers.h"
#include "tulvar/convert.h"
#include "tulvar/uri.h"

#include <vector>

format_type get_format(const std::shared_ptr<Dictionary>& headers, const std::string& resource)
{
    // Null headers act as a request without "Accept".
    const std::string accepted = headers ? lookup(*headers, "Accept") : std::string();
    if (accepted == "application/x-protobuf") {
        return format_type::bin;
    }
    // Unlike the exact tests, this one matches anywhere: "text/html, application/json" gives json.
    if (accepted.find("application/json") != std::string::npos) {
        return format_type::json;
    }
    if (accepted == "text/plain") {
        return format_type::txt;
    }
    if (accepted == "text/html") {
        return format_type::html;
    }
    // A resource such as ".json" gives none before its extension is looked at.
    if (resource.find('.') == 0) {
        return format_type::none;
    }
    const std::string kind = extension(resource);
    if (kind == "bin") {
        return format_type::bin;
    }
    if (kind == "html") {
        return format_type::html;
    }
    if (kind == "json") {
        return format_type::json;
    }
    if (kind == "txt") {
        return format_type::txt;
    }
    return format_type::none;
}

int get_resource_number(const std::string& resource)
{
    // Only the leading digits are converted: "12abc" gives 12; when they do not convert, the 0 set
    // below stays.
    const size_t digits = resource.find_first_not_of("0123456789");
    int number = 0;
    tulvar::try_parse<int>(resource.substr(0, digits), &number);
    return number;
}

bool request_format(mg_connection* connection, IHttpContext& context, format_type& format)
{
    const auto uri = context.uri();
    const std::vector<std::string> segments = uri ? uri->segments() : std::vector<std::string>();
    // The 400 is written here, so a caller seeing false only returns.
    if (segments.size() < 2) {
        write_response(connection, 400);
        return false;
    }
    format = get_format(context.hdrs(), segments.back());
    return true;
}

bool write_message_reply(IHttpContext& context, format_type format,
                         const std::shared_ptr<const google::protobuf::Message>& message,
                         const std::string& name)
{
    switch (format) {
    case format_type::txt:
        // The writer's own result is ignored; true means a reply was written, possibly a 304 or
        // 500.
        context.write_text_reply(message);
        return true;
    case format_type::bin:
        context.write_proto_reply(message, name);
        return true;
    case format_type::json:
        context.write_json_reply(message);
        return true;
    // html and none write nothing, so the caller must answer.
    default:
        return false;
    }
}
