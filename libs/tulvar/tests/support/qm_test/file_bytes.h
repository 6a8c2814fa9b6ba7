// Whole-file reads and writes for tests that set up or check files.
#pragma once

#include "tulvar/bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <dirent.h>

namespace qm_test {

// Replaces the file's content with `bytes`; a failed write fails the test.
inline void write_bytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

// The whole content of the file; empty when it cannot be read.
inline std::string read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return tulvar::copy_to_string(in);
}

// The names in a directory, without "." and "..", in the order the
// directory lists them; empty when it cannot be read.
inline std::vector<std::string> listed_entries(const std::string& directory)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(directory.c_str())) {
        while (const dirent* entry = ::readdir(d)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(d);
    }
    return names;
}

// The same names in sorted order.
inline std::vector<std::string> directory_entries(const std::string& directory)
{
    std::vector<std::string> names = listed_entries(directory);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace qm_test
