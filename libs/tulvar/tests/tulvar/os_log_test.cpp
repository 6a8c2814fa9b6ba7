// The system-log sink against a real receiver: in a child process with a private
// mount namespace, an empty tmpfs over /dev holds a datagram socket at /dev/log,
// which is where the C library's syslog sends. The machine's own /dev/log is
// never touched.
#include "tulvar/log_sinks.h"
#include "tulvar/logger.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tulvar::Facility;
using tulvar::TraceLevel;

constexpr int kNoNamespace = 77;

void write_all(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0 && errno != EINTR) {
            return;
        }
        done += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
}

std::string read_all(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            return text;
        }
    }
}

// In the child: make the private /dev with a receiver at /dev/log, or say why not.
int make_private_dev_log(std::string* why)
{
    if (unshare(CLONE_NEWNS) != 0) {
        *why = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        return -1;
    }
    // Without this the mounts below could propagate to the machine's namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        *why = std::string("making mounts private: ") + std::strerror(errno);
        return -1;
    }
    if (mount("tmpfs", "/dev", "tmpfs", MS_NOSUID | MS_NOEXEC, "mode=0755,size=64k") != 0) {
        *why = std::string("tmpfs over /dev: ") + std::strerror(errno);
        return -1;
    }
    const int receiver = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", "/dev/log");
    if (receiver < 0 || bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        *why = std::string("binding /dev/log: ") + std::strerror(errno);
        return -1;
    }
    return receiver;
}

// The datagram waiting at the receiver, or "<none>".
std::string take_datagram(int receiver)
{
    char buffer[2048];
    const ssize_t n = recv(receiver, buffer, sizeof buffer, MSG_DONTWAIT);
    return n < 0 ? std::string("<none>") : std::string(buffer, static_cast<std::size_t>(n));
}

struct ChildRun
{
    bool skipped = false;
    std::string why;
    std::vector<std::string> datagrams;
};

// Runs `body` in a child with a private /dev/log; the body returns the datagrams
// it received, which come back to the parent through a pipe.
ChildRun run_with_private_dev_log(const std::function<std::vector<std::string>(int receiver)>& body)
{
    ChildRun run;
    if (geteuid() != 0) {
        run.skipped = true;
        run.why = "not running as root";
        return run;
    }
    int channel[2];
    if (pipe(channel) != 0) {
        run.why = "pipe failed";
        return run;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // Console lines of the child's loggers are not wanted in the test output.
        const int null_output = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null_output >= 0) {
            dup2(null_output, STDOUT_FILENO);
        }
        std::string why;
        const int receiver = make_private_dev_log(&why);
        if (receiver < 0) {
            write_all(channel[1], why);
            _exit(kNoNamespace);
        }
        std::string out;
        for (const std::string& datagram : body(receiver)) {
            out += datagram;
            out += '\0';
        }
        write_all(channel[1], out);
        _exit(0);
    }
    close(channel[1]);
    const std::string out = read_all(channel[0]);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace) {
        run.skipped = true;
        run.why = out;
        return run;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        run.why = "child failed";
        return run;
    }
    std::istringstream in(out);
    for (std::string datagram; std::getline(in, datagram, '\0');) {
        run.datagrams.push_back(datagram);
    }
    return run;
}

// A datagram from syslog: "<PRI>" + time stamp + " identity: message".
void expect_datagram(const std::string& datagram, int priority, const std::string& identity,
                     const std::string& text)
{
    const std::string head = "<" + std::to_string(priority) + ">";
    const std::string tail = " " + identity + ": " + text;
    EXPECT_EQ(datagram.substr(0, head.size()), head) << datagram;
    ASSERT_GE(datagram.size(), tail.size()) << datagram;
    EXPECT_EQ(datagram.substr(datagram.size() - tail.size()), tail) << datagram;
}

tulvar::LogItem record(TraceLevel level, const std::string& text)
{
    tulvar::LogItem item;
    item.level = level;
    item.text = text;
    return item;
}

// LOG_INFO under the C library's default facility (kernel or user, by version).
constexpr int kDefaultFacilityInfo = -2;

struct SinkCase
{
    Facility facility;
    const char* qlrlog; // null: unset
    TraceLevel level;
    const char* text;
    int priority; // facility * 8 + severity; -1 when nothing may arrive
};

const SinkCase kSinkCases[] = {
    // Facility value 0 adds no facility: the C library's default stays in force.
    {Facility::Other, nullptr, TraceLevel::Info, "other facility", kDefaultFacilityInfo},
    {Facility::Application, nullptr, TraceLevel::Error, "failed to start the server", 1 * 8 + 3},
    {Facility::Daemon, nullptr, TraceLevel::Warning, "too warm", 3 * 8 + 4},
    {Facility::Daemon, nullptr, TraceLevel::Info, "startup (version = 1.5.0.145)", 3 * 8 + 6},
    {Facility::Daemon, "Verbose", TraceLevel::Verbose, "adding route /qm4420/config", 3 * 8 + 6},
    {Facility::Daemon, nullptr, TraceLevel::Verbose, "below the sink's filter", -1},
    {Facility::Daemon, nullptr, TraceLevel::Debug, "below the sink's filter", -1},
    {Facility::Daemon, "Debug", TraceLevel::Debug, "RX: 0x2 0x1", 3 * 8 + 7},
    {Facility::Daemon, "debug", TraceLevel::Debug, "lower-case name ignored", -1},
    {Facility::Daemon, "Extreme", TraceLevel::Extreme, "never sent", -1},
    {Facility::Daemon, nullptr, TraceLevel::Off, "never sent", -1},
    // The message is data, not a format.
    {Facility::Daemon, nullptr, TraceLevel::Error, "100%s %n%d%%", 3 * 8 + 3},
};

TEST(OsLogReceiver, SendsPriorityFacilityIdentityAndMessage)
{
    const ChildRun run = run_with_private_dev_log([](int receiver) {
        std::vector<std::string> datagrams;
        for (const SinkCase& c : kSinkCases) {
            if (c.qlrlog != nullptr) {
                setenv("QLRLOG", c.qlrlog, 1);
            } else {
                unsetenv("QLRLOG");
            }
            auto sink = tulvar::tulvar_internal::make_os_log("qm4420d", c.facility);
            sink->write_line(record(c.level, c.text));
            sink.reset(); // closes the system log
            datagrams.push_back(take_datagram(receiver));
        }
        return datagrams;
    });
    if (run.skipped) {
        GTEST_SKIP() << "needs a private mount namespace (root): " << run.why;
    }
    ASSERT_EQ(run.datagrams.size(), std::size(kSinkCases)) << run.why;
    for (std::size_t i = 0; i < std::size(kSinkCases); ++i) {
        const SinkCase& c = kSinkCases[i];
        SCOPED_TRACE(c.text);
        if (c.priority == kDefaultFacilityInfo) {
            const std::string& datagram = run.datagrams[i];
            const bool default_facility =
                datagram.compare(0, 3, "<6>") == 0 || datagram.compare(0, 4, "<14>") == 0;
            EXPECT_TRUE(default_facility) << datagram;
            expect_datagram(datagram, datagram.compare(0, 3, "<6>") == 0 ? 6 : 14, "qm4420d", c.text);
        } else if (c.priority < 0) {
            EXPECT_EQ(run.datagrams[i], "<none>");
        } else {
            expect_datagram(run.datagrams[i], c.priority, "qm4420d", c.text);
        }
    }
}

// The whole road: a logger made for a facility names the system log after the
// executable, and a statement reaches it.
TEST(OsLogReceiver, LoggerSendsUnderTheExecutableName)
{
    const ChildRun run = run_with_private_dev_log([](int receiver) {
        // Lowers only the system-log sink's own filter; the overall filter stays Info.
        setenv("QLRLOG", "Debug", 1);
        std::vector<std::string> datagrams;
        for (Facility facility : {Facility::Daemon, Facility::Application}) {
            tulvar::init_logging(facility, 0);
            tulvar::Log(TraceLevel::Debug) << "dropped by the overall filter";
            tulvar::Log(TraceLevel::Error) << "end to end " << 42 << " \n";
            datagrams.push_back(take_datagram(receiver));
            datagrams.push_back(take_datagram(receiver));
            datagrams.push_back(std::to_string(tulvar::find_logger()->max_size()));
            tulvar::exit_logging();
        }
        return datagrams;
    });
    if (run.skipped) {
        GTEST_SKIP() << "needs a private mount namespace (root): " << run.why;
    }
    ASSERT_EQ(run.datagrams.size(), 6u) << run.why;
    expect_datagram(run.datagrams[0], 3 * 8 + 3, "tulvar_tests", "end to end 42");
    EXPECT_EQ(run.datagrams[1], "<none>");
    EXPECT_EQ(run.datagrams[2], "0"); // an explicit facility keeps a history size of 0
    expect_datagram(run.datagrams[3], 1 * 8 + 3, "tulvar_tests", "end to end 42");
    EXPECT_EQ(run.datagrams[4], "<none>");
}

} // namespace
