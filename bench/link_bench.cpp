// Controller link: one polling pass (image-controller status and brightness,
// then the status of seven clusters) against the controller simulator program
// on a pseudo-terminal, beside the time its bytes take on a real line.
//
// The simulator program is taken from QM_CONTROLLER_SIM, or from the build
// tree beside this executable (it is built with the tests).
#include "devices/cluster_controller.h"
#include "devices/image_controller.h"
#include "devices/serial_driver_impl.h"

#include "morsk/serial_driver.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int cluster_count = 7;

std::string simulator_path()
{
    if (const char* path = std::getenv("QM_CONTROLLER_SIM")) {
        return path;
    }
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        return {};
    }
    std::string dir(self, static_cast<size_t>(n));
    dir.erase(dir.rfind('/'));
    return dir + "/../src/devices/tests/qm4420_controller_sim";
}

// The simulator program, running for as long as this object lives.
class SimulatorProcess
{
public:
    SimulatorProcess()
    {
        const std::string path = simulator_path();
        if (path.empty() || access(path.c_str(), X_OK) != 0) {
            return;
        }
        int to_child[2];
        int from_child[2];
        if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(to_child[0], STDIN_FILENO);
            dup2(from_child[1], STDOUT_FILENO);
            const std::string clusters = std::to_string(cluster_count);
            execl(path.c_str(), path.c_str(), "--clusters", clusters.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(to_child[0]);
        close(from_child[1]);
        input_ = to_child[1];
        output_ = fdopen(from_child[0], "r");
        char line[256];
        if (pid_ > 0 && output_ && std::fgets(line, sizeof line, output_)) {
            const std::string text(line);
            if (text.rfind("port ", 0) == 0) {
                port_ = text.substr(5, text.find_last_not_of('\n') - 4);
            }
        }
    }
    ~SimulatorProcess()
    {
        if (input_ >= 0) {
            close(input_); // the simulator ends at the end of its input
        }
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (output_) {
            fclose(output_);
        }
    }
    const std::string& port() const { return port_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    FILE* output_ = nullptr;
    std::string port_;
};

// Forwards to the real exchange driver and adds up the time the bytes of each
// exchange take on a line at its baud rate (10 bits a byte).
class wire_timed_driver : public serial_driver
{
public:
    explicit wire_timed_driver(std::shared_ptr<serial_driver> inner) : inner_(std::move(inner)) {}
    void init(const std::string& port, unsigned timeout_ms, unsigned retries) override
    {
        inner_->init(port, timeout_ms, retries);
    }
    std::vector<uint8_t> send(const std::vector<uint8_t>& request, unsigned baud) const override
    {
        auto reply = inner_->send(request, baud);
        wire_seconds += 10.0 * static_cast<double>(request.size() + reply.size()) / baud;
        ++exchanges;
        return reply;
    }
    void broadcast(const std::vector<uint8_t>& request, unsigned baud) const override
    {
        inner_->broadcast(request, baud);
    }

    mutable double wire_seconds = 0;
    mutable long exchanges = 0;

private:
    std::shared_ptr<serial_driver> inner_;
};

void BM_LinkPollingPass(benchmark::State& state)
{
    SimulatorProcess simulator;
    if (simulator.port().empty()) {
        state.SkipWithError("controller simulator not found (build with tests, or set QM_CONTROLLER_SIM)");
        return;
    }
    auto driver = std::make_shared<wire_timed_driver>(
        std::make_shared<serial_driver_impl>(morsk::make_serial_driver(nullptr, tulvar::Seconds(15))));
    driver->init(simulator.port(), 1000, 0);
    auto image = build_image_controller(driver);
    for (int address = 1; address <= cluster_count; ++address) {
        image->add(build_cluster_controller(driver, address));
    }
    bool complete = true;
    for (auto _ : state) {
        complete = image->get_status() != nullptr && complete;
        benchmark::DoNotOptimize(image->get_brightness());
        for (const auto& cluster : image->clusters()) {
            complete = cluster->get_status() != nullptr && complete;
        }
    }
    if (!complete) {
        state.SkipWithError("a device did not answer");
        return;
    }
    const double exchanges = static_cast<double>(driver->exchanges);
    state.counters["exchanges_per_pass"] = exchanges / static_cast<double>(state.iterations());
    // Seconds per exchange, measured and on the wire.
    state.counters["s_per_exchange"] =
        benchmark::Counter(exchanges, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["wire_s_per_exchange"] = driver->wire_seconds / exchanges;
    state.counters["wire_s_per_pass"] = driver->wire_seconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LinkPollingPass)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
