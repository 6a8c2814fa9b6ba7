// The controller simulator program: an image controller and N cluster
// controllers on a pseudo-terminal, for tests of the whole service.
//
//   qm4420_controller_sim [--clusters N] [--link PATH]
//
// It prints "port <device path>" once the line is ready (and makes PATH a
// symbolic link to that device when asked), then reads control commands from
// standard input, one a line, and answers each (see sim_commands.h). It ends
// at the end of its input, on "quit", or on SIGTERM or SIGINT.
#include "controller_simulator.h"
#include "sim_commands.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

volatile sig_atomic_t stop_requested = 0;

void request_stop(int)
{
    stop_requested = 1;
}

int usage()
{
    std::cerr << "usage: qm4420_controller_sim [--clusters N] [--link PATH]\n";
    return 2;
}

// Reads one line from standard input; false at its end or when asked to stop.
bool next_line(std::string& line)
{
    line.clear();
    while (!stop_requested) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&p, 1, 200);
        if (ready <= 0) {
            continue;
        }
        char c;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n <= 0) {
            return !line.empty();
        }
        if (c == '\n') {
            return true;
        }
        line += c;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    int clusters = 7;
    std::string link;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--clusters") == 0 && i + 1 < argc) {
            clusters = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--link") == 0 && i + 1 < argc) {
            link = argv[++i];
        } else {
            return usage();
        }
    }
    if (clusters < 0 || clusters > 255) {
        return usage();
    }

    struct sigaction action
    {
    };
    action.sa_handler = request_stop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    sim::ControllerSimulator simulator(clusters);
    if (!simulator.ok()) {
        std::cerr << "cannot start: " << simulator.error() << "\n";
        return 1;
    }
    if (!link.empty()) {
        unlink(link.c_str());
        if (symlink(simulator.port().c_str(), link.c_str()) != 0) {
            std::cerr << "cannot link " << link << ": " << std::strerror(errno) << "\n";
            return 1;
        }
    }
    std::cout << "port " << simulator.port() << std::endl;

    for (std::string line; next_line(line);) {
        if (line == "quit") {
            break;
        }
        std::cout << sim::run_command(simulator, line) << std::flush;
    }
    if (!link.empty()) {
        unlink(link.c_str());
    }
    return 0;
}
