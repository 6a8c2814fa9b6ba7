#include "tulvar/atomic_file.h"

#include "tulvar/filesystem/internal/filesystem_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <utility>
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
// How long a writer waits for the lock of a file at the temporary name
// before it takes the name over. A writer of ours holds it for the few
// milliseconds its save takes; a lock held longer is held by a writer that
// has stalled, or by a process that opened a file left behind by a writer
// that died.
constexpr std::chrono::milliseconds kTakeOverAfter{1000};
// The longest pause between two tries of that lock.
constexpr std::chrono::milliseconds kLongestPause{10};
// A writer's own name (see own_name_for) lives for the moment it takes to
// put the file in place, just after its data was written. A file there not
// written for this long is left over by a writer that died, even when some
// process holds its lock.
constexpr std::chrono::seconds kOwnNameLeftOver{60};

std::atomic<tulvar_internal::PlacingHook> placing_hook{nullptr};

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

// A name beside the temporary that this writer alone uses, to put its file
// in place from: ".<name>.tmp.w<process>.<16 hexadecimal digits>". The
// random part keeps writers in other pid namespaces apart too.
std::string own_name_for(const std::string& temporary)
{
    static std::atomic<std::uint64_t> sequence{0};
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        bits = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    bits ^= ++sequence * 0x9E3779B97F4A7C15ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
    return temporary + ".w" + std::to_string(::getpid()) + "." + hex;
}

// Whether the text is all of the characters and at least one of them (or
// exactly `length` of them when that is not 0).
bool is_made_of(const std::string& text, const char* characters, std::size_t length = 0)
{
    return !text.empty() && (length == 0 || text.size() == length) &&
           text.find_first_not_of(characters) == std::string::npos;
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

// Whether the text is "w<decimal>.<16 hexadecimal digits>", the suffix of the
// names of writers' own (own_name_for).
bool is_own_suffix(const std::string& text)
{
    const std::size_t dot = text.find('.');
    return text.size() > 1 && text[0] == 'w' && dot != std::string::npos &&
           is_made_of(text.substr(1, dot - 1), "0123456789") &&
           is_made_of(text.substr(dot + 1), "0123456789abcdef", 16);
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

bool same_file(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Whether `name` in `directory` still names the file `file` describes.
bool still_names(int directory, const char* name, const struct stat& file)
{
    struct stat named = {};
    return ::fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(named, file);
}

// Whether the descriptor still refers to the file at `path`.
bool is_file_at(int fd, const std::string& path)
{
    struct stat open_file = {};
    return ::fstat(fd, &open_file) == 0 && still_names(AT_FDCWD, path.c_str(), open_file);
}

// Removes what is not a regular file without opening it: opening a FIFO, a
// device node or a socket can wait, or do what that file does. An empty
// directory is removed too; one with something in it is left as it is, and
// this fails (ENOTEMPTY), for whatever is in it is not ours to remove.
bool remove_unopened(int directory, const char* name, const struct stat& info)
{
    return ::unlinkat(directory, name, S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) == 0 || errno == ENOENT;
}

// Opens the regular file at the name to lock it, without following a link
// and without waiting. An invalid descriptor when the name no longer names
// the regular file `named` (errno then is 0) or it cannot be opened.
Fd open_to_lock(int directory, const char* name, const struct stat& named)
{
    Fd fd(::openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened = {};
    if (fd.valid() && (::fstat(fd.get(), &opened) != 0 || !same_file(opened, named))) {
        errno = 0; // swapped since it was looked at
        return Fd();
    }
    return fd;
}

void pause_for(std::chrono::milliseconds& pause)
{
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, kLongestPause);
}

// Frees the temporary name from what sits there. A regular file is a
// temporary of another writer: its writer holds its lock while it writes,
// and lets go within milliseconds, when the file has gone from the name. A
// lock that nobody holds shows a writer that died, and the file goes at
// once. A lock still held after kTakeOverAfter is never waited for any
// longer: the file goes all the same. Its writer, if it still runs, then
// finds the name taken from it and fails its save. Anything else at the
// name is removed without being opened. False with errno set when the name
// cannot be freed.
bool clear_temporary(const std::string& temporary)
{
    struct stat named = {};
    if (::lstat(temporary.c_str(), &named) != 0) {
        return errno == ENOENT;
    }
    if (!S_ISREG(named.st_mode)) {
        return remove_unopened(AT_FDCWD, temporary.c_str(), named);
    }
    const Fd fd = open_to_lock(AT_FDCWD, temporary.c_str(), named);
    if (!fd.valid() && errno == 0) {
        return true; // something else is there now: look again
    }
    // A file that cannot be opened (one of another user) is waited for as
    // long: it goes when its name still names it.
    const auto still_there = [&] { return still_names(AT_FDCWD, temporary.c_str(), named); };
    const auto until = std::chrono::steady_clock::now() + kTakeOverAfter;
    std::chrono::milliseconds pause{1};
    while (still_there()) {
        if (fd.valid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
            break; // its writer has gone
        }
        if (std::chrono::steady_clock::now() >= until) {
            break; // held too long: taken over
        }
        pause_for(pause);
    }
    // A file that has gone from the name meanwhile, or been replaced, stays.
    if (still_there() && ::unlink(temporary.c_str()) != 0 && errno != ENOENT) {
        return false;
    }
    return true;
}

// Removes what writers left behind beside the temporary name when a save was
// cut short: the own names of writers that died (the lock of the file is
// free, or the file was not written for kOwnNameLeftOver), and the temporaries
// that earlier versions of this writer named with a unique suffix
// (".<name>.tmp.<process>.<count>.<time>"). The own name of a writer that
// runs is left alone: it holds its file's lock.
void remove_leftovers(const std::string& directory, const std::string& temporary)
{
    const std::string stem = temporary.substr(temporary.rfind('/') + 1) + ".";
    DIR* entries = ::opendir(directory.c_str());
    if (entries == nullptr) {
        return;
    }
    const int at = ::dirfd(entries);
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name.compare(0, stem.size(), stem) != 0) {
            continue;
        }
        const std::string suffix = name.substr(stem.size());
        if (is_unique_suffix(suffix)) {
            ::unlinkat(at, name.c_str(), 0);
            continue;
        }
        struct stat named = {};
        if (!is_own_suffix(suffix) || ::fstatat(at, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (!S_ISREG(named.st_mode)) {
            remove_unopened(at, name.c_str(), named);
            continue;
        }
        const Fd fd = open_to_lock(at, name.c_str(), named);
        if (!fd.valid() && errno == 0) {
            continue; // something else is there now
        }
        const auto age =
            std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(named.st_mtime);
        if (age <= kOwnNameLeftOver && !(fd.valid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)) {
            continue; // its writer runs
        }
        if (still_names(at, name.c_str(), named)) {
            ::unlinkat(at, name.c_str(), 0);
        }
    }
    ::closedir(entries);
}

// Creates the temporary file, readable and writable by its owner alone, and
// locks it. The writer owns the temporary name while the file at that name
// is its file, whose lock it holds. An invalid descriptor with errno set on
// failure.
Fd open_temporary(const std::string& temporary)
{
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.valid()) {
            if (errno == EEXIST) {
                if (!clear_temporary(temporary)) {
                    return Fd();
                }
            } else if (errno != EINTR) {
                return Fd();
            }
            continue;
        }
        // Another writer that took the new file for a left-over one may hold
        // its lock for a moment, and then removes it: start again.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && is_file_at(fd.get(), temporary)) {
            return fd;
        }
    }
    errno = EBUSY;
    return Fd();
}

// Moves the writer's file from the temporary name to its own name, from
// which nobody else puts a file in place. What was moved is checked: when
// the temporary name was taken over meanwhile, the file moved is the other
// writer's, which goes back to the temporary name (or, when that name is
// taken again, is removed, and the other writer fails too). False with errno
// EBUSY when the name was taken from this writer.
bool move_to_own_name(int fd, const std::string& temporary, const std::string& own)
{
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, own.c_str(), RENAME_NOREPLACE) != 0) {
        // A file system or kernel without RENAME_NOREPLACE: the name is
        // random, so nothing is there to replace.
        const bool plain =
            (errno == EINVAL || errno == ENOSYS) && ::rename(temporary.c_str(), own.c_str()) == 0;
        if (!plain) {
            if (errno == ENOENT) {
                errno = EBUSY; // the file was removed from the name
            }
            return false;
        }
    }
    if (is_file_at(fd, own)) {
        return true;
    }
    if (::renameat2(AT_FDCWD, own.c_str(), AT_FDCWD, temporary.c_str(), RENAME_NOREPLACE) != 0) {
        ::unlink(own.c_str());
    }
    errno = EBUSY;
    return false;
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

// Writes the data into the temporary file for `target`, moves it to the
// writer's own name, syncs it and gives it the owner and mode it is to have:
// those of the file it replaces when `replace`, else `mode`. On success the
// open file, whose lock it holds, and its own name are given out; on
// failure false with errno set, and nothing is left behind.
bool prepare_own_file(const std::string& target, absl::string_view data, mode_t mode, bool replace, Fd& file,
                      std::string& own)
{
    const std::string temporary = temporary_for(target);
    // First, so that a crash leaves no more than one file behind.
    remove_leftovers(directory_of(target), temporary);
    // The descriptor stays open, and so its lock held, until the file is in
    // place or removed.
    Fd temporary_file = open_temporary(temporary);
    if (!temporary_file.valid()) {
        return false;
    }
    const int fd = temporary_file.get();
    if (!tulvar_internal::write_all(fd, data)) {
        ErrnoKeeper keep;
        // Only this writer's own file is removed, never one that took its name.
        if (is_file_at(fd, temporary)) {
            ::unlink(temporary.c_str());
        }
        return false;
    }
    if (const auto hook = placing_hook.load()) {
        hook(target);
    }
    // The temporary name is held no longer than writing the data takes: the
    // sync, which may wait for the disk, comes under the writer's own name.
    std::string own_name = own_name_for(temporary);
    if (!move_to_own_name(fd, temporary, own_name)) {
        return false;
    }
    // Readable by others, as the file it replaces, only once synced.
    const bool ready =
        fsync_retrying(fd) && (replace ? take_over_attributes(fd, target, mode) : ::fchmod(fd, mode) == 0);
    if (!ready) {
        ErrnoKeeper keep;
        ::unlink(own_name.c_str());
        return false;
    }
    file = std::move(temporary_file);
    own = std::move(own_name);
    return true;
}

} // namespace

std::string atomic_temporary_path(const std::string& path)
{
    std::string target = path;
    follow_links(target);
    return temporary_for(target);
}

FileReplacement prepare_file_replacement(const std::string& path, absl::string_view data, mode_t mode)
{
    if (!is_file_name(path)) {
        return FileReplacement();
    }
    std::string target = path;
    if (!follow_links(target)) {
        return FileReplacement();
    }
    // Following changes the name only when `path` is a link (a link that
    // leads back to its own name is a loop).
    const bool through_link = target != path;
    // A target that may not be replaced is refused before anything is made
    // beside it.
    Fd file;
    std::string own;
    if (!tulvar_internal::may_replace(AT_FDCWD, target.c_str(), !through_link) ||
        !prepare_own_file(target, data, mode, true, file, own)) {
        return FileReplacement();
    }
    return FileReplacement(std::move(target), std::move(own), file.release(), through_link);
}

FileReplacement::FileReplacement(std::string target, std::string own, int fd, bool through_link)
    : target_(std::move(target)), own_(std::move(own)), fd_(fd), through_link_(through_link)
{
}

FileReplacement::~FileReplacement()
{
    release();
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : target_(std::move(other.target_)), own_(std::move(other.own_)), fd_(std::exchange(other.fd_, -1)),
      through_link_(other.through_link_)
{
}

FileReplacement& FileReplacement::operator=(FileReplacement&& other) noexcept
{
    if (this != &other) {
        release();
        target_ = std::move(other.target_);
        own_ = std::move(other.own_);
        fd_ = std::exchange(other.fd_, -1);
        through_link_ = other.through_link_;
    }
    return *this;
}

bool FileReplacement::place()
{
    if (!prepared()) {
        errno = EINVAL;
        return false;
    }
    // The target is checked again as late as it can be, just before the
    // rename, in case it was swapped while the new content was written.
    const bool placed = tulvar_internal::may_replace(AT_FDCWD, target_.c_str(), !through_link_) &&
                        ::rename(own_.c_str(), target_.c_str()) == 0;
    if (placed) {
        own_.clear(); // the name is the target's now
    }
    release();
    return placed && sync_directory(directory_of(target_));
}

void FileReplacement::release()
{
    if (!prepared()) {
        return;
    }
    ErrnoKeeper keep;
    // Closed last, so the lock is held until the name is gone.
    const Fd file(std::exchange(fd_, -1));
    if (!own_.empty()) {
        ::unlink(own_.c_str());
    }
}

bool write_file_atomically(const std::string& path, absl::string_view data, mode_t mode)
{
    FileReplacement replacement = prepare_file_replacement(path, data, mode);
    return replacement.prepared() && replacement.place();
}

bool create_file_atomically(const std::string& path, absl::string_view data, mode_t mode)
{
    Fd file;
    std::string own;
    if (!is_file_name(path) || !prepare_own_file(path, data, mode, false, file, own)) {
        return false;
    }
    // Linked, not renamed, so that a name taken meanwhile is never replaced;
    // the file then keeps its data under the target name alone.
    const bool placed = ::link(own.c_str(), path.c_str()) == 0;
    {
        ErrnoKeeper keep;
        ::unlink(own.c_str());
    }
    return placed && sync_directory(directory_of(path));
}

namespace tulvar_internal {

PlacingHook set_placing_hook(PlacingHook hook)
{
    return placing_hook.exchange(hook);
}

} // namespace tulvar_internal

} // namespace tulvar
