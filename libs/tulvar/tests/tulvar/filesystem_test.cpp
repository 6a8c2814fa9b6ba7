// File-system functions and the Linux directory and file managers on a
// temporary tree: creation with the parent's owner, copies that replace the
// target whole or not at all, removal that never follows a link, listings,
// lines, the temporary directory, log files and saving the log history.

#include "tulvar/filesystem.h"
#include "tulvar/filesystem/internal/filesystem_linux.h"
#include "tulvar/logger.h"
#include "tulvar/uri.h"

#include "qm_test/file_bytes.h"
#include "qm_test/log_capture.h"
#include "qm_test/process_limits.h"
#include "qm_test/special_files.h"
#include "qm_test/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qm_test::read_bytes;
using qm_test::TempDir;
using qm_test::write_bytes;
using tulvar::Path;
using tulvar::tulvar_internal::DirectoryManager;
using tulvar::tulvar_internal::FileManager;
using Names = std::vector<std::string>;

// Sets (or with null unsets) an environment variable for a scope.
class ScopedEnv
{
public:
    // Records whether the variable existed and its old value before changing it, so the destructor
    // can put it back or unset it.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            old_ = old;
            had_ = true;
        }
        // With overwrite set to 1, any existing value is replaced. A null value removes the
        // variable instead.
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // A variable that did not exist before is unset again, not left empty.
    ~ScopedEnv() { had_ ? ::setenv(name_.c_str(), old_.c_str(), 1) : ::unsetenv(name_.c_str()); }
    // Copying is deleted so the restore runs exactly once.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

// lstat describes a link itself, not its target, which lets the link tests see S_ISLNK and the
// link's own owner. A failed call is reported and the zeroed struct is returned.
struct stat stat_of(const std::string& path)
{
    struct stat result
    {
    };
    EXPECT_EQ(0, ::lstat(path.c_str(), &result)) << path;
    return result;
}

mode_t mode_of(const std::string& path)
{
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits, so
    // the mode compares with e.g. 0755.
    return stat_of(path).st_mode & 07777;
}

void write_file(const std::string& path, const std::string& bytes, mode_t mode = 0644)
{
    write_bytes(path, bytes);
    // chmod runs after writing, so the mode is exact whatever the process umask.
    ASSERT_EQ(0, ::chmod(path.c_str(), mode));
}

bool is_root()
{
    // Tests that chown, seteuid or set immutable flags skip unless the effective uid is 0.
    return ::geteuid() == 0;
}

// Each row works in a fresh directory `root` of its own.
struct Operation
{
    const char* name;
    std::function<void(const std::string& root)> run;
};

// OperationsOnATree runs each row in its own numbered directory and names the row in the trace, so
// rows cannot see each other's files.
const Operation kOperations[] = {
    {"one directory needs its parent; every level is made when asked",
     [](const std::string& root) {
         // create_directory makes one level only and returns false for a path that already exists.
         // create_directories succeeds again on an existing tree. A trailing slash is accepted.
         EXPECT_FALSE(tulvar::create_directory(root + "/a/b"));
         EXPECT_TRUE(tulvar::create_directories(root + "/a/b"));
         EXPECT_TRUE(tulvar::is_directory(root + "/a/b"));
         EXPECT_FALSE(tulvar::create_directory(root + "/a/b"));
         EXPECT_TRUE(tulvar::create_directories(root + "/a/b"));
         EXPECT_TRUE(tulvar::create_directory(root + "/new/"));
         EXPECT_TRUE(tulvar::directory_exists(root + "/new"));
     }},
    {"levels are made below a relative path and through a file nothing is made",
     [](const std::string& root) {
         // The working directory is moved into root and restored within the row, so the relative
         // "r/s" is made under root.
         const Path old = tulvar::current_path();
         tulvar::current_path(Path(root));
         EXPECT_TRUE(tulvar::create_directories(Path("r/s")));
         tulvar::current_path(old);
         EXPECT_TRUE(tulvar::is_directory(root + "/r/s"));
         write_file(root + "/plain", "x");
         // Nothing can be made below a path that passes through a regular file.
         EXPECT_FALSE(tulvar::create_directories(root + "/plain/sub"));
     }},
    {"ensure_directories makes the directory of a file, not the file",
     [](const std::string& root) {
         // Only the directories above the last name are made.
         tulvar::ensure_directories(root + "/x/y/file.txt");
         EXPECT_TRUE(tulvar::is_directory(root + "/x/y"));
         EXPECT_FALSE(tulvar::exists(root + "/x/y/file.txt"));
     }},
    {"a copy takes the bytes and the permission bits",
     [](const std::string& root) {
         // 15 bytes with a zero inside and mode 0755: the copy must keep the bytes past the zero
         // and the execute bits.
         write_file(root + "/tool", std::string("#!/bin/sh\0bytes", 15), 0755);
         EXPECT_TRUE(tulvar::file_copy(root + "/tool", root + "/copy", false));
         EXPECT_EQ(read_bytes(root + "/tool"), read_bytes(root + "/copy"));
         EXPECT_EQ(0755u, mode_of(root + "/copy"));
         // A zero-byte source must still produce a target file.
         write_file(root + "/empty", "");
         EXPECT_TRUE(tulvar::file_copy(root + "/empty", root + "/empty-copy", false));
         EXPECT_TRUE(tulvar::file_exists(root + "/empty-copy"));
         EXPECT_EQ("", read_bytes(root + "/empty-copy"));
     }},
    {"an existing target is replaced only with overwrite",
     [](const std::string& root) {
         write_file(root + "/from", "new", 0600);
         write_file(root + "/to", "old");
         // Without overwrite an existing target fails and is left as it was. With overwrite it
         // takes the source's content and its 0600 mode.
         EXPECT_FALSE(tulvar::file_copy(root + "/from", root + "/to", false));
         EXPECT_EQ("old", read_bytes(root + "/to"));
         EXPECT_TRUE(tulvar::file_copy(root + "/from", root + "/to", true));
         EXPECT_EQ("new", read_bytes(root + "/to"));
         EXPECT_EQ(0600u, mode_of(root + "/to"));
         EXPECT_EQ((Names{"from", "to"}), tulvar::walk(Path(root))) << "no temporary file is left";
     }},
    {"a missing source leaves the target whole",
     [](const std::string& root) {
         write_file(root + "/to", "keep me");
         // Even with overwrite, a failed open of the source must not truncate the target.
         EXPECT_FALSE(tulvar::file_copy(root + "/missing", root + "/to", true));
         EXPECT_EQ("keep me", read_bytes(root + "/to"));
     }},
    {"a copy onto itself keeps the content",
     [](const std::string& root) {
         write_file(root + "/same", "content");
         // A copy that truncated the target before reading the source would empty the file here.
         EXPECT_TRUE(tulvar::file_copy(root + "/same", root + "/same", true));
         EXPECT_EQ("content", read_bytes(root + "/same"));
     }},
    {"a directory is neither copied nor replaced",
     [](const std::string& root) {
         write_file(root + "/from", "x");
         ASSERT_TRUE(tulvar::create_directory(root + "/dir"));
         // A directory fails both as target and as source, and stays a directory.
         EXPECT_FALSE(tulvar::file_copy(root + "/from", root + "/dir", true));
         EXPECT_FALSE(tulvar::file_copy(root + "/dir", root + "/to", true));
         EXPECT_TRUE(tulvar::is_directory(root + "/dir"));
     }},
    {"rename moves and a missing file fails",
     [](const std::string& root) {
         write_file(root + "/a", "a");
         EXPECT_TRUE(tulvar::rename(root + "/a", root + "/b"));
         EXPECT_FALSE(tulvar::exists(root + "/a"));
         EXPECT_EQ("a", read_bytes(root + "/b"));
         EXPECT_FALSE(tulvar::rename(root + "/a", root + "/c"));
     }},
    {"remove takes files and empty directories; remove_all takes trees",
     [](const std::string& root) {
         ASSERT_TRUE(tulvar::create_directories(root + "/t/u/v"));
         write_file(root + "/t/f", "f");
         write_file(root + "/t/u/g", "g");
         // A non-empty directory is not removed, and none of its content is lost.
         EXPECT_FALSE(tulvar::remove(root + "/t"));
         EXPECT_TRUE(tulvar::exists(root + "/t/u/g"));
         // Passing true with a file path fails and leaves the file.
         EXPECT_FALSE(DirectoryManager::remove(root + "/t/f", true))
             << "files are not removed as directories";
         EXPECT_TRUE(tulvar::exists(root + "/t/f"));
         EXPECT_TRUE(tulvar::remove_all(root + "/t"));
         EXPECT_FALSE(tulvar::exists(root + "/t"));
         write_file(root + "/f", "f");
         EXPECT_TRUE(tulvar::remove(root + "/f"));
         EXPECT_FALSE(tulvar::remove(root + "/f"));
     }},
    {"listings are sorted names, with sizes in the walk",
     [](const std::string& root) {
         write_file(root + "/b", "12345");
         write_file(root + "/a", "");
         ASSERT_TRUE(tulvar::create_directory(root + "/C"));
         ASSERT_TRUE(tulvar::create_directory(root + "/d"));
         // files lists only regular files and directories only directories. All listings are
         // sorted by byte value, so "C" comes before "a". A missing directory lists as empty.
         EXPECT_EQ((Names{"a", "b"}), tulvar::files(Path(root)));
         EXPECT_EQ((Names{"C", "d"}), tulvar::directories(Path(root)));
         EXPECT_EQ((Names{"C", "a", "b", "d"}), tulvar::walk(Path(root)));
         EXPECT_EQ(Names(), tulvar::walk(Path(root + "/missing")));

         auto entries = [](const std::string& path) {
             std::vector<std::string> seen;
             // DirectoryManager::walk also yields "." and "..", and gives sizes only for files.
             // Its order is not checked, so the entries are sorted here.
             for (const auto& entry : DirectoryManager::walk(Path(path))) {
                 seen.push_back(entry->name() + (entry->is_directory() ? "/" : "") + ":" +
                                (entry->is_directory() ? "" : std::to_string(entry->size())));
             }
             std::sort(seen.begin(), seen.end());
             return seen;
         };
         EXPECT_EQ((Names{"../:", "./:", "C/:", "a:0", "b:5", "d/:"}), entries(root));
         EXPECT_EQ(entries(root), entries(root + "/*"));
     }},
    {"lines skip empty ones and keep everything else",
     [](const std::string& root) {
         write_file(root + "/lines", "one\n\ntwo");
         // Empty lines are dropped, and a file that ends without a newline still gives its last
         // line.
         EXPECT_EQ((Names{"one", "two"}), tulvar::read_as_lines(Path(root + "/lines")));
         write_file(root + "/crlf", "one\r\ntwo\n");
         // Only '\n' splits, so a CRLF line keeps its '\r'.
         EXPECT_EQ((Names{"one\r", "two"}), tulvar::read_as_lines(Path(root + "/crlf")));
         EXPECT_EQ(Names(), tulvar::read_as_lines(Path(root + "/missing")));
         std::istringstream stream("a;;b c;");
         EXPECT_EQ((Names{"a", "b c"}), tulvar::read_as_lines(stream, ';'));
     }},
    {"URI forms act only on file URIs",
     [](const std::string& root) {
         write_file(root + "/f", "f");
         EXPECT_TRUE(tulvar::file_exists(tulvar::make_uri("file://" + root + "/f")));
         EXPECT_FALSE(tulvar::exists(tulvar::make_uri("http://host" + root + "/f")));
         EXPECT_FALSE(tulvar::exists(tulvar::UriPtr()));
         EXPECT_TRUE(tulvar::create_directory(tulvar::make_uri("file://" + root + "/u")));
         EXPECT_TRUE(tulvar::file_copy(tulvar::make_uri("file://" + root + "/f"),
                                       tulvar::make_uri("file://" + root + "/u/g"), false));
         EXPECT_EQ((Names{"g"}), tulvar::files(tulvar::make_uri("file://" + root + "/u")));
         // remove_all through an ftp URI fails and leaves the tree, which the file URI then
         // removes.
         EXPECT_FALSE(tulvar::remove_all(tulvar::make_uri("ftp://host" + root + "/u")));
         EXPECT_TRUE(tulvar::remove_all(tulvar::make_uri("file://" + root + "/u")));
         EXPECT_FALSE(tulvar::exists(root + "/u"));
     }},
    {"an upper-case FILE scheme names the same absolute path",
     [](const std::string& root) {
         // The working directory is root, so a path mistaken for relative would appear under root;
         // the walk checks that none did.
         const Path old = tulvar::current_path();
         tulvar::current_path(Path(root));
         const bool made = tulvar::create_directories(tulvar::make_uri("FILE://" + root + "/up/per"));
         tulvar::current_path(old);
         EXPECT_TRUE(made);
         EXPECT_TRUE(tulvar::is_directory(root + "/up/per"));
         EXPECT_EQ((Names{"up"}), tulvar::walk(Path(root))) << "nothing is made below the working directory";
     }},
};

TEST(FileSystemTest, OperationsOnATree)
{
    TempDir dir;
    int index = 0;
    for (const Operation& operation : kOperations) {
        SCOPED_TRACE(operation.name);
        // Each row gets "<dir>/<index>", made with mode 0755 before it runs.
        const std::string root = dir.file(std::to_string(index++));
        ASSERT_EQ(0, ::mkdir(root.c_str(), 0755));
        operation.run(root);
    }
}

// The parent is owned by uid 1000 and gid 1001. With QSPDEBUG unset, each new level must take that
// owner and log nothing.
TEST(FileSystemTest, NewDirectoriesTakeTheParentsOwner)
{
    if (!is_root()) {
        GTEST_SKIP() << "changing a directory's owner needs root";
    }
    TempDir dir;
    const std::string parent = dir.file("owned");
    ASSERT_EQ(0, ::mkdir(parent.c_str(), 0777));
    ASSERT_EQ(0, ::chown(parent.c_str(), 1000, 1001));
    {
        ScopedEnv debug("QSPDEBUG", nullptr);
        // Records logged in this scope are captured, so a successful owner change must leave the
        // capture empty.
        qm_test::ScopedLogCapture log;
        ASSERT_TRUE(tulvar::create_directories(parent + "/a/b"));
        for (const std::string& made : {parent + "/a", parent + "/a/b"}) {
            EXPECT_EQ(1000u, stat_of(made).st_uid) << made;
            EXPECT_EQ(1001u, stat_of(made).st_gid) << made;
        }
        EXPECT_TRUE(log->items().empty());
    }
    // With QSPDEBUG defined, even as empty, the new directory keeps its creator, uid 0, as owner.
    ScopedEnv debug("QSPDEBUG", "");
    ASSERT_TRUE(tulvar::create_directory(parent + "/mine"));
    EXPECT_EQ(0u, stat_of(parent + "/mine").st_uid);
}

// Acting as uid 1000 in a 0777 parent owned by 1001, the process can make the directory but not
// give it to 1001. chown fails with EPERM, the directory stays owned by 1000, and exactly one
// Error record is logged.
TEST(FileSystemTest, AnOwnerThatCannotBeKeptIsLogged)
{
    if (!is_root()) {
        GTEST_SKIP() << "acting as another user needs root";
    }
    TempDir dir;
    const std::string parent = dir.file("theirs");
    ASSERT_EQ(0, ::mkdir(parent.c_str(), 0777));
    ASSERT_EQ(0, ::chmod(parent.c_str(), 0777));
    ASSERT_EQ(0, ::chown(parent.c_str(), 1001, 1001));
    // Mode 0755 on the temporary directory lets uid 1000 reach the parent.
    ASSERT_EQ(0, ::chmod(dir.path().c_str(), 0755));
    ScopedEnv debug("QSPDEBUG", nullptr);
    qm_test::ScopedLogCapture log;
    // Only the create call runs as uid 1000; the effective uid returns to 0 before any check.
    ASSERT_EQ(0, ::seteuid(1000));
    const bool made = tulvar::create_directory(parent + "/mine");
    ASSERT_EQ(0, ::seteuid(0));
    EXPECT_TRUE(made) << "the directory stays, owned by its maker";
    EXPECT_EQ(1000u, stat_of(parent + "/mine").st_uid);
    const auto items = log->items();
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(tulvar::TraceLevel::Error, items[0].level);
    // The record holds the errno value and the path of the new directory.
    EXPECT_EQ("ExtendParentOwner, failed to retain ownership. err=" + std::to_string(EPERM) + " " + parent +
                  "/mine",
              items[0].text);
    // The record's line and file are expected to point into the Linux file-system source.
    EXPECT_EQ(58, items[0].line);
    EXPECT_NE(std::string::npos, items[0].file.find("filesystem/internal/filesystem_linux"));
}

// If the owner string reached a shell, the embedded touch would create the marker. The marker must
// not exist, and the unknown owner must fail, as must a missing path.
TEST(FileSystemTest, ChangeOwnerRunsNoShellAndItsWalkFollowsNoLink)
{
    TempDir dir;
    const std::string tree = dir.file("tree");
    const std::string outside = dir.file("outside");
    ASSERT_TRUE(tulvar::create_directories(tree + "/sub"));
    ASSERT_TRUE(tulvar::create_directory(outside));
    write_file(tree + "/sub/file", "x");
    ASSERT_EQ(0, ::symlink(outside.c_str(), (tree + "/link").c_str()));

    const std::string marker = dir.file("marker");
    // The owner text has quotes and semicolons around a touch of the marker file.
    EXPECT_FALSE(DirectoryManager::change_owner(tree, "nobody-here\"; touch " + marker + "; \"", true));
    EXPECT_FALSE(tulvar::exists(marker));
    EXPECT_FALSE(DirectoryManager::change_owner(dir.file("missing"), "0", false));

    if (!is_root()) {
        GTEST_SKIP() << "giving files to another user needs root";
    }
    // The numeric owner "1234" sets both uid and gid. The recursive walk changes the link itself
    // but not the outside directory it names.
    ASSERT_TRUE(DirectoryManager::change_owner(tree, "1234", true));
    for (const std::string& path : {tree, tree + "/sub", tree + "/sub/file", tree + "/link"}) {
        // stat_of uses lstat, so for the link this is the link's own owner.
        EXPECT_EQ(1234u, stat_of(path).st_uid) << path;
        EXPECT_EQ(1234u, stat_of(path).st_gid) << path;
    }
    EXPECT_EQ(0u, stat_of(outside).st_uid) << "the link's target is not given away";

    // Alone, a link is followed to what it names, as chown does.
    ASSERT_TRUE(DirectoryManager::change_owner(tree + "/link", "2345", false));
    EXPECT_EQ(2345u, stat_of(outside).st_uid);
    EXPECT_EQ(1234u, stat_of(tree + "/link").st_uid) << "the link itself stays as it was";
}

// Sets the immutable attribute of a file for a scope, where the file system
// has one (ext4, xfs, btrfs; not tmpfs).
class ImmutableFile
{
public:
    // The file is opened read-only with O_CLOEXEC. set_ is true only when the open and the flag
    // change both succeeded.
    explicit ImmutableFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        set_ = fd_ >= 0 && change(true);
    }
    // The flag is cleared only if it was set here, so the temporary tree can then be removed; the
    // descriptor is closed after.
    ~ImmutableFile()
    {
        if (set_) {
            change(false);
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    bool is_set() const { return set_; }

private:
    // Reads the current attribute flags and toggles only FS_IMMUTABLE_FL, keeping the other bits.
    bool change(bool immutable)
    {
        int flags = 0;
        if (::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) {
            return false;
        }
        // For example, with flags already holding other bits, setting adds FS_IMMUTABLE_FL and
        // clearing removes only it.
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        return ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
    }

    int fd_;
    bool set_ = false;
};

// An entry that cannot be changed does not stop the walk, wherever it sits:
// everything else is given away and the result is false.
TEST(FileSystemTest, ChangeOwnerWalksOnPastAnEntryItCannotChange)
{
    // Even root cannot chown an immutable file, which makes one chosen entry fail.
    if (!is_root()) {
        GTEST_SKIP() << "giving files to another user and making a file immutable need root";
    }
    struct Case
    {
        const char* name;
        // The entry of the tree that cannot be changed.
        std::function<std::string(const std::string& tree)> locked;
    };
    // front() is the entry the directory listing yields first, which a walk in listing order meets
    // first.
    const Case cases[] = {
        // A walk that stopped at the first entry it meets would change none
        // of the others.
        {"the first entry of the top folder",
         [](const std::string& tree) { return tree + "/" + qm_test::listed_entries(tree).front(); }},
        {"an entry in a sub-folder",
         [](const std::string& tree) {
             return tree + "/sub/" + qm_test::listed_entries(tree + "/sub").front();
         }},
        {"the top folder itself", [](const std::string& tree) { return tree; }},
    };
    TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tree = dir.file("tree" + std::to_string(n++));
        // The tree and sub come first, then eight files in each folder: 18 entries in all.
        std::vector<std::string> entries = {tree, tree + "/sub"};
        ASSERT_TRUE(tulvar::create_directories(tree + "/sub"));
        for (const std::string& folder : {tree, tree + "/sub"}) {
            for (int i = 0; i < 8; ++i) {
                entries.push_back(folder + "/f" + std::to_string(i));
                write_file(entries.back(), "x");
            }
        }
        // The tree is filled before the locked entry is chosen, so the listing holds its files.
        const std::string locked_entry = c.locked(tree);
        ImmutableFile locked(locked_entry);
        if (!locked.is_set()) {
            // The skip ends the whole test, so later cases do not run.
            GTEST_SKIP() << "the file system under " << dir.path() << " cannot make a file immutable";
        }
        // One entry cannot change, so the result is false.
        EXPECT_FALSE(DirectoryManager::change_owner(tree, "1234", true));
        for (const std::string& entry : entries) {
            // Only the locked entry keeps uid 0; all the others are given to 1234.
            EXPECT_EQ(entry == locked_entry ? 0u : 1234u, stat_of(entry).st_uid) << entry;
        }
    }
}

TEST(FileSystemTest, RemovalNeverFollowsALinkOutOfTheTree)
{
    TempDir dir;
    const std::string tree = dir.file("tree");
    const std::string outside = dir.file("outside");
    ASSERT_TRUE(tulvar::create_directories(tree + "/deep/er"));
    ASSERT_TRUE(tulvar::create_directory(outside));
    write_file(outside + "/precious", "data");
    write_file(tree + "/deep/er/file", "x");
    ASSERT_EQ(0, ::symlink(outside.c_str(), (tree + "/deep/to-dir").c_str()));
    ASSERT_EQ(0, ::symlink((outside + "/precious").c_str(), (tree + "/to-file").c_str()));

    // outside/precious must survive and deep/er must be gone, while the links themselves are not
    // removed.
    EXPECT_FALSE(tulvar::remove_all(tree)) << "a tree still holding links is not gone";
    EXPECT_EQ("data", read_bytes(outside + "/precious"));
    EXPECT_FALSE(tulvar::exists(tree + "/deep/er"));
    // access follows the link, so a 0 here means both the link and the outside directory it names
    // still exist.
    EXPECT_EQ(0, ::access((tree + "/deep/to-dir").c_str(), F_OK)) << "the link itself stays";

    // A path that is itself a link to a directory is not emptied through it.
    const std::string link = dir.file("link-to-outside");
    ASSERT_EQ(0, ::symlink(outside.c_str(), link.c_str()));
    // Passing true with a link to a directory fails and removes nothing through the link.
    EXPECT_FALSE(DirectoryManager::remove(Path(link), true));
    EXPECT_EQ("data", read_bytes(outside + "/precious"));
}

TEST(FileSystemTest, CopyReplacesALinkNotItsTarget)
{
    TempDir dir;
    write_file(dir.file("victim"), "victim");
    write_file(dir.file("from"), "from");
    ASSERT_EQ(0, ::symlink(dir.file("victim").c_str(), dir.file("to").c_str()));
    // "to" is a link to victim, so the name is taken and a copy without overwrite fails.
    EXPECT_FALSE(tulvar::file_copy(dir.file("from"), dir.file("to"), false));
    EXPECT_TRUE(tulvar::file_copy(dir.file("from"), dir.file("to"), true));
    EXPECT_EQ("victim", read_bytes(dir.file("victim")));
    EXPECT_FALSE(S_ISLNK(stat_of(dir.file("to")).st_mode));
    EXPECT_EQ("from", read_bytes(dir.file("to")));

    // A link to a directory names a directory, which a file never replaces.
    ASSERT_TRUE(tulvar::create_directory(dir.file("dir")));
    ASSERT_EQ(0, ::symlink(dir.file("dir").c_str(), dir.file("to-dir").c_str()));
    // A file never replaces a directory, even one reached through a link. The link stays, and
    // nothing is written inside the directory.
    EXPECT_FALSE(tulvar::file_copy(dir.file("from"), dir.file("to-dir"), true));
    EXPECT_TRUE(S_ISLNK(stat_of(dir.file("to-dir")).st_mode));
    EXPECT_EQ(Names(), tulvar::walk(Path(dir.file("dir"))));
    EXPECT_EQ((Names{"dir", "from", "to", "to-dir", "victim"}), tulvar::walk(Path(dir.path())));
}

// A copy with overwrite never replaces a device node or a directory, nor
// anything but a regular file that a link names; a FIFO or socket at the
// target name itself is replaced, as the rename replaces its name and not the
// object.
TEST(FileSystemTest, ACopyNeverReplacesASpecialFile)
{
    using qm_test::SpecialFile;
    // The third field is 1 in the rows named for a link and 0 otherwise. The last field is EINVAL
    // or EISDIR for refusals, and 0 where the name is replaced.
    const std::vector<qm_test::SpecialFileCase> cases = {
        {"a device node", SpecialFile::character_device, 0, EINVAL},
        {"a link to a device node", SpecialFile::character_device, 1, EINVAL},
        {"a link to a FIFO", SpecialFile::fifo, 1, EINVAL},
        {"a link to a directory", SpecialFile::directory, 1, EISDIR},
        {"a FIFO at the path", SpecialFile::fifo, 0, 0},
        {"a socket at the path", SpecialFile::socket, 0, 0},
    };
    TempDir dir;
    write_file(dir.file("from"), "from");
    // The callback copies "from" with overwrite onto each prepared name.
    qm_test::expect_writes_over_special_files(dir.path(), cases, "from", [&dir](const std::string& named) {
        return tulvar::file_copy(dir.file("from"), named, true);
    });
}

// A file system without hard links (vfat, exfat) refuses linkat with EPERM.
int refuse_hard_link(int, const char*, int, const char*, int)
{
    // Fails the way the comment above describes, without touching any file.
    errno = EPERM;
    return -1;
}

// The same, while another writer makes the target just before.
int refuse_hard_link_after_a_racer(int, const char*, int directory, const char* name, int)
{
    // O_CREAT with O_EXCL creates "racer" only if the name is still free. The call then fails with
    // EPERM, so the copy meets a target that appeared after it began.
    const int fd = ::openat(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        EXPECT_EQ(5, ::write(fd, "racer", 5));
        ::close(fd);
    }
    // The errno is set after write and close, so neither call can change it.
    errno = EPERM;
    return -1;
}

// Puts the copy's link step in place of linkat for a scope.
class LinkCallScope
{
public:
    // set_link_call returns the call it replaces, which the destructor puts back.
    explicit LinkCallScope(tulvar::tulvar_internal::LinkCall call)
        : old_(tulvar::tulvar_internal::set_link_call(call))
    {
    }
    // Restoring in the destructor keeps a failing check inside the scope from leaving the
    // replacement in place for later tests.
    ~LinkCallScope() { tulvar::tulvar_internal::set_link_call(old_); }
    LinkCallScope(const LinkCallScope&) = delete;
    LinkCallScope& operator=(const LinkCallScope&) = delete;

private:
    tulvar::tulvar_internal::LinkCall old_;
};

TEST(FileSystemTest, ACopyWithoutOverwriteWhereHardLinksAreRefused)
{
    TempDir dir;
    write_file(dir.file("from"), "new", 0640);
    write_file(dir.file("taken"), "old");
    {
        LinkCallScope refused(&refuse_hard_link);
        // With hard links refused, a copy to a free name still succeeds with the source's content
        // and 0640 mode, and an existing name is still refused.
        EXPECT_TRUE(tulvar::file_copy(dir.file("from"), dir.file("to"), false));
        EXPECT_FALSE(tulvar::file_copy(dir.file("from"), dir.file("taken"), false));
    }
    EXPECT_EQ("new", read_bytes(dir.file("to")));
    EXPECT_EQ(0640u, mode_of(dir.file("to")));
    EXPECT_EQ("old", read_bytes(dir.file("taken")));
    {
        LinkCallScope refused(&refuse_hard_link_after_a_racer);
        // The copy must report false and leave the racer's file.
        EXPECT_FALSE(tulvar::file_copy(dir.file("from"), dir.file("raced"), false));
    }
    EXPECT_EQ("racer", read_bytes(dir.file("raced"))) << "a target that appeared meanwhile stays";
    EXPECT_EQ((Names{"from", "raced", "taken", "to"}), tulvar::walk(Path(dir.path())))
        << "no temporary file is left";
}

TEST(FileSystemTest, ACopyThatFailsMidwayLeavesTheTargetWhole)
{
    TempDir dir;
    write_file(dir.file("big"), std::string(64 * 1024, 'b'));
    write_file(dir.file("to"), "old content");
    {
        // An 8 KiB limit makes writing the 64 KiB source fail partway; the target must keep its
        // old content and no other name may remain.
        qm_test::FileSizeLimit limit(8 * 1024);
        EXPECT_FALSE(tulvar::file_copy(dir.file("big"), dir.file("to"), true));
    }
    EXPECT_EQ("old content", read_bytes(dir.file("to")));
    EXPECT_EQ((Names{"big", "to"}), tulvar::walk(Path(dir.path())));
}

TEST(FileSystemTest, WorkingAndTemporaryDirectories)
{
    {
        // TMPDIR takes precedence over TMP. Without TMPDIR, TMP is used.
        ScopedEnv tmpdir("TMPDIR", "/scratch");
        ScopedEnv tmp("TMP", "/var/tmp");
        EXPECT_EQ("/scratch", tulvar::temp_directory_path().text());
    }
    {
        ScopedEnv tmpdir("TMPDIR", nullptr);
        ScopedEnv tmp("TMP", "/var/tmp");
        EXPECT_EQ("/var/tmp", tulvar::temp_directory_path().text());
        // These ScopedEnv objects for TMP nest and are destroyed in reverse order, each putting
        // back the value set before it. An empty TMP gives "" instead of falling back; with TMP,
        // TEMP and TEMPDIR all unset, "/tmp" is used.
        ScopedEnv empty("TMP", "");
        EXPECT_EQ("", DirectoryManager::temporary_directory());
        ScopedEnv none("TMP", nullptr);
        ScopedEnv temp("TEMP", nullptr);
        ScopedEnv tempdir("TEMPDIR", nullptr);
        EXPECT_EQ("/tmp", DirectoryManager::temporary_directory());
    }

    // A working directory deeper than 4096 bytes cannot be named, and the
    // tree is removed all the same, since removal works from descriptors.
    TempDir dir;
    // The start is kept as a descriptor, because after the deep chdir it can no longer be reached
    // by path.
    const int start = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(start, 0);
    ASSERT_EQ(0, ::chdir(dir.path().c_str()));
    // 25 levels of a 200-byte name plus a slash each make 5025 bytes, past 4096.
    const std::string name(200, 'n');
    for (int level = 0; level < 25; ++level) {
        ASSERT_EQ(0, ::mkdir(name.c_str(), 0755));
        ASSERT_EQ(0, ::chdir(name.c_str()));
    }
    // When the working directory cannot be named, both the manager and current_path give an empty
    // result.
    EXPECT_EQ("", DirectoryManager::working_directory());
    EXPECT_EQ(Path(""), tulvar::current_path());
    ASSERT_EQ(0, ::fchdir(start));
    ::close(start);
    // The name is one level below dir, so removal starts from a path that still fits.
    EXPECT_TRUE(tulvar::remove_all(dir.file(name)));
    EXPECT_EQ(Names(), tulvar::walk(Path(dir.path())));
}

TEST(FileSystemTest, LogFilesTakeRelativeNamesUnderTheTemporaryDirectory)
{
    TempDir dir;
    TempDir outside;
    // TMPDIR points at dir, so relative log names are placed there. The capture at Info level lets
    // the Debug line be dropped.
    ScopedEnv tmpdir("TMPDIR", dir.path().c_str());
    qm_test::ScopedLogCapture log(tulvar::TraceLevel::Info);

    tulvar::log_file(tulvar::TraceLevel::Info, "x/y.log", "hello");
    tulvar::log_file(tulvar::TraceLevel::Info, "x/y.log", "again");
    // Each call appends one line. The Debug message is filtered, so the file holds two lines.
    tulvar::log_file(tulvar::TraceLevel::Debug, "x/y.log", "filtered");
    EXPECT_EQ("hello\nagain\n", read_bytes(dir.file("x/y.log")));

    // An absolute name is used as it is.
    tulvar::log_file(tulvar::TraceLevel::Info, outside.file("abs/abs.log"), "absolute");
    EXPECT_EQ("absolute\n", read_bytes(outside.file("abs/abs.log")));

    // Names that climb out of their directory or pass through a link are refused.
    ASSERT_EQ(0, ::symlink(outside.path().c_str(), dir.file("link").c_str()));
    ASSERT_EQ(0, ::symlink(outside.file("target").c_str(), dir.file("file-link").c_str()));
    // These names are refused: an absolute one through a directory link, absolute and relative
    // ones containing "..", a relative one through a link, one that is itself a link to a file,
    // and an empty one.
    for (const std::string& name : {dir.file("link/abs.log"), outside.file("abs/../escape.log"),
                                    std::string("../escape.log"), std::string("x/../../escape.log"),
                                    std::string("link/in.log"), std::string("file-link"), std::string("")}) {
        tulvar::log_file(tulvar::TraceLevel::Error, name, "nope");
    }
    // Only abs/abs.log exists outside, so no refused name wrote there. No "target" was made
    // through file-link either.
    EXPECT_EQ(Names{"abs"}, tulvar::walk(Path(outside.path())));
    EXPECT_EQ(Names{"abs.log"}, tulvar::walk(Path(outside.file("abs"))));
    EXPECT_EQ((Names{"file-link", "link", "x"}), tulvar::walk(Path(dir.path())));
}

TEST(FileSystemTest, SavingTheHistoryToAFile)
{
    TempDir dir;
    auto logger = tulvar::make_logger("saver", tulvar::Facility::Tests, 16);
    tulvar::LogItem item;
    item.text = "first";
    item.thread = 77;
    logger->write(item);
    item.text = "second";
    logger->write(item);

    const std::string path = dir.file("a/b/history.log");
    // Missing parents a/b are made, and the file must hold exactly what save_to writes to a
    // stream: one line for each of the two records.
    EXPECT_TRUE(logger->save_to(Path(path)));
    std::ostringstream expected;
    EXPECT_TRUE(logger->save_to(&expected));
    EXPECT_EQ(expected.str(), read_bytes(path));
    EXPECT_EQ(2u, tulvar::read_as_lines(Path(path)).size());

    // The old 1000-byte content must be replaced whole, with no tail left past the shorter
    // history.
    write_bytes(path, std::string(1000, 'x'));
    EXPECT_TRUE(logger->save_to(Path(path)));
    EXPECT_EQ(expected.str(), read_bytes(path)) << "an existing file is replaced";

    write_file(dir.file("victim"), "victim");
    ASSERT_EQ(0, ::symlink(dir.file("victim").c_str(), dir.file("link").c_str()));
    // A link as target is refused and its target is left untouched.
    EXPECT_FALSE(logger->save_to(Path(dir.file("link"))));
    EXPECT_EQ("victim", read_bytes(dir.file("victim")));
    // A path below a regular file cannot be saved to.
    EXPECT_FALSE(logger->save_to(Path(dir.file("victim/under-a-file"))));
}

} // namespace
