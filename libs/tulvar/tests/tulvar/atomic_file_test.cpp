#include "tulvar/atomic_file.h"

#include "qm_test/file_bytes.h"
#include "qm_test/hang_guard.h"
#include "qm_test/held_step.h"
#include "qm_test/process_limits.h"
#include "qm_test/special_files.h"
#include "qm_test/temp_dir.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>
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

// A process of the test's own that holds the lock (flock) of a file it opened
// read-only, as any local user can on a file that others may read, until the
// test lets it go (or ends).
class LockHolder
{
public:
    explicit LockHolder(const std::string& file)
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(release_) != 0) {
            ADD_FAILURE() << "pipe failed";
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release_[1]);
            const int fd = ::open(file.c_str(), O_RDONLY);
            const char held = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            if (::write(ready[1], &held, 1) != 1) {
                ::_exit(1);
            }
            char end;
            while (::read(release_[0], &end, 1) != 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release_[0]);
        char held = 'n';
        held_ = pid_ > 0 && ::read(ready[0], &held, 1) == 1 && held == 'y';
        ::close(ready[0]);
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool held() const { return held_; }
    bool running() { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
    void release()
    {
        if (release_[1] >= 0) {
            ::close(release_[1]);
            release_[1] = -1;
        }
        if (pid_ > 0) {
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool held_ = false;
};

// A temporary left behind with the mode of the file it was to replace is
// opened read-only by another process, which holds its lock and never lets
// go. The save gives the holder a second, as a writer of ours holds the lock
// only for the few milliseconds of its save, and no longer: it takes the name
// over, and the new data is in place while the other process still holds the
// old file.
TEST_F(AtomicFile, ALockHeldOnALeftOverTemporaryDoesNotStallTheSave)
{
    write_bytes(path("qm.conf"), "old");
    const std::string temporary = tulvar::atomic_temporary_path(path("qm.conf"));
    write_bytes(temporary, "left over");
    ASSERT_EQ(0, ::chmod(temporary.c_str(), 0644));
    const int left_over = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(left_over, 0);
    LockHolder holder(temporary);
    ASSERT_TRUE(holder.held());

    // Timed in the saving thread, so that the test's own thread, however
    // late it looks, does not count against the save.
    std::chrono::steady_clock::duration took{};
    auto save = std::async(std::launch::async, [&] {
        const auto start = std::chrono::steady_clock::now();
        const bool saved = tulvar::write_file_atomically(path("qm.conf"), "new");
        took = std::chrono::steady_clock::now() - start;
        return saved;
    });
    // A save that waits for the other process never ends while it holds on.
    const bool finished = save.wait_for(qm_test::kHangGuard) == std::future_status::ready;
    const bool still_held =
        holder.running() && ::flock(left_over, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    holder.release();
    ::close(left_over);
    ASSERT_TRUE(finished) << "the save waited for the other process";
    EXPECT_TRUE(still_held);
    EXPECT_TRUE(save.get());
    // The bound sits far on the slow side of the second.
    const auto took_ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    EXPECT_GE(took_ms, 1000) << "the save did not wait for the holder";
    EXPECT_LT(took_ms, 20000) << "the save waited " << took_ms << " ms for the holder";
    EXPECT_EQ("new", read_bytes(path("qm.conf")));
    EXPECT_EQ(0644u, mode_of(path("qm.conf")));
    EXPECT_EQ(std::vector<std::string>{"qm.conf"}, qm_test::directory_entries(dir_.path()));
}

// Sets the placing hook for the scope of a test.
class PlacingHookScope
{
public:
    explicit PlacingHookScope(tulvar::tulvar_internal::PlacingHook call)
    {
        tulvar::tulvar_internal::set_placing_hook(call);
    }
    ~PlacingHookScope() { tulvar::tulvar_internal::set_placing_hook(nullptr); }
    PlacingHookScope(const PlacingHookScope&) = delete;
    PlacingHookScope& operator=(const PlacingHookScope&) = delete;
};

std::string watched_temporary;
std::atomic<unsigned> temporary_mode{0};

// Until it is put in place, the temporary file is its owner's alone, whatever
// the mode of the file it replaces and the umask: no other user can open it,
// nor the file that a writer that dies before then leaves behind.
TEST_F(AtomicFile, TemporaryIsItsOwnersAloneUntilItIsPutInPlace)
{
    write_bytes(path("shown.conf"), "old");
    ASSERT_EQ(0, ::chmod(path("shown.conf").c_str(), 0666));
    watched_temporary = tulvar::atomic_temporary_path(path("shown.conf"));
    qm_test::UmaskScope scope(0);
    {
        PlacingHookScope hook([](const std::string&) {
            struct stat info = {};
            temporary_mode = ::stat(watched_temporary.c_str(), &info) == 0 ? info.st_mode & 07777 : 01000;
        });
        ASSERT_TRUE(tulvar::write_file_atomically(path("shown.conf"), "new"));
    }
    EXPECT_EQ(0600u, temporary_mode.load());
    EXPECT_EQ(0666u, mode_of(path("shown.conf")));

    // A writer that dies at that step (a process of the test's own) leaves
    // the file behind as it was.
    const pid_t writer = ::fork();
    if (writer == 0) {
        tulvar::tulvar_internal::set_placing_hook([](const std::string&) { ::_exit(0); });
        tulvar::write_file_atomically(path("shown.conf"), "never in place");
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(writer, ::waitpid(writer, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ("never in place", read_bytes(watched_temporary));
    EXPECT_EQ(0600u, mode_of(watched_temporary));
    EXPECT_EQ("new", read_bytes(path("shown.conf")));

    ASSERT_TRUE(tulvar::write_file_atomically(path("shown.conf"), "newer"));
    EXPECT_EQ("newer", read_bytes(path("shown.conf")));
    EXPECT_EQ(std::vector<std::string>{"shown.conf"}, qm_test::directory_entries(dir_.path()));
}

// The names of the entries of the directory that were opened before the
// first one was removed, from its inotify events.
std::vector<std::string> opened_before_removal(int events)
{
    std::vector<std::string> opened;
    alignas(struct inotify_event) char buffer[64 * (sizeof(struct inotify_event) + NAME_MAX + 1)];
    for (;;) {
        const ssize_t got = ::read(events, buffer, sizeof buffer);
        if (got <= 0) {
            return opened;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
            if (event->mask & IN_DELETE) {
                return opened;
            }
            if ((event->mask & IN_OPEN) && event->len > 0) {
                opened.push_back(event->name);
            }
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        }
    }
}

// Whatever sits at the temporary name that is not a regular file is removed
// without being opened (opening a FIFO can wait, opening a device node does
// what the device does), and the save goes ahead. A directory that holds
// something is not the save's to remove: the save fails and leaves it.
TEST_F(AtomicFile, WhatIsNotARegularFileAtTheTemporaryNameGoesUnopened)
{
    using qm_test::SpecialFile;
    const struct
    {
        const char* name;
        SpecialFile kind;
    } cases[] = {
        {"a FIFO", SpecialFile::fifo},
        {"a socket", SpecialFile::socket},
        {"a device node", SpecialFile::character_device},
        {"an empty directory", SpecialFile::directory},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (qm_test::needs_root(c.kind) && ::geteuid() != 0) {
            continue; // the end of the test says it is skipped
        }
        const std::string folder = path(std::to_string(n++));
        ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
        const std::string target = folder + "/app.conf";
        write_bytes(target, "old");
        const std::string temporary = tulvar::atomic_temporary_path(target);
        qm_test::make_special_file(temporary, c.kind);
        const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(events, 0);
        ASSERT_GE(::inotify_add_watch(events, folder.c_str(), IN_OPEN | IN_DELETE), 0);

        auto save =
            std::async(std::launch::async, [&] { return tulvar::write_file_atomically(target, "new"); });
        const bool finished = save.wait_for(qm_test::kHangGuard) == std::future_status::ready;
        if (!finished) {
            // An opened FIFO's reader waits: a writer lets it go.
            const int writer = ::open(temporary.c_str(), O_WRONLY | O_NONBLOCK);
            save.wait();
            ::close(writer);
        }
        EXPECT_TRUE(finished) << "the save waited for what sits at the temporary name";
        EXPECT_TRUE(save.get());
        EXPECT_EQ(std::vector<std::string>{}, opened_before_removal(events));
        ::close(events);
        EXPECT_EQ("new", read_bytes(target));
        EXPECT_EQ(std::vector<std::string>{"app.conf"}, qm_test::directory_entries(folder));
    }

    write_bytes(path("kept.conf"), "old");
    const std::string temporary = tulvar::atomic_temporary_path(path("kept.conf"));
    ASSERT_EQ(0, ::mkdir(temporary.c_str(), 0755));
    write_bytes(temporary + "/inside", "someone's");
    errno = 0;
    EXPECT_FALSE(tulvar::write_file_atomically(path("kept.conf"), "new"));
    EXPECT_EQ(ENOTEMPTY, errno);
    EXPECT_EQ("old", read_bytes(path("kept.conf")));
    EXPECT_EQ("someone's", read_bytes(temporary + "/inside"));
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making a device node needs root; skipped: a device node";
    }
}

qm_test::HeldStep* first_held = nullptr;
qm_test::HeldStep* second_held = nullptr;
std::atomic<int> placings{0};

// One writer is held after writing, with the temporary name, longer than the
// name is waited for; a second writer takes the name over and is held at
// the same step, its file at the temporary name. The first, let go, finds
// that it has lost its name: it fails, and puts nothing in place, least of
// all the second writer's file. The second then saves as usual.
TEST_F(AtomicFile, AWriterWhoseNameWasTakenOverFailsAndPlacesNothing)
{
    write_bytes(path("both.conf"), "old");
    qm_test::HeldStep first;
    qm_test::HeldStep second;
    first_held = &first;
    second_held = &second;
    placings = 0;
    PlacingHookScope hook(
        [](const std::string&) { (placings++ == 0 ? first_held : second_held)->arrive_and_wait(); });

    int first_error = 0;
    auto first_save = std::async(std::launch::async, [&] {
        const bool saved = tulvar::write_file_atomically(path("both.conf"), "first");
        first_error = errno;
        return saved;
    });
    ASSERT_TRUE(first.wait_arrived());
    auto second_save = std::async(std::launch::async,
                                  [&] { return tulvar::write_file_atomically(path("both.conf"), "second"); });
    // Both writers go on before their results are waited for, also when an
    // assertion ends the test early.
    struct LetGo
    {
        qm_test::HeldStep& first;
        qm_test::HeldStep& second;
        ~LetGo()
        {
            first.release();
            second.release();
        }
    } let_go{first, second};
    ASSERT_TRUE(second.wait_arrived()) << "the second writer never took the name over";
    EXPECT_EQ("second", read_bytes(tulvar::atomic_temporary_path(path("both.conf"))));

    first.release();
    EXPECT_FALSE(first_save.get());
    EXPECT_EQ(EBUSY, first_error);
    EXPECT_EQ("old", read_bytes(path("both.conf")));

    second.release();
    EXPECT_TRUE(second_save.get());
    EXPECT_EQ("second", read_bytes(path("both.conf")));
    EXPECT_EQ(std::vector<std::string>{"both.conf"}, qm_test::directory_entries(dir_.path()));
}

// The names that writers put their files in place from (".<name>.tmp.w<process>.<random>")
// are removed by the next save when their writer died, whether a file,
// whatever else, or a file whose lock another process holds long after; the
// one whose writer still runs (it holds the lock) stays.
TEST_F(AtomicFile, LeftOverOwnNamesGoUnlessTheirWriterRuns)
{
    write_bytes(path("app.conf"), "old");
    const std::string stem = tulvar::atomic_temporary_path(path("app.conf")) + ".w";
    const std::string died = stem + "4711.0123456789abcdef";
    const std::string fifo = stem + "815.fedcba9876543210";
    const std::string held_long = stem + "1.00000000000000aa";
    const std::string running = stem + "2.00000000000000bb";
    write_bytes(died, "half");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    write_bytes(held_long, "whole");
    write_bytes(running, "whole");
    // Written two minutes ago.
    const struct timespec earlier[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, held_long.c_str(), earlier, 0));
    LockHolder holds_long(held_long);
    LockHolder writer(running);
    ASSERT_TRUE(holds_long.held());
    ASSERT_TRUE(writer.held());
    write_bytes(stem + "3", "an administrator's");
    write_bytes(stem + "4.0123", "an administrator's");

    ASSERT_TRUE(tulvar::write_file_atomically(path("app.conf"), "new"));
    EXPECT_EQ("new", read_bytes(path("app.conf")));
    const std::vector<std::string> left = {".app.conf.tmp.w2.00000000000000bb", ".app.conf.tmp.w3",
                                           ".app.conf.tmp.w4.0123", "app.conf"};
    EXPECT_EQ(left, qm_test::directory_entries(dir_.path()));
}

// The two steps of a save apart: a new content prepared beside the file,
// then put in place or dropped.

// Until it is placed, a prepared content changes nothing a reader of the
// file sees, and it sits beside the file under one name of its writer's own.
// Dropped (destroyed, or assigned over), it leaves the old file whole and
// nothing behind; placed, it replaces the file with the old file's mode. A
// moved replacement is placed by its new holder only.
TEST_F(AtomicFile, PreparedReplacementIsPlacedOrDroppedWhole)
{
    struct Case
    {
        const char* name;
        void (*end)(tulvar::FileReplacement&);
        const char* content; // of the file at the end
    };
    const Case cases[] = {
        {"destroyed",
         [](tulvar::FileReplacement& replacement) { tulvar::FileReplacement gone(std::move(replacement)); },
         "old"},
        {"assigned over",
         [](tulvar::FileReplacement& replacement) { replacement = tulvar::FileReplacement(); }, "old"},
        {"placed", [](tulvar::FileReplacement& replacement) { EXPECT_TRUE(replacement.place()); }, "new"},
        {"moved and placed",
         [](tulvar::FileReplacement& replacement) {
             tulvar::FileReplacement holder(std::move(replacement));
             EXPECT_FALSE(replacement.prepared());
             EXPECT_TRUE(holder.place());
         },
         "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(path("app.conf"), "old");
        ASSERT_EQ(0, ::chmod(path("app.conf").c_str(), 0640));
        tulvar::FileReplacement replacement = tulvar::prepare_file_replacement(path("app.conf"), "new", 0644);
        ASSERT_TRUE(replacement.prepared());
        EXPECT_EQ("old", read_bytes(path("app.conf")));
        const auto beside = qm_test::directory_entries(dir_.path());
        ASSERT_EQ(2u, beside.size());
        EXPECT_EQ(0u, beside[0].rfind(".app.conf.tmp.w", 0)) << beside[0];

        c.end(replacement);
        EXPECT_FALSE(replacement.prepared());
        EXPECT_EQ(c.content, read_bytes(path("app.conf")));
        EXPECT_EQ(0640u, mode_of(path("app.conf")));
        EXPECT_EQ(std::vector<std::string>{"app.conf"}, qm_test::directory_entries(dir_.path()));
        errno = 0;
        EXPECT_FALSE(replacement.place()) << "placed twice";
        EXPECT_EQ(EINVAL, errno);
    }
}

// A prepared content of a file that does not exist yet makes the file when
// placed, with the mode asked for, and nothing when dropped.
TEST_F(AtomicFile, PreparedReplacementMakesANewFileOnlyWhenPlaced)
{
    {
        const auto dropped = tulvar::prepare_file_replacement(path("new.conf"), "never", 0600);
        ASSERT_TRUE(dropped.prepared());
    }
    EXPECT_EQ(std::vector<std::string>{}, qm_test::directory_entries(dir_.path()));
    auto placed = tulvar::prepare_file_replacement(path("new.conf"), "made", 0600);
    ASSERT_TRUE(placed.prepared());
    EXPECT_NE(0, ::access(path("new.conf").c_str(), F_OK)) << "made before it was placed";
    ASSERT_TRUE(placed.place());
    EXPECT_EQ("made", read_bytes(path("new.conf")));
    EXPECT_EQ(0600u, mode_of(path("new.conf")));
}

// A save that cannot be prepared gives nothing to place, with the reason in
// errno; a target swapped for a directory after the content was prepared is
// left as it is, and the prepared content goes.
TEST_F(AtomicFile, ReplacementFailuresLeaveTheTargetAndNothingBehind)
{
    write_bytes(path("kept.conf"), "old");
    const std::string temporary = tulvar::atomic_temporary_path(path("kept.conf"));
    ASSERT_EQ(0, ::mkdir(temporary.c_str(), 0755));
    write_bytes(temporary + "/inside", "someone's");
    errno = 0;
    auto refused = tulvar::prepare_file_replacement(path("kept.conf"), "new");
    EXPECT_FALSE(refused.prepared());
    EXPECT_EQ(ENOTEMPTY, errno);
    EXPECT_EQ("old", read_bytes(path("kept.conf")));
    ASSERT_EQ(0, ::unlink((temporary + "/inside").c_str()));
    ASSERT_EQ(0, ::rmdir(temporary.c_str()));

    auto replacement = tulvar::prepare_file_replacement(path("kept.conf"), "new");
    ASSERT_TRUE(replacement.prepared());
    ASSERT_EQ(0, ::rename(path("kept.conf").c_str(), path("aside").c_str()));
    ASSERT_EQ(0, ::mkdir(path("kept.conf").c_str(), 0755));
    errno = 0;
    EXPECT_FALSE(replacement.place());
    EXPECT_EQ(EISDIR, errno);
    EXPECT_EQ((std::vector<std::string>{"aside", "kept.conf"}), qm_test::directory_entries(dir_.path()));
    EXPECT_EQ("old", read_bytes(path("aside")));
}

// Another writer of the same target while a content is prepared does not
// take the prepared content for one left behind: both are placed, the one
// placed last is the file's content.
TEST_F(AtomicFile, AnotherWriterLeavesAPreparedReplacementAlone)
{
    write_bytes(path("app.conf"), "old");
    auto replacement = tulvar::prepare_file_replacement(path("app.conf"), "prepared first");
    ASSERT_TRUE(replacement.prepared());
    ASSERT_TRUE(tulvar::write_file_atomically(path("app.conf"), "written meanwhile"));
    EXPECT_EQ("written meanwhile", read_bytes(path("app.conf")));
    ASSERT_TRUE(replacement.place());
    EXPECT_EQ("prepared first", read_bytes(path("app.conf")));
    EXPECT_EQ(std::vector<std::string>{"app.conf"}, qm_test::directory_entries(dir_.path()));
}

} // namespace
