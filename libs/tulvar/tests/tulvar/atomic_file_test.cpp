#include "tulvar/atomic_file.h"

#include "qm_test/file_bytes.h"
#include "qm_test/process_limits.h"
#include "qm_test/special_files.h"
#include "qm_test/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace {

using qm_test::read_bytes;
using qm_test::write_bytes;

class AtomicFile : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }

    std::string path(const std::string& name) const { return dir_.file(name); }

    static struct stat stat_of(const std::string& file)
    {
        struct stat info = {};
        EXPECT_EQ(0, ::stat(file.c_str(), &info)) << file;
        return info;
    }
    static mode_t mode_of(const std::string& file) { return stat_of(file).st_mode & 07777; }

    const qm_test::TempDir dir_{"atomic_file_tests"};
};

TEST_F(AtomicFile, CreatesNewFile)
{
    const std::string data("line 1\nbinary \0\xFF end", 20);
    ASSERT_TRUE(tulvar::write_file_atomically(path("new.conf"), data));
    EXPECT_EQ(data, read_bytes(path("new.conf")));
    EXPECT_EQ(std::vector<std::string>{"new.conf"}, qm_test::directory_entries(dir_.path()));
}

TEST_F(AtomicFile, ReplacesExistingFileAndWritesEmptyData)
{
    write_bytes(path("a.xml"), "old content that is longer");
    ASSERT_TRUE(tulvar::write_file_atomically(path("a.xml"), "new"));
    EXPECT_EQ("new", read_bytes(path("a.xml")));
    ASSERT_TRUE(tulvar::write_file_atomically(path("a.xml"), ""));
    EXPECT_EQ("", read_bytes(path("a.xml")));
    EXPECT_EQ(std::vector<std::string>{"a.xml"}, qm_test::directory_entries(dir_.path()));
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
    int n = 0;
    for (const auto& c : cases) {
        const std::string file = path("m" + std::to_string(n++)); // a new file each time
        bool ok = false;
        {
            qm_test::UmaskScope scope(c.umask);
            ok = tulvar::write_file_atomically(file, "x", c.mode);
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(c.mode, mode_of(file)) << "umask " << std::oct << c.umask;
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
    EXPECT_TRUE(qm_test::directory_entries(dir_.path()).empty());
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
    auto names = qm_test::directory_entries(dir_.path());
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
    EXPECT_EQ(std::vector<std::string>{"settings"}, qm_test::directory_entries(dir_.path()));
}

// An administrator's choices survive a save: the mode of an existing file
// (whatever mode the caller asks for new files) and its owner.
TEST_F(AtomicFile, ExistingFileKeepsItsModeAndOwner)
{
    write_bytes(path("settings"), "old");
    ASSERT_EQ(0, ::chmod(path("settings").c_str(), 0600));
    ASSERT_TRUE(tulvar::write_file_atomically(path("settings"), "new", 0644));
    EXPECT_EQ("new", read_bytes(path("settings")));
    EXPECT_EQ(0600u, mode_of(path("settings")));

    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another owner needs root";
    }
    ASSERT_EQ(0, ::chown(path("settings").c_str(), 4321, 8765));
    ASSERT_EQ(0, ::chmod(path("settings").c_str(), 0640));
    ASSERT_TRUE(tulvar::write_file_atomically(path("settings"), "newer"));
    const struct stat info = stat_of(path("settings"));
    EXPECT_EQ(4321u, info.st_uid);
    EXPECT_EQ(8765u, info.st_gid);
    EXPECT_EQ(0640u, info.st_mode & 07777);
    EXPECT_EQ("newer", read_bytes(path("settings")));
}

// A symbolic link (here a chain of two, one relative and one absolute) stays a
// link; the file it points to gets the new content and keeps its mode.
TEST_F(AtomicFile, SymbolicLinkIsFollowedNotReplaced)
{
    ASSERT_EQ(0, ::mkdir(path("real").c_str(), 0755));
    write_bytes(path("real/config.xml"), "old");
    ASSERT_EQ(0, ::chmod(path("real/config.xml").c_str(), 0604));
    ASSERT_EQ(0, ::symlink("real/config.xml", path("hop").c_str()));
    ASSERT_EQ(0, ::symlink(path("hop").c_str(), path("config.xml").c_str()));

    ASSERT_TRUE(tulvar::write_file_atomically(path("config.xml"), "new"));
    struct stat link = {};
    ASSERT_EQ(0, ::lstat(path("config.xml").c_str(), &link));
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    ASSERT_EQ(0, ::lstat(path("hop").c_str(), &link));
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ("new", read_bytes(path("real/config.xml")));
    EXPECT_EQ(0604u, mode_of(path("real/config.xml")));
    EXPECT_EQ(std::vector<std::string>{"config.xml"}, qm_test::directory_entries(path("real")));

    // A dangling link gets its file created, with the mode for new files.
    ASSERT_EQ(0, ::symlink("real/later.xml", path("later").c_str()));
    ASSERT_TRUE(tulvar::write_file_atomically(path("later"), "made"));
    EXPECT_EQ("made", read_bytes(path("real/later.xml")));
    EXPECT_EQ(0644u, mode_of(path("real/later.xml")));

    ASSERT_EQ(0, ::symlink("loop", path("loop").c_str()));
    errno = 0;
    EXPECT_FALSE(tulvar::write_file_atomically(path("loop"), "x"));
    EXPECT_EQ(ELOOP, errno);
}

// A save replaces only a regular file or a free name. What a chain of
// symbolic links names that is neither stays as it is, and so do the links;
// a device node at the path itself stays too. A FIFO at the path itself is
// replaced: the rename replaces its name, not the pipe.
TEST_F(AtomicFile, OnlyARegularFileOrAFreeNameIsReplaced)
{
    using qm_test::SpecialFile;
    const std::vector<qm_test::SpecialFileCase> cases = {
        {"a link to a device node", SpecialFile::character_device, 1, EINVAL},
        {"two links to a device node", SpecialFile::character_device, 2, EINVAL},
        {"a device node at the path", SpecialFile::character_device, 0, EINVAL},
        {"a link to a FIFO", SpecialFile::fifo, 1, EINVAL},
        {"a link to a socket", SpecialFile::socket, 1, EINVAL},
        {"a link to a directory", SpecialFile::directory, 1, EISDIR},
        {"a FIFO at the path", SpecialFile::fifo, 0, 0},
    };
    qm_test::expect_writes_over_special_files(dir_.path(), cases, "saved", [](const std::string& named) {
        return tulvar::write_file_atomically(named, "saved");
    });
}

// A temporary file left by a writer that died (it holds no lock any more) is
// taken away by the next save; whatever sits at the temporary name is never
// written through.
TEST_F(AtomicFile, StaleTemporaryIsRemovedByTheNextSave)
{
    write_bytes(path("app.conf"), "old");
    const std::string temporary = tulvar::atomic_temporary_path(path("app.conf"));
    EXPECT_EQ(path(".app.conf.tmp"), temporary);
    write_bytes(temporary, "half written");
    ASSERT_TRUE(tulvar::write_file_atomically(path("app.conf"), "new"));
    EXPECT_EQ("new", read_bytes(path("app.conf")));
    EXPECT_EQ(std::vector<std::string>{"app.conf"}, qm_test::directory_entries(dir_.path()));

    // Uniquely named temporaries of the same target, as an earlier writer
    // left them after a crash, go as well; other names stay.
    write_bytes(path(".app.conf.tmp.4711.0.a1b2c3"), "old litter");
    write_bytes(path(".app.conf.tmp.815.12.ffffff"), "old litter");
    write_bytes(path(".other.conf.tmp.4711.0.a1b2c3"), "someone else's");
    write_bytes(path(".app.conf.tmp.backup"), "an administrator's");
    write_bytes(path(".app.conf.tmp.1.2."), "an administrator's");
    ASSERT_TRUE(tulvar::write_file_atomically(path("app.conf"), "newest"));
    auto left = qm_test::directory_entries(dir_.path());
    const std::vector<std::string> kept = {".app.conf.tmp.1.2.", ".app.conf.tmp.backup",
                                           ".other.conf.tmp.4711.0.a1b2c3"};
    std::vector<std::string> expected = kept;
    expected.push_back("app.conf");
    EXPECT_EQ(expected, left);
    for (const auto& name : kept) {
        ASSERT_EQ(0, ::unlink(path(name).c_str()));
    }

    write_bytes(path("victim"), "untouched");
    ASSERT_EQ(0, ::symlink(path("victim").c_str(), temporary.c_str()));
    ASSERT_TRUE(tulvar::write_file_atomically(path("app.conf"), "newer"));
    EXPECT_EQ("newer", read_bytes(path("app.conf")));
    EXPECT_EQ("untouched", read_bytes(path("victim")));
    auto names = qm_test::directory_entries(dir_.path());
    EXPECT_EQ((std::vector<std::string>{"app.conf", "victim"}), names);
}

// Writers of one target take turns on its temporary name: every save
// succeeds, the file ends whole as one of them wrote it, nothing is left over.
TEST_F(AtomicFile, ConcurrentWritersOfOneTargetTakeTurns)
{
    constexpr int kWriters = 4;
    constexpr int kRounds = 25;
    std::vector<std::thread> writers;
    std::vector<int> failures(kWriters, 0);
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            const std::string data(20000 + w, static_cast<char>('a' + w));
            for (int round = 0; round < kRounds; ++round) {
                if (!tulvar::write_file_atomically(path("shared"), data)) {
                    ++failures[w];
                }
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(std::vector<int>(kWriters, 0), failures);
    const std::string content = read_bytes(path("shared"));
    ASSERT_GE(content.size(), 20000u);
    const std::size_t writer = content.size() - 20000;
    ASSERT_LT(writer, static_cast<std::size_t>(kWriters));
    EXPECT_EQ(std::string(content.size(), static_cast<char>('a' + writer)), content);
    EXPECT_EQ(std::vector<std::string>{"shared"}, qm_test::directory_entries(dir_.path()));
}

// The exclusive form makes a file only where none exists, at the exact mode,
// and a write that fails half way leaves nothing under the target name.
TEST_F(AtomicFile, ExclusiveCreateTakesOnlyAFreeNameAndWritesWhole)
{
    {
        qm_test::UmaskScope scope(077);
        ASSERT_TRUE(tulvar::create_file_atomically(path("pid"), "4242\n", 0644));
    }
    EXPECT_EQ("4242\n", read_bytes(path("pid")));
    EXPECT_EQ(0644u, mode_of(path("pid")));

    errno = 0;
    EXPECT_FALSE(tulvar::create_file_atomically(path("pid"), "1\n"));
    EXPECT_EQ(EEXIST, errno);
    EXPECT_EQ("4242\n", read_bytes(path("pid")));
    ASSERT_EQ(0, ::symlink(path("elsewhere").c_str(), path("link").c_str()));
    EXPECT_FALSE(tulvar::create_file_atomically(path("link"), "1\n"));
    EXPECT_EQ("", read_bytes(path("elsewhere")));
    ::unlink(path("link").c_str());

    bool ok = true;
    int error = 0;
    {
        qm_test::FileSizeLimit limit(4);
        ok = tulvar::create_file_atomically(path("cut"), "123456\n");
        error = errno;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(EFBIG, error);
    EXPECT_EQ(std::vector<std::string>{"pid"}, qm_test::directory_entries(dir_.path()));
}

} // namespace
