#pragma once
// The gateway's service-definition file: which public paths the platform
// gateway forwards to the service's local web server.

#include "service_definition.pb.h"

#include <memory>
#include <string>

// The definition this service publishes: its name and the two path
// mappings, both behind Basic authentication.
std::shared_ptr<qsp::ServiceDefinition> make_service_definition();

// Writes the definition to the file at path unless a definition can be read
// from it already. The file is replaced whole or not at all; a failed write
// is logged and the caller goes on.
void save_service_definition_file(const std::string& path);
