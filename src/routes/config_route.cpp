#include "routes/config_route.h"

#include "routes/http_context.h"
#include "routes/http_format.h"
#include "routes/request_body.h"
#include "service.pb.h"
#include "settings/settings_checks.h"
#include "tulvar/convert.h"

#include <civetweb.h>

#include <cctype>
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

// The form's page for settings that were not stored: 400 for what the form
// sent, 500 when the settings file could not be saved.
void write_post_failure(mg_connection* connection, int status = 400)
{
    const std::string cause = status == 400 ? "Bad request" : "Internal server error";
    write_response(
        connection, status,
        build_html("Failed to Save Configuration", cause + "<br><a href=\"config.html\">Return</a>"));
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

// Whether the text begins, after white space, with a number: a digit with
// or without a sign.
bool holds_number(const std::string& text)
{
    std::size_t at = text.find_first_not_of(" \t\n\v\f\r");
    if (at != std::string::npos && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    return at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0;
}

// A brightness form field, converted as the other numeric fields, except
// that a number must be a percentage: it is checked as it was sent, before
// it is narrowed into the unsigned settings field, where -5 or 4294967396
// would pass for another number. False when it is not.
bool form_brightness(const Dictionary& fields, const std::string& name, const std::string& absent,
                     int not_a_number, std::uint32_t& level)
{
    const std::string text = lookup(fields, name, absent);
    if (!holds_number(text)) {
        level = static_cast<std::uint32_t>(not_a_number);
        return true;
    }
    long number = 0;
    if (!tulvar::try_parse<long>(text, &number) || !brightness_acceptable(static_cast<double>(number))) {
        return false;
    }
    level = static_cast<std::uint32_t>(number);
    return true;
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
    // The settings the GET serves, in each form, are taken back.
    request_parts request;
    if (!read_request(connection, settings_message_limits, request)) {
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
    bool tag_matched = false;
    const bool stored = settings_->update([&](qm4420::Config& settings) {
        tag_matched = if_match_allows(*request.headers, [&settings] { return calc_hash(settings); });
        if (tag_matched) {
            settings.CopyFrom(*parsed);
        }
        return tag_matched;
    });
    if (!stored) {
        // Settings the tag let through were not stored: the save failed.
        write_response(connection, tag_matched ? 500 : 412);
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
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    const bool levels_read =
        form_brightness(*fields, "min", "20", 0, min) && form_brightness(*fields, "max", "80", 100, max);
    // The numbers the form sets go through the check of every client's
    // settings. Only what the form sets is checked: turning the service off
    // always goes.
    qm4420::Config asked;
    asked.set_retries(retries);
    asked.set_min_brightness(min);
    asked.set_max_brightness(max);
    if (enabled && (!levels_read || !settings_acceptable(asked))) {
        write_post_failure(connection);
        return true;
    }
    // The form's fields change the stored settings in one step, so a change
    // stored meanwhile by another request is kept in the fields the form
    // leaves alone.
    bool readable = false;
    bool fits = true;
    const bool stored = settings_->update([&](qm4420::Config& settings) {
        const std::size_t weight_before = settings_weight(settings);
        settings.set_enabled(enabled);
        if (enabled) {
            settings.set_serial_port(lookup(*fields, "serialPort"));
            settings.set_timeout_milliseconds(timeout);
            settings.set_retries(retries);
            settings.set_min_brightness(min);
            settings.set_max_brightness(max);
        }
        // Form fields can carry bytes that are not UTF-8.
        readable = reads_back(settings);
        // The form's text may not take the settings past what a restore
        // takes; settings stored larger before still take a form that does
        // not grow them.
        const std::size_t weight = settings_weight(settings);
        fits = weight <= settings_stored_limit || weight <= weight_before;
        return readable && fits;
    });
    if (!stored) {
        // Settings that read back and fit were not stored: the save failed.
        write_post_failure(connection, readable && fits ? 500 : 400);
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
