#include "routes/backup_route.h"

#include "routes/http_context.h"
#include "routes/http_format.h"
#include "routes/request_body.h"
#include "service.pb.h"
#include "settings/settings_checks.h"
#include "tulvar/log.h"

#include <civetweb.h>

#include <utility>

BackupRoute::BackupRoute(std::shared_ptr<app_config>, std::shared_ptr<ChangeNotifier> notifier,
                         std::shared_ptr<cache> documents)
    : notifier_(std::move(notifier)), cache_(std::move(documents))
{
}

bool BackupRoute::handleGet(CivetServer*, mg_connection* connection)
{
    const auto context = buildHttpContext(connection);
    format_type format = format_type::none;
    if (!request_format(connection, *context, format)) {
        return true;
    }
    if (format == format_type::html) {
        write_response(connection, 415);
        return true;
    }
    // Both halves from one step of the cache, so the document carries the
    // limits of the settings beside it.
    const auto halves = cache_->get_backup();
    auto record = std::make_shared<qm4420::Backup>();
    record->mutable_config()->MergeFrom(*halves.settings);
    record->set_xml(config_text(halves.config));
    write_message_reply(*context, format == format_type::none ? format_type::txt : format, record, "backup");
    return true;
}

bool BackupRoute::handlePut(CivetServer*, mg_connection* connection)
{
    // The record carries a whole configuration document: any record the
    // backup GET gives, in each form, is taken.
    request_parts request;
    if (!read_request(connection, backup_body_limits, request)) {
        write_response(connection, 413);
        return true;
    }
    // Both halves are checked before either is stored, so a restore is whole
    // or changes nothing. A record without settings restores the defaults.
    // The settings half of a record in wire format is bounded before the
    // record is parsed (see wire_fields_within), and the settings are checked
    // before the document, whose parse costs more.
    std::shared_ptr<qm4420::Backup> record;
    if (request.body) {
        const std::string bytes = get_body_str(request);
        if (request.content_type() != "application/x-protobuf" ||
            wire_fields_within(bytes, qm4420::Backup::kXmlFieldNumber, backup_settings_half_limit)) {
            record = proto_from_bytes<qm4420::Backup>(request.content_type(), bytes);
        }
    }
    // The document is bounded as the configuration PUT bounds its body. The
    // record's body limit leaves room for text and JSON to escape every byte
    // of the largest document served, so a document written without escapes
    // could be up to six times as long, and its parse would take seconds and
    // gigabytes.
    if (record && static_cast<long long>(record->xml().size()) > document_body_limit) {
        write_response(connection, 413);
        return true;
    }
    const auto restored = record ? std::make_shared<qm4420::Config>(record->config()) : nullptr;
    const auto config =
        restored && settings_acceptable(*restored) ? parse_config_text(record->xml()) : nullptr;
    if (!config) {
        write_response(connection, 400);
        return true;
    }
    tulvar::Log(tulvar::TraceLevel::Info) << "loading config from backup";
    // The document and exactly the record's settings, with its limits and
    // change time, in one step: no configuration change lands in between.
    // When the settings file or the configuration file cannot be saved,
    // neither is stored.
    if (!cache_->restore_backup(config, restored)) {
        write_response(connection, 500);
        return true;
    }
    notifier_->raise();
    write_response(connection, 200);
    return true;
}

std::shared_ptr<IRoute> buildBackupRoute(const std::shared_ptr<app_config>& settings,
                                         const std::shared_ptr<ChangeNotifier>& notifier,
                                         const std::shared_ptr<cache>& cache)
{
    return std::make_shared<BackupRoute>(settings, notifier, cache);
}
