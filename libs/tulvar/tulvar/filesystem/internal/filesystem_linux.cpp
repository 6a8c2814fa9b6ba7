#include "tulvar/filesystem/internal/filesystem_linux.h"

#include "tulvar/log.h"
#include "tulvar/path.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tulvar {
namespace tulvar_internal {
namespace {

// Source position of this file's log messages.
constexpr const char* kSourceFile = "libs/tulvar/tulvar/filesystem/internal/filesystem_linux";
constexpr int kOwnerLine = 58;
constexpr int kParentLine = 67;

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

class file_info : public IDirectoryFileInfo
{
public:
    file_info(std::string name, bool directory, std::uint64_t size, std::uint64_t record_length)
        : name_(std::move(name)), directory_(directory), size_(size), record_length_(record_length)
    {
    }

    std::string name() const override { return name_; }
    bool is_directory() const override { return directory_; }
    std::uint64_t size() const override { return size_; }
    std::uint64_t record_length() const override { return record_length_; }
    std::uint64_t reserved_value() const override { return 0; }

private:
    std::string name_;
    bool directory_;
    std::uint64_t size_;
    std::uint64_t record_length_;
};

bool is_dot_name(const std::string& name)
{
    return name.empty() || name == "." || name == "..";
}

// The names of a "/"-separated text; empty names and "." are dropped.
std::vector<std::string> split_names(const std::string& text)
{
    std::vector<std::string> names;
    std::string::size_type start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find('/', start), text.size());
        std::string name = text.substr(start, end - start);
        if (!name.empty() && name != ".") {
            names.push_back(std::move(name));
        }
        start = end + 1;
    }
    return names;
}

// Splits a path text into its directory ("." when there is none) and its last
// name; one trailing separator is dropped first.
void split_last(std::string text, std::string* directory, std::string* name)
{
    if (!text.empty() && (text.back() == '/' || text.back() == '\\')) {
        text.pop_back();
    }
    const auto slash = text.rfind('/');
    if (slash == std::string::npos) {
        *directory = ".";
        *name = text;
    } else {
        *directory = slash == 0 ? "/" : text.substr(0, slash);
        *name = text.substr(slash + 1);
    }
}

// Opens the directory that holds the last name of `text` and gives that
// name; invalid for a last name of "", "." or "..".
Fd open_parent(const std::string& text, std::string* directory, std::string* name)
{
    split_last(text, directory, name);
    if (is_dot_name(*name)) {
        return Fd();
    }
    return Fd(::open(directory->c_str(), kDirectoryFlags));
}

std::string join(const std::string& directory, const std::string& name)
{
    if (directory.empty() || directory.back() == '/') {
        return directory + name;
    }
    return directory + "/" + name;
}

std::string absolute_text(const Path& path)
{
    Path absolute(path);
    absolute.make_absolute(DirectoryManager::working_directory());
    return absolute.text();
}

// Gives the directory just made (open as `directory`) the owner and group of
// its parent (open as `parent`). The texts name both in the log messages.
bool ExtendParentOwner(int parent, const std::string& parent_text, int directory, const std::string& text)
{
    if (std::getenv("QSPDEBUG") != nullptr) {
        return true;
    }
    struct stat parent_stat;
    if (::fstat(parent, &parent_stat) != 0) {
        log_error(SourceLine{kSourceFile, kParentLine},
                  "ExtendParentOwner, failed to stat parent. err=", std::to_string(errno), " ", parent_text);
        return true;
    }
    if (::fchown(directory, parent_stat.st_uid, parent_stat.st_gid) != 0) {
        log_error(SourceLine{kSourceFile, kOwnerLine},
                  "ExtendParentOwner, failed to retain ownership. err=", std::to_string(errno), " ", text);
        return false;
    }
    return true;
}

// Makes the directory `name` in `parent` and gives it the parent's owner.
// Returns the new directory opened (never through a link), or -1 with errno
// set when it could not be made; `made` tells whether mkdir succeeded.
Fd make_directory_at(int parent, const std::string& parent_text, const std::string& name, bool* made)
{
    *made = ::mkdirat(parent, name.c_str(), 0775) == 0;
    if (!*made) {
        return Fd();
    }
    Fd directory(::openat(parent, name.c_str(), kDirectoryFlags | O_NOFOLLOW));
    if (directory.valid()) {
        ExtendParentOwner(parent, parent_text, directory.get(), join(parent_text, name));
    }
    return directory;
}

// Opens (and creates where missing) each of `names` below `base`. Existing
// levels are followed through links only with `follow_existing`.
Fd open_levels(Fd base, std::string base_text, const std::vector<std::string>& names, bool follow_existing)
{
    const int open_flags = kDirectoryFlags | (follow_existing ? 0 : O_NOFOLLOW);
    for (const std::string& name : names) {
        Fd next(::openat(base.get(), name.c_str(), open_flags));
        if (!next.valid() && errno == ENOENT) {
            bool made = false;
            next = make_directory_at(base.get(), base_text, name, &made);
            if (!made && errno == EEXIST) {
                // Made by someone else meanwhile.
                next = Fd(::openat(base.get(), name.c_str(), open_flags));
            }
        }
        if (!next.valid()) {
            return Fd();
        }
        base = std::move(next);
        base_text = join(base_text, name);
    }
    return base;
}

// Calls `visit` with each entry of the open directory but "." and "..", with
// its type as the listing reports it or, when it does not, as lstat gives it.
// Takes over `directory`. Stops with false at the first visit that fails.
using EntryVisitor = std::function<bool(int directory, const char* name, unsigned char type)>;

bool for_each_entry(Fd directory, const EntryVisitor& visit)
{
    DIR* listing = ::fdopendir(directory.get());
    if (listing == nullptr) {
        return false;
    }
    directory.release();
    std::unique_ptr<DIR, int (*)(DIR*)> owner(listing, ::closedir);
    const int fd = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (is_dot_name(name)) {
            continue;
        }
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat entry_stat;
            if (::fstatat(fd, entry->d_name, &entry_stat, AT_SYMLINK_NOFOLLOW) == 0) {
                type = S_ISDIR(entry_stat.st_mode)   ? DT_DIR
                       : S_ISREG(entry_stat.st_mode) ? DT_REG
                                                     : DT_UNKNOWN;
            }
        }
        if (!visit(fd, entry->d_name, type)) {
            return false;
        }
    }
    return true;
}

// Removes the directory `name` in `parent` with everything in it but links,
// devices, pipes and sockets. Never descends through a link.
bool remove_tree_at(int parent, const char* name)
{
    Fd directory(::openat(parent, name, kDirectoryFlags | O_NOFOLLOW));
    if (!directory.valid()) {
        return false;
    }
    const bool emptied =
        for_each_entry(std::move(directory), [](int fd, const char* child, unsigned char type) {
            if (type == DT_DIR) {
                return remove_tree_at(fd, child);
            }
            if (type == DT_REG) {
                return ::unlinkat(fd, child, 0) == 0;
            }
            return true;
        });
    return emptied && ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

// Gives everything below the open directory to uid and gid; links are
// changed themselves and never followed. An entry that cannot be changed
// does not stop the walk: the rest is changed and the result is false.
bool change_owner_below(Fd directory, uid_t uid, gid_t gid)
{
    bool changed = true;
    const bool listed = for_each_entry(
        std::move(directory), [uid, gid, &changed](int fd, const char* child, unsigned char type) {
            if (::fchownat(fd, child, uid, gid, AT_SYMLINK_NOFOLLOW) != 0) {
                changed = false;
            }
            if (type == DT_DIR) {
                Fd below(::openat(fd, child, kDirectoryFlags | O_NOFOLLOW));
                if (!below.valid() || !change_owner_below(std::move(below), uid, gid)) {
                    changed = false;
                }
            }
            return true;
        });
    return listed && changed;
}

// A decimal id, or false.
bool parse_id(const std::string& text, unsigned long* id)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    errno = 0;
    *id = std::strtoul(text.c_str(), nullptr, 10);
    return errno == 0;
}

bool find_user_and_group(const std::string& name, uid_t* uid, gid_t* gid)
{
    std::vector<char> buffer(16384);
    unsigned long id = 0;
    passwd user;
    passwd* user_found = nullptr;
    if (::getpwnam_r(name.c_str(), &user, buffer.data(), buffer.size(), &user_found) == 0 && user_found) {
        *uid = user.pw_uid;
    } else if (parse_id(name, &id)) {
        *uid = static_cast<uid_t>(id);
    } else {
        return false;
    }
    group group_entry;
    group* group_found = nullptr;
    if (::getgrnam_r(name.c_str(), &group_entry, buffer.data(), buffer.size(), &group_found) == 0 &&
        group_found) {
        *gid = group_entry.gr_gid;
    } else if (parse_id(name, &id)) {
        *gid = static_cast<gid_t>(id);
    } else {
        return false;
    }
    return true;
}

// A new file beside the target, named so that no listing mistakes it for
// the target; opened write-only with mode 0600.
Fd create_temporary_at(int directory, std::string* name)
{
    static std::atomic<unsigned> sequence{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        *name = ".qm-copy." + std::to_string(::getpid()) + "." + std::to_string(sequence++) + "." +
                std::to_string(now % 1000000);
        Fd fd(::openat(directory, name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.valid() || errno != EEXIST) {
            return fd;
        }
    }
    return Fd();
}

// Copies every byte from `source` to `target`; false on a read or write error.
bool copy_bytes(int source, int target)
{
    char block[4096];
    for (;;) {
        const ssize_t got = ::read(source, block, sizeof block);
        if (got == 0) {
            return true;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (!write_all(target, absl::string_view(block, static_cast<std::size_t>(got)))) {
            return false;
        }
    }
}

std::atomic<LinkCall> link_call{&::linkat};

// Puts the finished temporary file in place under `name` when nothing is
// there; a target that exists (or appeared meanwhile) is never replaced.
// Where the file system refuses hard links (vfat, exfat), the temporary is
// renamed instead, with a rename that fails when the target exists. True
// when the copy is in place and the temporary name is gone.
bool place_without_replacing(int directory, const std::string& temporary, const std::string& name)
{
    if (link_call.load()(directory, temporary.c_str(), directory, name.c_str(), 0) == 0) {
        ::unlinkat(directory, temporary.c_str(), 0);
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) {
        return false;
    }
    return ::renameat2(directory, temporary.c_str(), directory, name.c_str(), RENAME_NOREPLACE) == 0;
}

} // namespace

bool DirectoryManager::exists(const Path& path, bool any_kind)
{
    struct stat path_stat;
    return ::stat(path.text().c_str(), &path_stat) == 0 && (any_kind || S_ISDIR(path_stat.st_mode));
}

bool DirectoryManager::is_directory(const Path& path)
{
    return exists(path, false);
}

std::string DirectoryManager::temporary_directory()
{
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        if (const char* value = std::getenv(name)) {
            return value;
        }
    }
    return "/tmp";
}

std::string DirectoryManager::working_directory()
{
    std::vector<char> buffer(256);
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            return buffer.data();
        }
        if (errno != ERANGE) {
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::string();
}

bool DirectoryManager::set_working_directory(const Path& path)
{
    return ::chdir(path.text().c_str()) == 0;
}

std::string DirectoryManager::get_application_name_and_path()
{
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length < 0) {
        return std::string();
    }
    Path path;
    path.assign(buffer, static_cast<std::size_t>(length));
    return path.text();
}

bool DirectoryManager::create(const Path& path, bool recursive)
{
    if (recursive) {
        const std::string& text = path.text();
        const bool absolute = !text.empty() && text[0] == '/';
        const std::string base_text = absolute ? "/" : DirectoryManager::working_directory();
        Fd base(::open(absolute ? "/" : ".", kDirectoryFlags));
        return base.valid() && open_levels(std::move(base), base_text, split_names(text), true).valid();
    }
    std::string directory;
    std::string name;
    Fd parent = open_parent(path.text(), &directory, &name);
    if (!parent.valid()) {
        return false;
    }
    bool made = false;
    make_directory_at(parent.get(), absolute_text(Path(directory)), name, &made);
    return made;
}

bool DirectoryManager::remove(const Path& path, bool recursive)
{
    if (!is_directory(path)) {
        return false;
    }
    if (!recursive) {
        return ::rmdir(path.text().c_str()) == 0;
    }
    std::string directory;
    std::string name;
    Fd parent = open_parent(absolute_text(path), &directory, &name);
    return parent.valid() && remove_tree_at(parent.get(), name.c_str());
}

std::vector<std::shared_ptr<IDirectoryFileInfo>> DirectoryManager::walk(const Path& path)
{
    std::vector<std::shared_ptr<IDirectoryFileInfo>> entries;
    std::string text = absolute_text(path);
    if (!text.empty() && text.back() == '*') {
        text.pop_back();
    }
    DIR* listing = ::opendir(text.c_str());
    if (listing == nullptr) {
        return entries;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> owner(listing, ::closedir);
    while (const dirent* entry = ::readdir(listing)) {
        struct stat entry_stat;
        const bool sized = ::fstatat(::dirfd(listing), entry->d_name, &entry_stat, 0) == 0;
        entries.push_back(std::make_shared<file_info>(
            entry->d_name, entry->d_type == DT_DIR,
            sized ? static_cast<std::uint64_t>(entry_stat.st_size) : 0, entry->d_reclen));
    }
    return entries;
}

bool DirectoryManager::change_owner(const Path& path, const std::string& user, bool recursive)
{
    const std::string& text = path.text();
    uid_t uid = 0;
    gid_t gid = 0;
    struct stat path_stat;
    if (::stat(text.c_str(), &path_stat) != 0 || !find_user_and_group(user, &uid, &gid)) {
        return false;
    }
    if (!recursive) {
        // As chown does, a link is followed to what it names.
        return ::chown(text.c_str(), uid, gid) == 0;
    }
    // The walk changes a link itself and never descends through one.
    if (::lstat(text.c_str(), &path_stat) != 0) {
        return false;
    }
    const bool changed = ::fchownat(AT_FDCWD, text.c_str(), uid, gid, AT_SYMLINK_NOFOLLOW) == 0;
    if (!S_ISDIR(path_stat.st_mode)) {
        return changed;
    }
    Fd directory(::open(text.c_str(), kDirectoryFlags | O_NOFOLLOW));
    const bool below = directory.valid() && change_owner_below(std::move(directory), uid, gid);
    return changed && below;
}

bool FileManager::create(const Path& path)
{
    Fd file(::open(path.text().c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    return file.valid();
}

bool FileManager::rename(const Path& from, const Path& to)
{
    return ::rename(from.text().c_str(), to.text().c_str()) == 0;
}

bool FileManager::copy(const Path& from, const Path& to, bool overwrite)
{
    Fd source(::open(from.text().c_str(), O_RDONLY | O_CLOEXEC));
    struct stat source_stat;
    if (!source.valid() || ::fstat(source.get(), &source_stat) != 0 || S_ISDIR(source_stat.st_mode)) {
        return false;
    }
    std::string directory_text;
    std::string name;
    Fd directory = open_parent(to.text(), &directory_text, &name);
    if (!directory.valid()) {
        return false;
    }
    struct stat target_stat;
    const bool taken = ::fstatat(directory.get(), name.c_str(), &target_stat, AT_SYMLINK_NOFOLLOW) == 0;
    if (taken && !overwrite) {
        return false;
    }
    // A target that may not be replaced is refused before anything is made
    // beside it, and checked again just before the rename. A FIFO or socket
    // at the name itself is replaced, as the writer of whole files does.
    const bool pipe_or_socket = !(taken && S_ISLNK(target_stat.st_mode));
    if (overwrite && !may_replace(directory.get(), name.c_str(), pipe_or_socket)) {
        return false;
    }
    std::string temporary;
    Fd target = create_temporary_at(directory.get(), &temporary);
    if (!target.valid()) {
        return false;
    }
    const bool copied = copy_bytes(source.get(), target.get()) &&
                        ::fchmod(target.get(), source_stat.st_mode & 07777) == 0 &&
                        ::fsync(target.get()) == 0;
    target.reset();
    if (copied) {
        if (overwrite) {
            if (may_replace(directory.get(), name.c_str(), pipe_or_socket) &&
                ::renameat(directory.get(), temporary.c_str(), directory.get(), name.c_str()) == 0) {
                return true;
            }
        } else if (place_without_replacing(directory.get(), temporary, name)) {
            return true;
        }
    }
    ::unlinkat(directory.get(), temporary.c_str(), 0);
    return false;
}

bool FileManager::remove(const Path& path)
{
    return ::unlink(path.text().c_str()) == 0;
}

bool FileManager::exists(const Path& path)
{
    struct stat path_stat;
    return ::stat(path.text().c_str(), &path_stat) == 0 && !S_ISDIR(path_stat.st_mode);
}

void Fd::reset(int fd)
{
    if (fd_ >= 0) {
        const int saved = errno;
        ::close(fd_);
        errno = saved;
    }
    fd_ = fd;
}

bool may_replace(int directory, const char* name, bool pipe_or_socket)
{
    struct stat target;
    if (::fstatat(directory, name, &target, 0) != 0 || S_ISREG(target.st_mode)) {
        return true;
    }
    if (pipe_or_socket && (S_ISFIFO(target.st_mode) || S_ISSOCK(target.st_mode))) {
        return true;
    }
    errno = S_ISDIR(target.st_mode) ? EISDIR : EINVAL;
    return false;
}

bool write_all(int fd, absl::string_view data)
{
    const char* next = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

LinkCall set_link_call(LinkCall call)
{
    return link_call.exchange(call == nullptr ? &::linkat : call);
}

int open_directories_below(int base, const std::string& base_text, const std::string& relative)
{
    Fd start(::fcntl(base, F_DUPFD_CLOEXEC, 0));
    if (!start.valid()) {
        return -1;
    }
    return open_levels(std::move(start), base_text, split_names(relative), false).release();
}

} // namespace tulvar_internal
} // namespace tulvar
