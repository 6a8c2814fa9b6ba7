// A fresh directory for one test's files, removed with everything in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm_test {

class TempDir
{
public:
    // Made under $TMPDIR (or /tmp) with a name that starts with `prefix`.
    // A directory that cannot be made fails the test and leaves path() empty.
    explicit TempDir(const std::string& prefix = "qm4420-tests")
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + ".XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
        EXPECT_FALSE(path_.empty()) << "mkdtemp failed";
    }
    ~TempDir()
    {
        if (!path_.empty()) {
            ::nftw(
                path_.c_str(),
                [](const char* file, const struct stat*, int, struct FTW*) { return std::remove(file); }, 16,
                FTW_DEPTH | FTW_PHYS);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // The path of `name` inside the directory.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace qm_test
