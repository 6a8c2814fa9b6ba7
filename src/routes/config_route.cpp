#include "routes/config_route.h"

#include "routes/http_context.h"
#include "routes/http_format.h"
#include "routes/request_body.h"
#include "service.pb.h"
#include "settings/settings_checks.h"
#include "tulvar/convert.h"

#include <civetweb.h>

#include <cstdint>
#include <utility>

namespace {

// The settings form; its script fills the inputs from the stored settings.
const char* const form_page =
    "<!DOCTYPE html><html><head><meta charset=\"UTF-8\">"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
    "<link rel=\"stylesheet\" href=\"/qm4420/assets/stylesheet.css\">"
    "<title>QM-4420 Service Configuration</title>"
    "<script src=\"/qm4420/assets/jquery.min.js\"></script>"
    "<script src=\"/qm4420/assets/qm4420.js\"></script>"
    "</head><body>"
    "<div id=\"banner\"><span>Quellorn QM-4420 Service</span></div>"
    "<header><h1>Configuration</h1></header>"
    "<main id=\"content\">"
    "<form class=\"config\" method=\"post\">"
    "<label for=\"switch\">Enabled:</label><input type=\"checkbox\" name=\"enabled\" "
    "id=\"enable_service\"><br>"
    "<label for=\"serialPort\">Serial Port: </label><input type=\"text\" name=\"serialPort\" "
    "id=\"serialPort\" "
    "required><br>"
    "<label for=\"timeout\">Timeout (ms): </label><input type=\"number\" min=\"0\" max=\"60000\" "
    "name=\"timeout\" "
    "id=\"timeout\" required><br>"
    "<label for=\"retries\">Retries: </label><input type=\"number\" min=\"0\" max=\"5\" name=\"retries\" "
    "id=\"retries\" required><br>"
    "<label for=\"min\">Min Brightness: </label><input type=\"number\" min=\"0\" max=\"100\" name=\"min\" "
    "id=\"min\" required><br>"
    "<label for=\"max\">Max Brightness: </label><input type=\"number\" min=\"0\" max=\"100\" name=\"max\" "
    "id=\"max\" required><br>"
    "<input type=\"submit\" value=\"Save\">"
    "</form></main></body></html>";

void write_form_page(mg_connection* connection, const std::string& tag)
{
    write_reply(connection, 200,
                {{"Content-Type", "text/html; charset=utf-8"},
                 {"Cache-Control", "no-cache, no-store"},
                 {"ETag", tag}},
                form_page);
}

void write_post_failure(mg_connection* connection)
{
    write_response(
        connection, 400,
        build_html("Failed to Save Configuration", "Bad request<br><a href=\"config.html\">Return</a>"));
}

// A numeric form field: the value (or the text used when it is absent)
// converted, else the fallback. Stored in the unsigned settings fields as
// its 32-bit pattern.
int form_number(const Dictionary& fields, const std::string& name, const std::string& absent,
                int not_a_number)
{
    int number = not_a_number;
    tulvar::try_parse<int>(lookup(fields, name, absent), &number);
    return number;
}

} // namespace

ConfigRoute::ConfigRoute(std::shared_ptr<app_config> settings, std::shared_ptr<ChangeNotifier> notifier,
                         std::shared_ptr<cache> documents)
    : settings_(std::move(settings)), notifier_(std::move(notifier)), cache_(std::move(documents))
{
}

bool ConfigRoute::handleGet(CivetServer*, mg_connection* connection)
{
    const auto context = buildHttpContext(connection);
    format_type format = format_type::none;
    if (!request_format(connection, *context, format)) {
        return true;
    }
    const std::shared_ptr<const qm4420::Config> settings = settings_->get();
    if (write_message_reply(*context, format, settings, "config")) {
        return true;
    }
    const std::string tag = calc_hash(settings);
    if (lookup(*context->hdrs(), "If-None-Match") == tag) {
        write_response(connection, 304);
    } else {
        write_form_page(connection, tag);
    }
    return true;
}

bool ConfigRoute::handlePut(CivetServer*, mg_connection* connection)
{
    request_parts request;
    if (!read_request(connection, settings_body_limit, request)) {
        write_response(connection, 413);
        return true;
    }
    const auto parsed = proto_as<qm4420::Config>(request.content_type(), request.body);
    if (!parsed || !settings_acceptable(*parsed)) {
        write_response(connection, 400);
        return true;
    }
    // The tag is compared with the settings the new ones replace, in the same
    // step, so no other change can come between the test and the store.
    const bool stored = settings_->update([&](qm4420::Config& settings) {
        if (!if_match_allows(*request.headers, [&settings] { return calc_hash(settings); })) {
            return false;
        }
        settings.CopyFrom(*parsed);
        return true;
    });
    if (!stored) {
        write_response(connection, 412);
        return true;
    }
    notifier_->raise();
    write_response(connection, 200);
    return true;
}

bool ConfigRoute::handlePost(CivetServer*, mg_connection* connection)
{
    request_parts request;
    if (!read_request(connection, settings_body_limit, request)) {
        write_response(connection, 413);
        return true;
    }
    if (request.content_type() != "application/x-www-form-urlencoded") {
        write_post_failure(connection);
        return true;
    }
    if (!request.body) {
        write_response(connection, 500);
        return true;
    }
    const auto fields = parse_form(*request.body);
    const bool enabled = lookup(*fields, "enabled", "off") == "on";
    const auto timeout = static_cast<std::uint32_t>(form_number(*fields, "timeout", "1000", 1000));
    const auto retries = static_cast<std::uint32_t>(form_number(*fields, "retries", "2", 2));
    const int min = form_number(*fields, "min", "20", 0);
    const int max = form_number(*fields, "max", "80", 100);
    // Only what the form sets is checked: turning the service off always goes.
    if (enabled && (min > max || retries > max_retries)) {
        write_post_failure(connection);
        return true;
    }
    // The form's fields change the stored settings in one step, so a change
    // stored meanwhile by another request is kept in the fields the form
    // leaves alone.
    const bool stored = settings_->update([&](qm4420::Config& settings) {
        settings.set_enabled(enabled);
        if (enabled) {
            settings.set_serial_port(lookup(*fields, "serialPort"));
            settings.set_timeout_milliseconds(timeout);
            settings.set_retries(retries);
            settings.set_min_brightness(static_cast<std::uint32_t>(min));
            settings.set_max_brightness(static_cast<std::uint32_t>(max));
        }
        // Form fields can carry bytes that are not UTF-8.
        return reads_back(settings);
    });
    if (!stored) {
        write_post_failure(connection);
        return true;
    }
    notifier_->raise();
    write_response(connection, 200, build_html("Saved Successfully", "<a href=\"config.html\">Return</a>"));
    return true;
}

std::shared_ptr<IRoute> buildConfigRoute(const std::shared_ptr<app_config>& settings,
                                         const std::shared_ptr<ChangeNotifier>& notifier,
                                         const std::shared_ptr<cache>& cache)
{
    return std::make_shared<ConfigRoute>(settings, notifier, cache);
}
