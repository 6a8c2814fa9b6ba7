#pragma once
// The folder the service's web assets and notice page are installed in, and
// reading one of its files whole for a reply.

#include <string>

// Where the style sheet, the scripts and the notice page are installed.
inline constexpr const char* asset_folder = "/srv/qsp/us/qm4420/";

// Reads the regular file at the path whole into `bytes`; false when it
// cannot be opened or is not a regular file (a folder, a device).
bool read_asset(const std::string& path, std::string& bytes);
