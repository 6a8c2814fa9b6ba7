#pragma once
// The program qm4420 run as a black box in private mount, network and pid
// namespaces: the fixed paths it uses ("/etc", "/srv", "/var/run", "/home")
// are laid over folders of the test, the loopback device is up and nothing
// outside sees the listener on 127.0.0.1:85. Beside it, the controller
// simulator program on a pseudo-terminal and curl as the HTTP client.

#include "child_process.h"
#include "qm_test/wait_until.h"

#include "qm_test/file_bytes.h"
#include "qm_test/hang_guard.h"
#include "qm_test/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace service_test {

using namespace std::chrono_literals;

// Polls the condition until it holds or the bound has passed, which only
// calls the wait hung. Each look may start curl, so these tests look every
// 50 ms.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::seconds bound = qm_test::kHangGuard)
{
    return qm_test::wait_until(condition, bound, 50ms);
}

// The text after `key` on the line of /proc/<pid>/status that begins with
// it; empty when there is no such line.
inline std::string status_line(pid_t pid, const std::string& key)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0) {
            return line.substr(key.size());
        }
    }
    return "";
}

// A child process started from an argument vector. Standard input is a pipe
// when asked for; standard output and error go to a pipe or to a file.
class Child
{
public:
    Child(const std::vector<std::string>& argv, bool with_input, const std::string& output_file = "")
    {
        int in[2] = {-1, -1};
        int out[2] = {-1, -1};
        if ((with_input && pipe2(in, O_CLOEXEC) != 0) ||
            (output_file.empty() && pipe2(out, O_CLOEXEC) != 0)) {
            ADD_FAILURE() << "pipe failed";
            return;
        }
        // Spawned, not forked by hand: clients on other threads may hold
        // locks that a forked child would wait for before its exec.
        std::vector<char*> args;
        for (const auto& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (with_input) {
            posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        }
        if (output_file.empty()) {
            posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_file.c_str(),
                                             O_WRONLY | O_CREAT | O_APPEND, 0644);
        }
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::fflush(nullptr);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) {
            ADD_FAILURE() << "cannot start " << argv.front();
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        if (with_input) {
            close(in[0]);
            input_ = in[1];
        }
        if (output_file.empty()) {
            close(out[1]);
            output_ = out[0];
        }
    }
    ~Child()
    {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            wait();
        }
        for (int fd : {input_, output_}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    bool write_line(const std::string& line)
    {
        const std::string text = line + "\n";
        return ::write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    // One line of the output pipe, without its line feed; false at its end
    // (the child and whatever it started have gone) or, the read hung, after
    // the bound.
    bool read_line(std::string& line, std::chrono::milliseconds bound = qm_test::kHangGuard)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        line.clear();
        for (;;) {
            const auto at = buffer_.find('\n');
            if (at != std::string::npos) {
                line = buffer_.substr(0, at);
                buffer_.erase(0, at + 1);
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{output_, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                return false;
            }
            char chunk[4096];
            const ssize_t n = ::read(output_, chunk, sizeof chunk);
            if (n <= 0) {
                return false;
            }
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    // Everything on the output pipe up to its end.
    std::string read_all()
    {
        std::string text = buffer_;
        buffer_.clear();
        char chunk[4096];
        ssize_t n;
        while ((n = ::read(output_, chunk, sizeof chunk)) > 0) {
            text.append(chunk, static_cast<size_t>(n));
        }
        return text;
    }
    // The wait status once the child has ended.
    int wait()
    {
        status_ = qm_test::wait_for_child(pid_);
        ended_ = true;
        return status_;
    }
    // Whether the child has ended, without waiting.
    bool ended()
    {
        if (!ended_ && waitpid(pid_, &status_, WNOHANG) == pid_) {
            ended_ = true;
        }
        return ended_;
    }
    int status() const { return status_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffer_;
    bool ended_ = false;
    int status_ = 0;
};

// The processes whose parent is `pid`.
inline std::vector<pid_t> children_of(pid_t pid)
{
    std::vector<pid_t> out;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return out;
    }
    while (dirent* entry = readdir(proc)) {
        const pid_t candidate = static_cast<pid_t>(std::atoi(entry->d_name));
        if (candidate <= 0) {
            continue;
        }
        const std::string parent = status_line(candidate, "PPid:");
        if (!parent.empty() && std::atoi(parent.c_str()) == pid) {
            out.push_back(candidate);
        }
    }
    closedir(proc);
    return out;
}

// The process whose id is `inner` inside the pid namespace of `member`, as
// seen from outside; 0 when there is none.
inline pid_t outer_pid(pid_t member, pid_t inner)
{
    const auto own_namespace = [](pid_t pid) {
        char target[64] = {};
        const std::string link = "/proc/" + std::to_string(pid) + "/ns/pid";
        return readlink(link.c_str(), target, sizeof target - 1) > 0 ? std::string(target) : std::string();
    };
    const std::string wanted = own_namespace(member);
    DIR* proc = opendir("/proc");
    pid_t found = 0;
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        const pid_t candidate = static_cast<pid_t>(std::atoi(entry->d_name));
        if (candidate <= 0 || own_namespace(candidate) != wanted) {
            continue;
        }
        const std::string nspid = status_line(candidate, "NSpid:");
        if (nspid.empty()) {
            continue;
        }
        std::istringstream ids(nspid);
        pid_t id = 0;
        pid_t last = 0;
        while (ids >> id) {
            last = id;
        }
        if (last == inner) {
            found = candidate;
        }
    }
    if (proc) {
        closedir(proc);
    }
    return found;
}

// Whether the process has ended (gone, or a zombie nobody collects).
inline bool process_ended(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) {
        return true;
    }
    const auto close_paren = text.rfind(')');
    return close_paren != std::string::npos && close_paren + 2 < text.size() && text[close_paren + 2] == 'Z';
}

struct HttpReply
{
    int code = 0;
    std::string headers;
    std::string body;

    // The value of a header, empty when absent.
    std::string header(const std::string& name) const
    {
        std::istringstream lines(headers);
        for (std::string line; std::getline(lines, line);) {
            if (line.size() > name.size() + 1 && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 &&
                line[name.size()] == ':') {
                std::string value = line.substr(name.size() + 1);
                value.erase(0, value.find_first_not_of(' '));
                value.erase(value.find_last_not_of("\r\n ") + 1);
                return value;
            }
        }
        return "";
    }
};

// The namespaces and the folders laid over the fixed paths. The namespaces
// are held by a process that sleeps as their first process, so that the
// service can detach into the background in them.
class ServiceHost
{
public:
    // Why the host cannot be set up here (not root, namespaces refused);
    // empty when it stands.
    std::string unavailable;

    explicit ServiceHost(const std::string& asset_folder)
    {
        if (geteuid() != 0) {
            unavailable = "needs root for private mount, network and pid namespaces";
            return;
        }
        for (const char* folder :
             {"etc-upper", "etc-work", "srv/qsp/us/qm4420", "run", "home/Qlr/.settings"}) {
            run_shell("mkdir -p " + scratch(folder));
        }
        run_shell("cp " + asset_folder + "/* " + scratch("srv/qsp/us/qm4420/"));
        if (access("/usr/share/javascript/jquery/jquery.min.js", R_OK) == 0) {
            run_shell("cp /usr/share/javascript/jquery/jquery.min.js " + scratch("srv/qsp/us/qm4420/"));
        }
        qm_test::write_bytes(scratch("home/Qlr/.settings/serial#"), "4420-0001\n");
        const std::string setup = "set -e; ip link set lo up; "
                                  "mount -t overlay overlay -o lowerdir=/etc,upperdir=" +
                                  scratch("etc-upper") + ",workdir=" + scratch("etc-work") +
                                  " /etc; "
                                  "mount --bind " +
                                  scratch("srv") + " /srv; mount --bind " + scratch("run") +
                                  " /run; mount --bind " + scratch("home") + " /home; touch " +
                                  scratch("ready") + "; exec sleep infinity";
        // The namespaces end with the test process, however it ends (a
        // sanitizer's report, CTest's time limit): the keeper is killed with
        // it, and its first process, the namespaces' init, with the keeper,
        // and every process inside with that. A service left running would
        // keep driving the serial line it was given, which the kernel hands
        // to another test once its simulator has gone.
        keeper_ = std::make_unique<Child>(std::vector<std::string>{"setpriv", "--pdeathsig", "KILL", "--",
                                                                   "unshare", "--mount", "--net", "--pid",
                                                                   "--fork", "--mount-proc", "--kill-child",
                                                                   "--", "sh", "-c", setup},
                                          false, scratch("keeper.log"));
        if (!eventually([&] { return access(scratch("ready").c_str(), F_OK) == 0 || keeper_->ended(); }) ||
            keeper_->ended()) {
            unavailable = "cannot set up the namespaces: " + qm_test::read_bytes(scratch("keeper.log"));
            return;
        }
        eventually([&] { return !children_of(keeper_->pid()).empty() || keeper_->ended(); });
        const auto children = children_of(keeper_->pid());
        if (children.empty()) {
            unavailable = "the namespaces' first process did not start";
            return;
        }
        first_ = children.front();
    }

    // A path below the test's folder.
    std::string scratch(const std::string& name) const { return dir_.file(name); }
    // Where the service's fixed files are seen from outside.
    std::string settings_file() const { return scratch("etc-upper/qm4420.conf"); }
    std::string config_file() const { return scratch("etc-upper/qm4420.d/config.xml"); }
    // Puts the configuration file in place before the program starts,
    // making its folder.
    void write_config_file(const std::string& text) const
    {
        const std::string folder = scratch("etc-upper/qm4420.d");
        EXPECT_TRUE(::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST) << folder;
        qm_test::write_bytes(config_file(), text);
    }
    std::string service_definition_file() const
    {
        return scratch("srv/qsp/us/qm4420/service_definition.pb.bin");
    }
    std::string pid_file() const { return scratch("run/qm4420.pid"); }
    std::string log_file() const { return scratch("service.log"); }
    pid_t first_process() const { return first_; }

    // The argument vector that runs `argv` inside the namespaces.
    std::vector<std::string> inside(const std::vector<std::string>& argv) const
    {
        std::vector<std::string> out = {"nsenter", "-t", std::to_string(first_), "-m", "-n", "-p", "--"};
        out.insert(out.end(), argv.begin(), argv.end());
        return out;
    }

    // One HTTP request to 127.0.0.1:85 inside the namespaces. curl waits for
    // the answer as long as the service works on it; its limit only calls
    // a request hung.
    HttpReply http(const std::string& method, const std::string& path, const std::string& body = "",
                   const std::vector<std::string>& headers = {}) const
    {
        // Files of their own, so that clients on several threads never meet.
        static std::atomic<unsigned> requests{0};
        const std::string name = "request-" + std::to_string(++requests);
        const std::string head_file = scratch(name + ".head");
        const std::string body_file = scratch(name + ".reply");
        const std::string request_file = scratch(name + ".body");
        qm_test::write_bytes(request_file, body);
        const std::string hung = std::to_string(qm_test::kHangGuard.count());
        std::vector<std::string> argv = {"nsenter", "-t",          std::to_string(first_),
                                         "-n",      "--",          "curl",
                                         "-s",      "-m",          hung,
                                         "-X",      method,        "-D",
                                         head_file, "-o",          body_file,
                                         "-w",      "%{http_code}"};
        for (const auto& header : headers) {
            argv.push_back("-H");
            argv.push_back(header);
        }
        if (method == "PUT" || method == "POST") {
            argv.push_back("--data-binary");
            argv.push_back("@" + request_file);
        }
        argv.push_back("http://127.0.0.1:85" + path);
        Child curl(argv, false);
        const std::string code = curl.read_all();
        curl.wait();
        HttpReply reply;
        reply.code = std::atoi(code.c_str());
        reply.headers = qm_test::read_bytes(head_file);
        reply.body = qm_test::read_bytes(body_file);
        for (const auto& file : {head_file, body_file, request_file}) {
            std::remove(file.c_str());
        }
        return reply;
    }

private:
    static void run_shell(const std::string& command)
    {
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }

    const qm_test::TempDir dir_{"service_e2e"};
    std::unique_ptr<Child> keeper_;
    pid_t first_ = 0;
};

// Inside the namespaces: a file left behind at `path`, which others may
// read, and a process of the user "nobody" that opened it read-only and
// holds a lock on it (flock, `lock` "-x" or "-s") until it is destroyed.
class HeldLeftOver
{
public:
    HeldLeftOver(const ServiceHost& host, const std::string& path, const std::string& lock = "-x")
        : holder_(host.inside({"sh", "-c",
                               "printf 'left over' > " + path + " && chmod 0644 " + path +
                                   " && exec setpriv --reuid=nobody --regid=nogroup --clear-groups flock " +
                                   lock + " " + path + " -c 'echo held; exec cat'"}),
                  true)
    {
        std::string line;
        held_ = holder_.read_line(line) && line == "held";
    }
    HeldLeftOver(const HeldLeftOver&) = delete;
    HeldLeftOver& operator=(const HeldLeftOver&) = delete;

    bool held() { return held_ && !holder_.ended(); }

private:
    Child holder_;
    bool held_ = false;
};

// The controller simulator program, driven through its standard input.
//
// Its line is known by the link of the test's own, never by the device path:
// once the program ends, the kernel hands the pseudo-terminal's number to the
// next one made, by any test running beside this one, and a service that
// outlives the simulator (a test that stops early, a test process that dies)
// would go on talking to that test's line: its requests among that test's
// frames, that test's replies read by it, and the line settings it restores
// on closing (a read that waits for a byte) left under that test's reads. The
// link is removed before the program's line can go.
class SimulatorProgram
{
public:
    SimulatorProgram(const std::string& program, int clusters, const std::string& link)
        : child_({program, "--clusters", std::to_string(clusters), "--link", link}, true)
    {
        std::string line;
        if (child_.read_line(line) && line.rfind("port ", 0) == 0) {
            port_ = link;
        }
    }
    ~SimulatorProgram()
    {
        if (!port_.empty()) {
            unlink(port_.c_str());
        }
        child_.write_line("quit");
    }

    // The link to the simulator's line, made by the program before it
    // answers; empty when it did not start.
    const std::string& port() const { return port_; }
    // Runs one command; its data lines, or a failure when it is refused.
    std::vector<std::string> command(const std::string& line)
    {
        std::vector<std::string> data;
        if (!child_.write_line(line)) {
            ADD_FAILURE() << "simulator gone: " << line;
            return data;
        }
        for (std::string answer; child_.read_line(answer);) {
            if (answer == "ok") {
                return data;
            }
            if (answer.rfind("error", 0) == 0) {
                ADD_FAILURE() << line << ": " << answer;
                return data;
            }
            data.push_back(answer);
        }
        ADD_FAILURE() << "no answer to " << line;
        return data;
    }

private:
    Child child_;
    std::string port_;
};

} // namespace service_test
