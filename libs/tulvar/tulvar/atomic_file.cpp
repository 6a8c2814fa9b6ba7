#include "tulvar/atomic_file.h"

#include "tulvar/filesystem/internal/filesystem_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace tulvar {

namespace {

using tulvar_internal::Fd;

// Restores errno on scope exit, so clean-up calls cannot hide the first error.
class ErrnoKeeper
{
public:
    ErrnoKeeper() : saved_(errno) {}
    ~ErrnoKeeper() { errno = saved_; }
    ErrnoKeeper(const ErrnoKeeper&) = delete;
    ErrnoKeeper& operator=(const ErrnoKeeper&) = delete;

private:
    int saved_;
};

// How often a writer starts again when another writer of the same target
// took the temporary name from under it.
constexpr int kAttempts = 100;
// Symbolic links followed before giving up with ELOOP, as the kernel does.
constexpr int kMaxLinks = 40;

std::string directory_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The file that `path` names once symbolic links in its last component are
// followed; a dangling link gives the path it points to.
bool follow_links(std::string& path)
{
    for (int hops = 0; hops < kMaxLinks; ++hops) {
        struct stat info = {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return true;
        }
        std::vector<char> text(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
        if (length < 0) {
            return false;
        }
        if (static_cast<std::size_t>(length) == text.size()) {
            continue; // the link grew since lstat; read it again
        }
        const std::string target(text.data(), static_cast<std::size_t>(length));
        if (target.empty()) {
            errno = ENOENT;
            return false;
        }
        if (target[0] == '/' || path.find('/') == std::string::npos) {
            path = target;
        } else {
            path = path.substr(0, path.rfind('/') + 1) + target;
        }
    }
    errno = ELOOP;
    return false;
}

std::string temporary_for(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A long target name is shortened so the suffix still fits a file name.
    return prefix + "." + name.substr(0, 200) + ".tmp";
}

// Whether the text is "<decimal>.<decimal>.<hexadecimal>", the unique suffix
// that earlier versions of this writer gave their temporaries.
bool is_unique_suffix(const std::string& text)
{
    const char* digits[] = {"0123456789", "0123456789", "0123456789abcdef"};
    std::size_t at = 0;
    for (int part = 0; part < 3; ++part) {
        const std::size_t end = part < 2 ? text.find('.', at) : text.size();
        if (end == std::string::npos || end == at || text.find_first_not_of(digits[part], at) < end) {
            return false;
        }
        at = end + 1;
    }
    return true;
}

// Removes what earlier versions of this writer left behind when a save was
// cut short: temporaries named after the target with a unique suffix
// (".<name>.tmp.<process>.<count>.<time>"). Nothing writes such names now.
void remove_unique_temporaries(const std::string& directory, const std::string& temporary)
{
    const std::string stem = temporary.substr(temporary.rfind('/') + 1) + ".";
    DIR* entries = ::opendir(directory.c_str());
    if (entries == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name.compare(0, stem.size(), stem) == 0 && is_unique_suffix(name.substr(stem.size()))) {
            ::unlinkat(::dirfd(entries), name.c_str(), 0);
        }
    }
    ::closedir(entries);
}

bool lock_retrying(int fd)
{
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Whether the descriptor still refers to the file at `path`.
bool is_file_at(int fd, const std::string& path)
{
    struct stat open_file = {};
    struct stat named = {};
    return ::fstat(fd, &open_file) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

// Waits for the writer that holds the existing temporary file to finish and
// removes the file when it is still there: its writer died.
void clear_temporary(const std::string& temporary)
{
    const Fd fd(::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno == ELOOP) {
            ::unlink(temporary.c_str()); // a symbolic link is never a temporary of ours
        }
        return;
    }
    if (lock_retrying(fd.get()) && is_file_at(fd.get(), temporary)) {
        ::unlink(temporary.c_str());
    }
}

// Creates the temporary file and locks it. The writer owns the temporary name
// while it holds the lock of the file at that name. An invalid descriptor
// with errno set on failure.
Fd open_temporary(const std::string& temporary)
{
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.valid()) {
            if (errno == EEXIST) {
                clear_temporary(temporary);
            } else if (errno != EINTR) {
                return Fd();
            }
            continue;
        }
        if (lock_retrying(fd.get()) && is_file_at(fd.get(), temporary)) {
            return fd;
        }
    }
    errno = EBUSY;
    return Fd();
}

bool fsync_retrying(int fd)
{
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Syncs the directory so the rename itself is durable. File systems that
// cannot sync a directory (EINVAL) are not an error.
bool sync_directory(const std::string& directory)
{
    const Fd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.valid() && (fsync_retrying(fd.get()) || errno == EINVAL);
}

// Gives the temporary file the owner and mode of the file it replaces, or
// `mode` when there is none. The owner goes first, since a change of owner
// clears the set-user-ID and set-group-ID bits.
bool take_over_attributes(int fd, const std::string& target, mode_t mode)
{
    struct stat old_file = {};
    if (::stat(target.c_str(), &old_file) != 0) {
        if (errno != ENOENT) {
            return false;
        }
        return ::fchmod(fd, mode) == 0;
    }
    struct stat temporary = {};
    if (::fstat(fd, &temporary) != 0) {
        return false;
    }
    if ((temporary.st_uid != old_file.st_uid || temporary.st_gid != old_file.st_gid) &&
        ::fchown(fd, old_file.st_uid, old_file.st_gid) != 0) {
        return false;
    }
    return ::fchmod(fd, old_file.st_mode & 07777) == 0;
}

// Whether the path can name a file; errno tells why not.
bool is_file_name(const std::string& path)
{
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    if (path.back() == '/') {
        errno = EISDIR;
        return false;
    }
    return true;
}

// Writes the data into the temporary file for `target` and puts it in place:
// renamed over the old file, which hands on its owner and mode, or linked
// under the target name only when that name is free, with `mode`. Only what
// may_replace allows is replaced; a FIFO or socket only when the target was
// not reached `through_link`.
bool put_in_place(const std::string& target, absl::string_view data, mode_t mode, bool replace,
                  bool through_link)
{
    const std::string temporary = temporary_for(target);
    // The descriptor stays open, and so the name stays ours, until the
    // temporary file is renamed or removed.
    const Fd temporary_file = open_temporary(temporary);
    if (!temporary_file.valid()) {
        return false;
    }
    const int fd = temporary_file.get();
    const std::string directory = directory_of(target);
    remove_unique_temporaries(directory, temporary);
    const bool attributes = replace ? take_over_attributes(fd, target, mode) : ::fchmod(fd, mode) == 0;
    bool placed = attributes && tulvar_internal::write_all(fd, data) && fsync_retrying(fd);
    if (placed) {
        // The target is checked again as late as it can be, just before the
        // rename, in case it was swapped while the temporary was written.
        placed = replace ? tulvar_internal::may_replace(AT_FDCWD, target.c_str(), !through_link) &&
                               ::rename(temporary.c_str(), target.c_str()) == 0
                         : ::link(temporary.c_str(), target.c_str()) == 0;
    }
    // A linked file keeps its data under the target name alone.
    if (!placed || !replace) {
        ErrnoKeeper keep;
        ::unlink(temporary.c_str());
    }
    return placed && sync_directory(directory);
}

} // namespace

std::string atomic_temporary_path(const std::string& path)
{
    std::string target = path;
    follow_links(target);
    return temporary_for(target);
}

bool write_file_atomically(const std::string& path, absl::string_view data, mode_t mode)
{
    if (!is_file_name(path)) {
        return false;
    }
    std::string target = path;
    if (!follow_links(target)) {
        return false;
    }
    // Following changes the name only when `path` is a link (a link that
    // leads back to its own name is a loop).
    const bool through_link = target != path;
    // A target that may not be replaced is refused before anything is made
    // beside it.
    return tulvar_internal::may_replace(AT_FDCWD, target.c_str(), !through_link) &&
           put_in_place(target, data, mode, true, through_link);
}

bool create_file_atomically(const std::string& path, absl::string_view data, mode_t mode)
{
    return is_file_name(path) && put_in_place(path, data, mode, false, false);
}

} // namespace tulvar
