#include "tulvar/atomic_file.h"

#include <dirent.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class AtomicFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/atomic_file_tests.XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        dir_ = pattern;
    }

    void TearDown() override
    {
        ::nftw(
            dir_.c_str(),
            [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    static std::string read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static void write_plain(const std::string& file, const std::string& data)
    {
        std::ofstream(file, std::ios::binary) << data;
    }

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

    std::string dir_;
};

TEST_F(AtomicFileTest, CreatesNewFile)
{
    const std::string data("line 1\nbinary \0\xFF end", 20);
    ASSERT_TRUE(tulvar::write_file_atomically(path("new.conf"), data));
    EXPECT_EQ(data, read(path("new.conf")));
    EXPECT_EQ(std::vector<std::string>{"new.conf"}, entries(dir_));
}

TEST_F(AtomicFileTest, ReplacesExistingFileAndWritesEmptyData)
{
    write_plain(path("a.xml"), "old content that is longer");
    ASSERT_TRUE(tulvar::write_file_atomically(path("a.xml"), "new"));
    EXPECT_EQ("new", read(path("a.xml")));
    ASSERT_TRUE(tulvar::write_file_atomically(path("a.xml"), ""));
    EXPECT_EQ("", read(path("a.xml")));
    EXPECT_EQ(std::vector<std::string>{"a.xml"}, entries(dir_));
}

TEST_F(AtomicFileTest, LargeDataArrivesWhole)
{
    std::string data(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>(i * 131 + 7);
    }
    ASSERT_TRUE(tulvar::write_file_atomically(path("big.bin"), data));
    EXPECT_EQ(data, read(path("big.bin")));
}

TEST_F(AtomicFileTest, ModeIsExactWhateverTheUmask)
{
    struct Case
    {
        mode_t umask;
        mode_t mode;
    };
    const Case cases[] = {{077, 0644}, {000, 0644}, {022, 0600}, {077, 0664}};
    for (const auto& c : cases) {
        const mode_t previous = ::umask(c.umask);
        const bool ok = tulvar::write_file_atomically(path("m"), "x", c.mode);
        ::umask(previous);
        ASSERT_TRUE(ok);
        EXPECT_EQ(c.mode, mode_of(path("m"))) << "umask " << std::oct << c.umask;
    }
    const mode_t previous = ::umask(077);
    ASSERT_TRUE(tulvar::write_file_atomically(path("default"), "x"));
    ::umask(previous);
    EXPECT_EQ(0644u, mode_of(path("default")));
}

TEST_F(AtomicFileTest, RelativePathWritesIntoCurrentDirectory)
{
    char cwd[4096];
    ASSERT_NE(nullptr, ::getcwd(cwd, sizeof(cwd)));
    ASSERT_EQ(0, ::chdir(dir_.c_str()));
    const bool ok = tulvar::write_file_atomically("plain.txt", "here");
    ASSERT_EQ(0, ::chdir(cwd));
    ASSERT_TRUE(ok);
    EXPECT_EQ("here", read(path("plain.txt")));
}

TEST_F(AtomicFileTest, MissingDirectoryFails)
{
    errno = 0;
    EXPECT_FALSE(tulvar::write_file_atomically(path("missing/x.conf"), "data"));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_TRUE(entries(dir_).empty());
}

TEST_F(AtomicFileTest, TargetThatIsADirectoryStaysAndNoTemporaryRemains)
{
    ASSERT_EQ(0, ::mkdir(path("target").c_str(), 0755));
    write_plain(path("target/inside"), "kept");
    write_plain(path("other"), "other");
    errno = 0;
    EXPECT_FALSE(tulvar::write_file_atomically(path("target"), "data"));
    EXPECT_NE(0, errno);
    EXPECT_EQ("kept", read(path("target/inside")));
    auto names = entries(dir_);
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"other", "target"}), names);
}

TEST_F(AtomicFileTest, NameEndingInSeparatorIsRefused)
{
    errno = 0;
    EXPECT_FALSE(tulvar::write_file_atomically(dir_ + "/", "data"));
    EXPECT_EQ(EISDIR, errno);
    EXPECT_FALSE(tulvar::write_file_atomically("", "data"));
    EXPECT_EQ(ENOENT, errno);
}

// A write that fails half way (here the file-size limit, which works as root
// too) leaves the old file whole and removes the partial temporary file.
TEST_F(AtomicFileTest, FailedWriteKeepsOldFile)
{
    write_plain(path("settings"), "old settings");
    struct rlimit previous = {};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &previous));
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    small.rlim_cur = 4096;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));

    errno = 0;
    const bool ok = tulvar::write_file_atomically(path("settings"), std::string(100000, 'n'));
    const int error = errno;

    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &previous));
    std::signal(SIGXFSZ, previous_handler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(EFBIG, error);
    EXPECT_EQ("old settings", read(path("settings")));
    EXPECT_EQ(std::vector<std::string>{"settings"}, entries(dir_));
}

} // namespace
