/*
 * Serves single files from one asset folder. handleGet keeps only the text after the last "/" of
 * the request path and refuses an empty name, "." and "..". It reads that file from the folder and
 * sends it as an attachment, with a content type chosen from its extension; only css and js have
 * one. buildRootRoute returns the route as a shared IRoute.
 */
#include "routes/root_route.h"

#include "routes/http_context.h"
#include "text_helpers.h"
#include "tulvar/log.h"

#include <civetweb.h>

#include <utility>

RootRoute::RootRoute(std::string folder) : folder_(std::move(folder)) {}

namespace {

// "." and ".." would name the asset folder or its parent, not a file in it.
bool names_a_file(const std::string& name)
{
    // The name is empty when the path ends in "/", because nothing follows the last "/".
    return !name.empty() && name != "." && name != "..";
}

const char* content_type_of(const std::string& name)
{
    const std::string kind = extension(name);
    if (kind == "css") {
        return "text/css";
    }
    if (kind == "js") {
        return "application/javascript";
    }
    return nullptr;
}

} // namespace

bool RootRoute::handleGet(CivetServer*, mg_connection* connection)
{
    const std::string path = request_path(connection);
    // The name never holds a "/", so no request leaves the asset folder.
    const std::string name = path.substr(path.rfind('/') + 1);
    // The name is appended directly, so folder_ must already end in "/".
    const std::string file_path = folder_ + name;
    std::string bytes;
    if (!names_a_file(name) || !read_asset(file_path, bytes)) {
        tulvar::Log(tulvar::TraceLevel::Error) << "file not found: " << file_path;
        write_response(connection, 404);
        return true;
    }
    // The type is checked only after the file has been read. A missing html file therefore answers
    // 404, and an existing one answers 500.
    const char* content_type = content_type_of(name);
    if (content_type == nullptr) {
        write_response(connection, 500);
        return true;
    }
    // Content-Length is the number of bytes read. For example, an empty css file answers 200 with
    // "0" and no body.
    write_reply(connection, 200,
                {{"Content-Type", content_type},
                 {"Content-Disposition", "attachment; filename=\"" + name + "\""},
                 {"Content-Length", length_of(bytes)}},
                bytes);
    return true;
}

std::shared_ptr<IRoute> buildRootRoute(const std::string& folder)
{
    return std::make_shared<RootRoute>(folder);
}
