#include "routes/asset_files.h"

#include <fstream>
#include <iterator>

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
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}
