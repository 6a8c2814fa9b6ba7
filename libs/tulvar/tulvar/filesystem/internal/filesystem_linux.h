// Linux back end of the library's file-system functions.
//
// Every operation that creates, removes or copies works relative to open
// directory descriptors, so a symbolic link swapped into the tree while it
// runs is never followed out of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/string_view.h"

namespace tulvar {

class Path;

namespace tulvar_internal {

// One directory entry as a listing reports it.
class IDirectoryFileInfo
{
public:
    virtual ~IDirectoryFileInfo() = default;
    // The entry's name, without any directory part.
    virtual std::string name() const = 0;
    // True when the listing reports the entry as a directory.
    virtual bool is_directory() const = 0;
    // Size in bytes (links followed); 0 when it cannot be read.
    virtual std::uint64_t size() const = 0;
    // Length of the directory record the listing gave.
    virtual std::uint64_t record_length() const = 0;
    virtual std::uint64_t reserved_value() const = 0;
};

// Directory operations over the POSIX calls; every function is static.
class DirectoryManager
{
public:
    // `stat` succeeds; with any_kind false the path must also be a directory.
    static bool exists(const Path& path, bool any_kind);
    static bool is_directory(const Path& path);
    // The first of "TMPDIR", "TMP", "TEMP", "TEMPDIR" that is set (even when
    // empty), else "/tmp".
    static std::string temporary_directory();
    // The working directory, empty when it cannot be read.
    static std::string working_directory();
    static bool set_working_directory(const Path& path);
    // The running executable's full path, empty when it cannot be read.
    static std::string get_application_name_and_path();
    // Makes the directory (mode 0775 before the umask), or with `recursive`
    // every missing level top down. Each new directory takes the owner and
    // group of its parent, unless "QSPDEBUG" is set.
    static bool create(const Path& path, bool recursive);
    // Removes an empty directory, or with `recursive` the whole tree. The
    // recursive form never follows a symbolic link: links (and devices,
    // pipes, sockets) are left in place, so the tree then stays and the
    // result is false. A path that is itself a link is refused.
    static bool remove(const Path& path, bool recursive);
    // Every entry of the directory, "." and ".." included, in listing order.
    // A trailing "*" is dropped ("dir/*" lists "dir/"). Empty on failure.
    static std::vector<std::shared_ptr<IDirectoryFileInfo>> walk(const Path& path);
    // Gives the path (and with `recursive` everything below it) to the user
    // and the group of that name; numeric ids are taken as they are. Alone,
    // a path that is a symbolic link is followed, as chown does; the
    // recursive walk changes links themselves and never follows one. An
    // entry that cannot be changed does not stop the walk: everything else
    // is changed. False when the path, the user or the group is unknown or a
    // change fails.
    static bool change_owner(const Path& path, const std::string& user, bool recursive);
};

// File operations over the POSIX calls; every function is static.
class FileManager
{
public:
    // A new empty file (mode 0644 before the umask); false when it exists.
    static bool create(const Path& path);
    static bool rename(const Path& from, const Path& to);
    // Copies the file's bytes and permission bits. The target is written to
    // a temporary file beside it and renamed into place only when the whole
    // source was copied, so it holds either its old or the whole new content.
    // An existing target is replaced only with `overwrite` (a link is
    // replaced itself, its target is left alone), and only when it is a
    // regular file or a link to one (or to nothing), or a FIFO or socket at
    // the name itself: a device node, a directory, or a link to anything but
    // a regular file, is left as it is and the copy fails (errno as
    // may_replace gives it). Works on file systems without hard links too.
    static bool copy(const Path& from, const Path& to, bool overwrite);
    static bool remove(const Path& path);
    // `stat` succeeds and the path is not a directory.
    static bool exists(const Path& path);
};

// An open descriptor, closed when it goes; closing leaves errno as it was,
// so clean-up cannot hide the error that led to it.
class Fd
{
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept
    {
        reset(other.release());
        return *this;
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    // Closes the held descriptor, if any, and holds `fd` instead.
    void reset(int fd = -1);

private:
    int fd_;
};

// Opens the directory `relative` (names separated by "/"; the caller keeps
// ".." out) below the open directory `base` (named `base_text` in log messages),
// creating missing levels with their parent's owner. No level is followed
// when it is a symbolic link. Returns the open descriptor, or -1 with errno
// set.
int open_directories_below(int base, const std::string& base_text, const std::string& relative);

// The call with which a copy that may replace nothing puts its finished
// temporary file in place (linkat's signature); linkat unless swapped.
// Tests swap it to act as a file system that refuses hard links. Returns
// the call it replaces; null restores linkat.
using LinkCall = int (*)(int old_directory, const char* old_name, int new_directory, const char* new_name,
                         int flags);
LinkCall set_link_call(LinkCall call);

// Whether a new file may be renamed over the entry `name` in `directory`
// (AT_FDCWD for a path): when links followed it names nothing or a regular
// file, and with `pipe_or_socket` also when it is a FIFO or socket, whose
// directory entry alone the rename replaces. A device node, and whatever
// else, is never replaced: false with errno EISDIR for a directory and
// EINVAL for the rest, as copy_file_range(2) reports files it cannot copy.
// A name whose kind cannot be read is left to the rename to report.
bool may_replace(int directory, const char* name, bool pipe_or_socket);

// Writes all of `data`, retrying short and interrupted writes; false with
// errno set on an error (EIO when the file takes no more bytes).
bool write_all(int fd, absl::string_view data);

} // namespace tulvar_internal
} // namespace tulvar
