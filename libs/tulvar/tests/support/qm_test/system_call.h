// The threads of a process and the system call each of them stands in, as
// the kernel shows them under /proc, so that a test can wait until a thread
// has reached a blocking call rather than for a time.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace qm_test {

// A system call and its six arguments.
struct SystemCall
{
    long number = -1;
    std::array<std::uint64_t, 6> arguments{};
};

// The system call the thread `tid` stands in, from /proc/<tid>/syscall;
// none while it runs or stands outside any.
inline std::optional<SystemCall> system_call_of(pid_t tid)
{
    // "running", "-1 <sp> <pc>" outside a call, or the number, the six
    // arguments in hexadecimal, the stack pointer and the program counter.
    std::ifstream line("/proc/" + std::to_string(tid) + "/syscall");
    std::string word;
    if (!(line >> word) || word == "running") {
        return std::nullopt;
    }
    SystemCall call;
    call.number = std::stol(word);
    if (call.number < 0) {
        return std::nullopt;
    }
    for (auto& argument : call.arguments) {
        if (!(line >> word)) {
            return std::nullopt;
        }
        argument = std::stoull(word, nullptr, 16);
    }
    return call;
}

// The threads of the process `pid`, by thread id.
inline std::vector<pid_t> threads_of(pid_t pid)
{
    std::vector<pid_t> threads;
    DIR* tasks = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    while (dirent* entry = tasks ? readdir(tasks) : nullptr) {
        if (const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name)); tid > 0) {
            threads.push_back(tid);
        }
    }
    if (tasks) {
        closedir(tasks);
    }
    return threads;
}

} // namespace qm_test
