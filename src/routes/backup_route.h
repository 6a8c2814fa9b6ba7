#pragma once
// The backup route: the service settings and the configuration document in
// one record. GET saves it in the asked-for format (protobuf text when none
// is asked for); PUT restores the configuration and the settings in one
// step and raises the settings notifier. Both read and replace the settings
// through the cache, which was built over the same settings store, so that
// the two halves of a record always belong together.

#include "cache.h"
#include "change_notifier.h"
#include "routes/i_route.h"
#include "settings/app_config.h"

#include <memory>

class BackupRoute : public IRoute
{
public:
    // `settings` is the store the cache was built over; the route reaches it
    // through the cache only.
    BackupRoute(std::shared_ptr<app_config> settings, std::shared_ptr<ChangeNotifier> notifier,
                std::shared_ptr<cache> documents);

    bool handleGet(CivetServer* server, mg_connection* connection) override;
    bool handlePut(CivetServer* server, mg_connection* connection) override;

private:
    const std::shared_ptr<ChangeNotifier> notifier_;
    const std::shared_ptr<cache> cache_;
};

std::shared_ptr<IRoute> buildBackupRoute(const std::shared_ptr<app_config>& settings,
                                         const std::shared_ptr<ChangeNotifier>& notifier,
                                         const std::shared_ptr<cache>& cache);
