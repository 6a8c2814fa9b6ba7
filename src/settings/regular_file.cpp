#include "settings/regular_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the descriptor when it goes out of scope.
class descriptor
{
public:
    explicit descriptor(int fd) : fd_(fd) {}
    ~descriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

int open_regular_file(const std::string& path)
{
    // A name with a NUL byte would open a shorter name than it says.
    if (path.find('\0') != std::string::npos) {
        return -1;
    }
    // Looked at first, so that a device is not even opened (opening alone
    // arms some). Without O_NONBLOCK, opening a FIFO put in the file's place
    // since then would wait for a writer; what was opened is checked again.
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return -1;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<std::string> read_regular_file(const std::string& path)
{
    const descriptor file(open_regular_file(path));
    if (file.get() < 0) {
        return std::nullopt;
    }
    std::string contents;
    char chunk[8192];
    for (;;) {
        const ssize_t n = ::read(file.get(), chunk, sizeof chunk);
        if (n > 0) {
            contents.append(chunk, static_cast<size_t>(n));
        } else if (n == 0) {
            return contents;
        } else if (errno != EINTR) {
            return std::nullopt;
        }
    }
}
