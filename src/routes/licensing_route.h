#pragma once
// The notice route: serves the page naming the third-party software the
// service ships and its licences.

#include "routes/asset_files.h"
#include "routes/i_route.h"

#include <memory>
#include <string>

class LicensingRoute : public IRoute
{
public:
    explicit LicensingRoute(std::string folder);
    // Serves "licensing.html" of the asset folder whatever the path; 404
    // when it is missing.
    bool handleGet(CivetServer* server, mg_connection* connection) override;

private:
    const std::string page_path_;
};

// `folder` ends in "/".
std::shared_ptr<IRoute> buildLicensingRoute(const std::string& folder = asset_folder);
