#include "tulvar/filesystem/internal/filesystem_linux.h"

#include "tulvar/path.h"

#include <unistd.h>

namespace tulvar {
namespace tulvar_internal {

std::string DirectoryManager::get_application_name_and_path()
{
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length < 0) {
        return std::string();
    }
    Path path;
    path.assign(buffer, static_cast<std::size_t>(length));
    return path.text();
}

} // namespace tulvar_internal
} // namespace tulvar
