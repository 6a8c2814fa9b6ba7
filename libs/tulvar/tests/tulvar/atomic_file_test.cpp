#include "tulvar/atomic_file.h"

#include "qm_test/file_bytes.h"
#include "qm_test/process_limits.h"
#include "qm_test/temp_dir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace {

using qm_test::read_bytes;
using qm_test::write_bytes;

class AtomicFile : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }

    std::string path(const std::string& name) const { return dir_.file(name); }

    static mode_t mode_of(const std::string& file)
    {
        struct stat info = {};
        EXPECT_EQ(0, ::stat(file.c_str(), &info));
        return info.st_mode & 07777;
    }

    // Names in a directory, without "." and "..".
    static std::vector<std::string> entries(const std::string& directory)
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

    const qm_test::TempDir dir_{"atomic_file_tests"};
};

TEST_F(AtomicFile, CreatesNewFile)
{
    const std::string data("line 1\nbinary \0\xFF end", 20);
    ASSERT_TRUE(tulvar::write_file_atomically(path("new.conf"), data));
    EXPECT_EQ(data, read_bytes(path("new.conf")));
    EXPECT_EQ(std::vector<std::string>{"new.conf"}, entries(dir_.path()));
}

TEST_F(AtomicFile, ReplacesExistingFileAndWritesEmptyData)
{
    write_bytes(path("a.xml"), "old content that is longer");
    ASSERT_TRUE(tulvar::write_file_atomically(path("a.xml"), "new"));
    EXPECT_EQ("new", read_bytes(path("a.xml")));
    ASSERT_TRUE(tulvar::write_file_atomically(path("a.xml"), ""));
    EXPECT_EQ("", read_bytes(path("a.xml")));
    EXPECT_EQ(std::vector<std::string>{"a.xml"}, entries(dir_.path()));
}

TEST_F(AtomicFile, LargeDataArrivesWhole)
{
    std::string data(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>(i * 131 + 7);
    }
    ASSERT_TRUE(tulvar::write_file_atomically(path("big.bin"), data));
    EXPECT_EQ(data, read_bytes(path("big.bin")));
}

TEST_F(AtomicFile, ModeIsExactWhateverTheUmask)
{
    struct Case
    {
        mode_t umask;
        mode_t mode;
    };
    const Case cases[] = {{077, 0644}, {000, 0644}, {022, 0600}, {077, 0664}};
    for (const auto& c : cases) {
        bool ok = false;
        {
            qm_test::UmaskScope scope(c.umask);
            ok = tulvar::write_file_atomically(path("m"), "x", c.mode);
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(c.mode, mode_of(path("m"))) << "umask " << std::oct << c.umask;
    }
    {
        qm_test::UmaskScope scope(077);
        ASSERT_TRUE(tulvar::write_file_atomically(path("default"), "x"));
    }
    EXPECT_EQ(0644u, mode_of(path("default")));
}

TEST_F(AtomicFile, RelativePathWritesIntoCurrentDirectory)
{
    char cwd[4096];
    ASSERT_NE(nullptr, ::getcwd(cwd, sizeof(cwd)));
    ASSERT_EQ(0, ::chdir(dir_.path().c_str()));
    const bool ok = tulvar::write_file_atomically("plain.txt", "here");
    ASSERT_EQ(0, ::chdir(cwd));
    ASSERT_TRUE(ok);
    EXPECT_EQ("here", read_bytes(path("plain.txt")));
}

TEST_F(AtomicFile, MissingDirectoryFails)
{
    errno = 0;
    EXPECT_FALSE(tulvar::write_file_atomically(path("missing/x.conf"), "data"));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_TRUE(entries(dir_.path()).empty());
}

TEST_F(AtomicFile, TargetThatIsADirectoryStaysAndNoTemporaryRemains)
{
    ASSERT_EQ(0, ::mkdir(path("target").c_str(), 0755));
    write_bytes(path("target/inside"), "kept");
    write_bytes(path("other"), "other");
    errno = 0;
    EXPECT_FALSE(tulvar::write_file_atomically(path("target"), "data"));
    EXPECT_NE(0, errno);
    EXPECT_EQ("kept", read_bytes(path("target/inside")));
    auto names = entries(dir_.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"other", "target"}), names);
}

TEST_F(AtomicFile, NameEndingInSeparatorIsRefused)
{
    errno = 0;
    EXPECT_FALSE(tulvar::write_file_atomically(dir_.path() + "/", "data"));
    EXPECT_EQ(EISDIR, errno);
    EXPECT_FALSE(tulvar::write_file_atomically("", "data"));
    EXPECT_EQ(ENOENT, errno);
}

// A write that fails half way (here the file-size limit, which works as root
// too) leaves the old file whole and removes the partial temporary file.
TEST_F(AtomicFile, FailedWriteKeepsOldFile)
{
    write_bytes(path("settings"), "old settings");
    bool ok = false;
    int error = 0;
    {
        qm_test::FileSizeLimit limit(4096);
        errno = 0;
        ok = tulvar::write_file_atomically(path("settings"), std::string(100000, 'n'));
        error = errno;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(EFBIG, error);
    EXPECT_EQ("old settings", read_bytes(path("settings")));
    EXPECT_EQ(std::vector<std::string>{"settings"}, entries(dir_.path()));
}

} // namespace
