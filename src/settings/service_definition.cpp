#include "settings/service_definition.h"

#include "settings/proto_file.h"
#include "tulvar/log.h"

namespace {

// The local web server as the gateway reaches it; fixed text, not taken from
// the server's listening option.
constexpr const char* local_server = "http://127.0.0.1:85";

void add_mapping(qsp::ServiceDefinition& definition, const std::string& name, const std::string& path)
{
    auto* mapping = definition.add_mapping();
    mapping->set_name(name);
    mapping->set_external_path(path);
    mapping->set_internal_path(local_server + path);
    mapping->set_auth(qsp::HttpMapping::Basic);
}

} // namespace

std::shared_ptr<qsp::ServiceDefinition> make_service_definition()
{
    auto definition = std::make_shared<qsp::ServiceDefinition>();
    definition->set_name("qm4420");
    add_mapping(*definition, "internal_qm4420", "/qm4420");
    add_mapping(*definition, "internal_qm4420_sysctrl", "/quellorn/syscontrol/1.0");
    return definition;
}

void save_service_definition_file(const std::string& path)
{
    try {
        load_as<qsp::ServiceDefinition>(path);
        return;
    } catch (const ProtoFileException&) {
        // Missing, empty or unreadable: write a new one.
    }
    try {
        save_as(make_service_definition(), path);
    } catch (const ProtoFileException&) {
        tulvar::Log(tulvar::TraceLevel::Error) << "Failed to save service definition to disk";
        return;
    }
    tulvar::Log(tulvar::TraceLevel::Info) << "saved service definition to disk";
}
