/*
 * Serves one HTML page from the asset folder, read anew on each GET; when it cannot be read, logs
 * the path and answers 404.
 */
#include "routes/licensing_route.h"

#include "routes/http_context.h"
#include "tulvar/log.h"

// The folder is joined to the file name directly, so it needs its trailing "/".
LicensingRoute::LicensingRoute(std::string folder) : page_path_(std::move(folder) + "licensing.html") {}

bool LicensingRoute::handleGet(CivetServer*, mg_connection* connection)
{
    std::string page;
    if (!read_asset(page_path_, page)) {
        tulvar::Log(tulvar::TraceLevel::Error) << "file not found: " << page_path_;
        write_response(connection, 404);
        return true;
    }
    write_reply(connection, 200, {{"Content-Type", "text/html"}, {"Content-Length", length_of(page)}}, page);
    return true;
}

std::shared_ptr<IRoute> buildLicensingRoute(const std::string& folder)
{
    return std::make_shared<LicensingRoute>(folder);
}
