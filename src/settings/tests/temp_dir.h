/*
 * Makes a fresh directory for each test under TMPDIR, or /tmp when that is unset or empty, and
 * removes it with everything in it when the object goes away. write_bytes and read_bytes move raw
 * bytes to and from paths that file() builds inside it.
 */
#pragma once
// A fresh directory for one test's files, removed with everything in it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

class TempDir
{
public:
    TempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/qm4420-settings-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
        // When mkdtemp fails, path_ stays empty, so the destructor removes nothing.
        EXPECT_FALSE(path_.empty()) << "mkdtemp failed";
    }
    ~TempDir()
    {
        if (!path_.empty()) {
            // FTW_DEPTH empties each directory before removing it; FTW_PHYS removes links without
            // following them.
            nftw(
                path_.c_str(),
                [](const char* file, const struct stat*, int, struct FTW*) { return ::remove(file); }, 16,
                FTW_DEPTH | FTW_PHYS);
        }
    }
    // Copying is refused, so only one object ever removes the directory.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void write_bytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // A failed ASSERT here returns only from this function, not from the calling test.
    ASSERT_TRUE(out.good()) << path;
}

inline std::string read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
