// Linux back end of the library's file-system functions.
#pragma once

#include <string>

namespace tulvar {
namespace tulvar_internal {

// Directory operations over the POSIX calls; every function is static.
class DirectoryManager
{
public:
    // The running executable's full path, empty when it cannot be read.
    static std::string get_application_name_and_path();
};

} // namespace tulvar_internal
} // namespace tulvar
