#include "routes/asset_files.h"

#include "tulvar/bytes.h"

#include <fstream>

#include <sys/stat.h>

bool read_asset(const std::string& path, std::string& bytes)
{
    struct stat info = {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        return false;
    }
    // A file that cannot be read to its end is served with what was read.
    bytes = tulvar::copy_to_string(file);
    return true;
}
