#include "tulvar/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

namespace tulvar {

namespace {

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

// A hidden name for the temporary file beside the target, unique per process
// and call. `prefix` is the target's directory with its trailing separator.
std::string temporary_name(const std::string& prefix, const std::string& name)
{
    // A long target name is shortened so the suffix still fits a file name.
    const std::string stem = name.substr(0, 160);
    static std::atomic<unsigned long> counter{0};
    const auto ticks =
        static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    char suffix[80];
    std::snprintf(suffix, sizeof(suffix), ".tmp.%ld.%lu.%llx", static_cast<long>(getpid()), counter++,
                  ticks & 0xFFFFFFULL);
    return prefix + "." + stem + suffix;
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
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = fsync_retrying(fd) || errno == EINVAL;
    {
        ErrnoKeeper keep;
        ::close(fd);
    }
    return ok;
}

// Writes, sets the mode, syncs and closes the open temporary file. The file
// descriptor is closed in every case.
bool fill_and_close(int fd, absl::string_view data, mode_t mode)
{
    bool ok = write_all(fd, data) && ::fchmod(fd, mode) == 0 && fsync_retrying(fd);
    if (!ok) {
        ErrnoKeeper keep;
        ::close(fd);
        return false;
    }
    // On Linux the descriptor is released even when close reports EINTR; the
    // data has been synced already, so only other errors count.
    if (::close(fd) != 0 && errno != EINTR) {
        return false;
    }
    return true;
}

// Prepares a complete temporary file beside `path` and puts it in place:
// renamed over any old file, or linked only when the name is free.
bool place_file(const std::string& path, absl::string_view data, mode_t mode, bool replace)
{
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        errno = path.empty() ? ENOENT : EISDIR;
        return false;
    }
    const std::string prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string directory = slash == std::string::npos
                                      ? std::string(".")
                                      : (slash == 0 ? std::string("/") : path.substr(0, slash));

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporary_name(prefix, name);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST && errno != EINTR) {
            return false;
        }
    }
    if (fd < 0) {
        return false;
    }

    if (!fill_and_close(fd, data, mode)) {
        ErrnoKeeper keep;
        ::unlink(temporary.c_str());
        return false;
    }
    if (replace) {
        if (::rename(temporary.c_str(), path.c_str()) != 0) {
            ErrnoKeeper keep;
            ::unlink(temporary.c_str());
            return false;
        }
    } else {
        // The temporary name goes in either case; the target keeps the data.
        const bool linked = ::link(temporary.c_str(), path.c_str()) == 0;
        ErrnoKeeper keep;
        ::unlink(temporary.c_str());
        if (!linked) {
            return false;
        }
    }
    return sync_directory(directory);
}

} // namespace

bool write_file_atomically(const std::string& path, absl::string_view data, mode_t mode)
{
    return place_file(path, data, mode, true);
}

bool create_file_atomically(const std::string& path, absl::string_view data, mode_t mode)
{
    return place_file(path, data, mode, false);
}

} // namespace tulvar
