#include "routes/sysctrl_route.h"

#include "config/config_root.h"
#include "config/outputs.h"
#include "routes/http_context.h"
#include "routes/request_body.h"
#include "settings/settings_checks.h"
#include "status/status.h"
#include "tulvar/log.h"

#include <civetweb.h>

#include <sstream>
#include <utility>

const char* const test_pattern_list = "<TestPatternList>\n"
                                      "<PlayerGenerated>\n"
                                      "<Name>all_on_red</Name>\n"
                                      "<Name>all_on_green</Name>\n"
                                      "<Name>all_on_blue</Name>\n"
                                      "<Name>all_on_white</Name>\n"
                                      "<Name>all_off</Name>\n"
                                      "</PlayerGenerated>\n"
                                      "<DisplayInterface>\n"
                                      "<Name>vx6_st-pixeltest_lod</Name>\n"
                                      "</DisplayInterface>\n"
                                      "</TestPatternList>\n";

namespace {

int write_xml(mg_connection* connection, const std::string& body)
{
    write_reply(connection, 200, {{"Content-Type", "text/xml"}, {"Content-Length", length_of(body)}}, body);
    return 200;
}

// Answers with the status reply of the status and gives it back.
int answer(mg_connection* connection, int status)
{
    write_response(connection, status);
    return status;
}

void log_request(mg_connection* connection, const char* method, const std::string& path, int status)
{
    tulvar::Log(tulvar::TraceLevel::Verbose)
        << method << path << " => " << mg_get_response_code_text(connection, status);
}

} // namespace

SysCtrlRoute::SysCtrlRoute(std::shared_ptr<cache> documents, std::shared_ptr<ChangeNotifier> notifier)
    : cache_(std::move(documents)), notifier_(std::move(notifier)), prefix_("quellorn/syscontrol/1.0/")
{
}

bool SysCtrlRoute::operation_of(const std::string& path, std::string& operation) const
{
    const size_t at = path.find(prefix_);
    if (at == std::string::npos) {
        return false;
    }
    operation = path.substr(at + prefix_.size());
    return true;
}

bool SysCtrlRoute::handleGet(CivetServer*, mg_connection* connection)
{
    const std::string path = request_path(connection);
    std::string operation;
    const int status = operation_of(path, operation) ? get(operation, connection) : answer(connection, 500);
    log_request(connection, "get ", path, status);
    return true;
}

int SysCtrlRoute::get(const std::string& operation, mg_connection* connection)
{
    if (operation == "configuration") {
        const std::string text = cache_->save_config_to_string();
        return text.empty() ? answer(connection, 500) : write_xml(connection, text);
    }
    if (operation == "status") {
        const auto status = cache_->get_status();
        if (!status) {
            return answer(connection, 404);
        }
        std::stringstream text;
        if (status->Save(&text) == 0) {
            return answer(connection, 400);
        }
        return write_xml(connection, text.str());
    }
    if (operation == "testpatternlist") {
        return write_xml(connection, test_pattern_list);
    }
    return answer(connection, 500);
}

bool SysCtrlRoute::handlePut(CivetServer*, mg_connection* connection)
{
    const std::string path = request_path(connection);
    std::string operation;
    int status = 500;
    if (operation_of(path, operation)) {
        if (operation == "configuration") {
            status = put_configuration(connection);
        } else if (operation == "configuration/output/0/dimming") {
            status = put_dimming(connection);
        }
    }
    write_response(connection, status);
    log_request(connection, "put ", path, status);
    return true;
}

int SysCtrlRoute::put_configuration(mg_connection* connection)
{
    request_parts request;
    if (!read_request(connection, document_body_limit, request)) {
        return 413;
    }
    // Parsed before the change, which holds the cache's locks; a refused tag
    // is answered before a refused document, as the tag is compared first.
    const auto config = parse_config_text(get_body_str(request));
    int status = 200;
    // The tag is compared with the document the new one replaces, in the
    // same step, so no other change can come between the test and the store.
    const bool stored = cache_->update_config([&](const cache::config_reader& current) {
        if (!if_match_allows(*request.headers, [&current] { return calc_hash(config_text(current())); })) {
            status = 412;
            return std::shared_ptr<VpCfg::CConfig>();
        }
        status = config ? 200 : 400;
        return config;
    });
    return finish_change(stored, status);
}

int SysCtrlRoute::put_dimming(mg_connection* connection)
{
    request_parts request;
    if (!read_request(connection, settings_body_limit, request)) {
        return 413;
    }
    const std::string body = get_body_str(request);
    // The dimming element is read into the stored document in one step, so
    // a change stored meanwhile by another request is not undone.
    int status = 400;
    const bool stored = cache_->update_config([&](const cache::config_reader& current) {
        auto config = current();
        VpCfg::COutput* output = config ? config->Outputs[0] : nullptr;
        auto* sign_output = dynamic_cast<VpCfg::CVessix6Output*>(output);
        if (sign_output == nullptr ||
            sign_output->Dimming.Load(body.data(), static_cast<unsigned>(body.size())) != 0) {
            return std::shared_ptr<VpCfg::CConfig>();
        }
        // The levels are checked as they would be stored, the ones the text
        // leaves out included, so the limits stay in order.
        const VpCfg::CDimming& dimming = sign_output->Dimming;
        if (!dimming_levels_acceptable(dimming.MinLevel, dimming.MaxLevel, dimming.ManualLevel)) {
            return std::shared_ptr<VpCfg::CConfig>();
        }
        // The change may not take the stored form past the limit; a document
        // stored larger before (a file written so) keeps taking changes.
        if (!stored_form_within_limit(*config) && stored_form_within_limit(*current())) {
            tulvar::Log(tulvar::TraceLevel::Warning)
                << "rejecting PUT of dimming; the stored form of the config would be larger than "
                << config_document_limit << " bytes";
            return std::shared_ptr<VpCfg::CConfig>();
        }
        status = 200;
        return config;
    });
    return finish_change(stored, status);
}

int SysCtrlRoute::finish_change(bool stored, int status)
{
    if (stored) {
        notifier_->raise();
        return status;
    }
    // A document the change gave was refused by the cache: its file, or the
    // settings that carry its limits and change time, could not be saved, so
    // nothing was stored.
    return status == 200 ? 500 : status;
}

bool SysCtrlRoute::handlePost(CivetServer*, mg_connection* connection)
{
    const std::string path = request_path(connection);
    std::string operation;
    const int status = operation_of(path, operation) && operation == "reboot" ? 200 : 500;
    write_response(connection, status);
    log_request(connection, "post ", path, status);
    return true;
}

std::shared_ptr<IRoute> buildSysCtrlRoute(const std::shared_ptr<cache>& cache,
                                          const std::shared_ptr<ChangeNotifier>& notifier)
{
    return std::make_shared<SysCtrlRoute>(cache, notifier);
}
