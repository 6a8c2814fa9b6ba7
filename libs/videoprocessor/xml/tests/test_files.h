#pragma once
// Files for the tests of both documents: the project's temporary directory
// and whole-file helpers under the names these tests use.

#include "qm_test/file_bytes.h"
#include "qm_test/temp_dir.h"

#include <string>

namespace vp_test {

using TempDir = qm_test::TempDir;

inline std::string read_file(const std::string& path)
{
    return qm_test::read_bytes(path);
}

inline void write_file(const std::string& path, const std::string& text)
{
    qm_test::write_bytes(path, text);
}

} // namespace vp_test
