// Device nodes, FIFOs, sockets and directories that tests put where a file
// is expected, and a record of a directory's entries to show that nothing
// in it was replaced, made or removed.
#pragma once

#include "qm_test/file_bytes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace qm_test {

enum class SpecialFile
{
    character_device, // the numbers of /dev/null (1, 3), but a node of the test's own
    fifo,
    socket,
    directory,
};

// Whether making the file needs root (CAP_MKNOD for a device node).
inline bool needs_root(SpecialFile kind)
{
    return kind == SpecialFile::character_device;
}

inline void make_special_file(const std::string& path, SpecialFile kind)
{
    switch (kind) {
    case SpecialFile::character_device:
        ASSERT_EQ(0, ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3))) << path;
        break;
    case SpecialFile::fifo:
        ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600)) << path;
        break;
    case SpecialFile::socket:
        ASSERT_EQ(0, ::mknod(path.c_str(), S_IFSOCK | 0600, 0)) << path;
        break;
    case SpecialFile::directory:
        ASSERT_EQ(0, ::mkdir(path.c_str(), 0700)) << path;
        break;
    }
}

// A folder of one row's own holding the special file "special" behind a
// chain of symbolic links ("link1" names "special", "link2" names "link1",
// ...).
struct SpecialFileRow
{
    std::string folder;
    std::string special;
    // What the row acts on: the last link, or "special" without links.
    std::string named;
};

inline SpecialFileRow make_special_file_row(const std::string& folder, SpecialFile kind, int links)
{
    SpecialFileRow row{folder, folder + "/special", folder + "/special"};
    EXPECT_EQ(0, ::mkdir(folder.c_str(), 0755)) << folder;
    make_special_file(row.special, kind);
    for (int i = 1; i <= links; ++i) {
        const std::string link = folder + "/link" + std::to_string(i);
        EXPECT_EQ(0, ::symlink(row.named.c_str(), link.c_str())) << link;
        row.named = link;
    }
    return row;
}

// One case of a table of special files.
struct SpecialFileCase
{
    const char* name;
    SpecialFile kind;
    int links; // in front of the special file; 0 acts on it directly
    int error; // the errno of the refused act; 0 when the act goes ahead
};

// Each entry of the directory (not followed) with its kind, mode, inode and
// device numbers, in sorted order: any entry replaced, made or removed
// changes the record.
inline std::vector<std::string> entry_records(const std::string& directory)
{
    std::vector<std::string> records;
    for (const std::string& name : directory_entries(directory)) {
        struct stat info = {};
        const std::string path = directory + "/" + name;
        if (::lstat(path.c_str(), &info) != 0) {
            records.push_back(name + " gone");
            continue;
        }
        std::ostringstream record;
        record << name << " mode " << std::oct << info.st_mode << std::dec << " inode " << info.st_ino
               << " device " << major(info.st_rdev) << ":" << minor(info.st_rdev);
        records.push_back(record.str());
    }
    return records;
}

// Runs `check(case, row)` for each case on a row made for it in a folder of
// its own below `parent`. Without root the rows that need it are left out
// and the test is marked skipped, naming them.
template <typename Check>
void for_each_special_file_row(const std::string& parent, const std::vector<SpecialFileCase>& cases,
                               const Check& check)
{
    std::string skipped;
    int n = 0;
    for (const SpecialFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (needs_root(c.kind) && ::geteuid() != 0) {
            skipped += (skipped.empty() ? "" : ", ") + std::string(c.name);
            continue;
        }
        check(c, make_special_file_row(parent + "/" + std::to_string(n++), c.kind, c.links));
    }
    if (!skipped.empty()) {
        GTEST_SKIP() << "making a device node needs root; skipped: " << skipped;
    }
}

// Runs a write of `written` over each case's row with `write(named)`, which
// gives whether it wrote, and checks the outcome: a refused write fails with
// the case's errno and replaces, makes or removes nothing; one that goes
// ahead leaves a regular file with the text in place of the special file.
inline void expect_writes_over_special_files(const std::string& parent,
                                             const std::vector<SpecialFileCase>& cases,
                                             const std::string& written,
                                             const std::function<bool(const std::string& named)>& write)
{
    for_each_special_file_row(parent, cases, [&](const SpecialFileCase& c, const SpecialFileRow& row) {
        const auto before = entry_records(row.folder);
        errno = 0;
        const bool wrote = write(row.named);
        const int error = errno;
        if (c.error != 0) {
            EXPECT_FALSE(wrote);
            EXPECT_EQ(c.error, error);
            EXPECT_EQ(before, entry_records(row.folder)) << "nothing is replaced, made or removed";
            return;
        }
        EXPECT_TRUE(wrote);
        struct stat info = {};
        // Only a regular file is read: a reader of a FIFO would wait for a writer.
        EXPECT_EQ(written, ::stat(row.special.c_str(), &info) == 0 && S_ISREG(info.st_mode)
                               ? read_bytes(row.special)
                               : "not a regular file");
        EXPECT_EQ(std::vector<std::string>{"special"}, directory_entries(row.folder));
    });
}

} // namespace qm_test
