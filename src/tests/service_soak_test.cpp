// A short soak of the program: the loop polls seven clusters while clients
// read and write over HTTP. Neither memory nor descriptors grow, and no
// configuration is lost.
#include "service_fixture.h"

#include "qm_test/file_bytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace service_test;
using core_test::text_of;

long resident_kb(pid_t pid)
{
    const std::string resident = status_line(pid, "VmRSS:");
    return resident.empty() ? -1 : std::atol(resident.c_str());
}

// The open descriptors of the process, compared before and after only.
std::size_t descriptors(pid_t pid)
{
    return qm_test::directory_entries("/proc/" + std::to_string(pid) + "/fd").size();
}

// GCC names its sanitizers with macros, clang answers __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QM_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QM_SANITIZED_BUILD 1
#endif
#endif

#ifdef QM_SANITIZED_BUILD
// The sanitizers' runtimes hold freed memory in quarantine and shadow every
// allocation, so resident memory tells nothing of leaks there; their own
// leak report at the stop turns into an exit status other than 0.
constexpr bool kResidentMemoryTells = false;
#else
constexpr bool kResidentMemoryTells = true;
#endif

// How long the clients keep at it.
constexpr auto kSoak = std::chrono::seconds(90);

TEST_F(ServiceE2E, SteadyPollingWithClientsKeepsMemoryDescriptorsAndConfiguration)
{
#ifdef QM_TSAN_BUILD
    GTEST_SKIP() << "the soak runs in the normal and AddressSanitizer builds; the other end-to-end tests "
                    "cover the program's threads here";
#endif
    SimulatorProgram simulator(QM_CONTROLLER_SIM, 7, host->scratch("ttyQM"));
    ASSERT_FALSE(simulator.port().empty());
    start_driving_display(simulator.port(), 7, 1920, 1080);
    ASSERT_TRUE(eventually([&] {
        const auto status = served_status();
        return status && output_of(*status) && output_of(*status)->DisplayInterfaces.size() == 7;
    }));
    // Warm up the web server's threads and the allocator before measuring.
    for (int i = 0; i < 20; ++i) {
        host->http("GET", std::string(kSysctrl) + "status");
    }
    const long memory_before = resident_kb(service_pid);
    const std::size_t descriptors_before = descriptors(service_pid);

    // Readers of every document, and a writer that stores configurations
    // with a changing display width, the last of which must survive.
    std::atomic<bool> done{false};
    std::atomic<unsigned> last_width{1920};
    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (const char* path : {"/quellorn/syscontrol/1.0/status", "/qm4420/config.txt", "/qm4420/backup"}) {
        clients.emplace_back([&, path] {
            while (!done) {
                if (host->http("GET", path).code != 200) {
                    ++failures;
                }
            }
        });
    }
    clients.emplace_back([&] {
        for (unsigned width = 1000; !done; ++width) {
            if (host->http("PUT", std::string(kSysctrl) + "configuration",
                           text_of(*display_config(7, width, 1080)))
                    .code == 200) {
                last_width = width;
            } else {
                ++failures;
            }
        }
    });
    std::this_thread::sleep_for(kSoak);
    done = true;
    for (auto& client : clients) {
        client.join();
    }
    EXPECT_EQ(failures, 0);

    // CivetWeb closes a connection after its client has gone; the count
    // settles back.
    EXPECT_TRUE(eventually([&] { return descriptors(service_pid) <= descriptors_before; }))
        << descriptors(service_pid) << " descriptors, " << descriptors_before << " before";
    const long memory_after = resident_kb(service_pid);
    if (kResidentMemoryTells) {
        EXPECT_LE(memory_after, memory_before + 2048) << memory_before << " kB before";
    }
    // The loop still polls: the status document shows fresh readings.
    EXPECT_TRUE(status_shows([](VpSts::CStatus& status) { return !output_of(status)->ErrorStatus; }));

    const std::string served = host->http("GET", std::string(kSysctrl) + "configuration").body;
    ASSERT_EQ(stop_service(), 0);
    VpCfg::CConfig saved;
    ASSERT_EQ(saved.Load(host->config_file().c_str()), 0);
    const auto* output = dynamic_cast<VpCfg::ImageControllerOutput*>(saved.Outputs[0]);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->SignRect.Width, last_width.load());
    EXPECT_EQ(text_of(saved), served);
}

} // namespace
