#pragma once
// The settings route: the service settings in protobuf text, wire format or
// JSON, or the HTML settings form; replaced by PUT (guarded by "If-Match")
// or by posting the form. Every stored change raises the settings notifier.

#include "cache.h"
#include "change_notifier.h"
#include "routes/i_route.h"
#include "settings/app_config.h"

#include <memory>

class ConfigRoute : public IRoute
{
public:
    ConfigRoute(std::shared_ptr<app_config> settings, std::shared_ptr<ChangeNotifier> notifier,
                std::shared_ptr<cache> documents);

    bool handleGet(CivetServer* server, mg_connection* connection) override;
    bool handlePut(CivetServer* server, mg_connection* connection) override;
    bool handlePost(CivetServer* server, mg_connection* connection) override;

private:
    const std::shared_ptr<app_config> settings_;
    const std::shared_ptr<ChangeNotifier> notifier_;
    // Held for the route's lifetime; no request uses it.
    const std::shared_ptr<cache> cache_;
};

std::shared_ptr<IRoute> buildConfigRoute(const std::shared_ptr<app_config>& settings,
                                         const std::shared_ptr<ChangeNotifier>& notifier,
                                         const std::shared_ptr<cache>& cache);
