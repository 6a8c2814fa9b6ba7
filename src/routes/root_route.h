#pragma once
// The asset route: serves the settings page's style sheet and scripts from
// the asset folder as attachments.

#include "routes/asset_files.h"
#include "routes/i_route.h"

#include <memory>
#include <string>

class RootRoute : public IRoute
{
public:
    explicit RootRoute(std::string folder);
    // Serves the file named by the text after the last "/" of the path:
    // 404 when there is no such file, 500 for a type other than css or js.
    bool handleGet(CivetServer* server, mg_connection* connection) override;

private:
    const std::string folder_;
};

// `folder` ends in "/".
std::shared_ptr<IRoute> buildRootRoute(const std::string& folder = asset_folder);
