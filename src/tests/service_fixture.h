#pragma once
// The program qm4420 started in private namespaces beside the controller
// simulator program, and what its tests read from it: frames on the line,
// the served status document, the settings as protobuf text.

#include "display_config.h"
#include "documents.h"
#include "service_host.h"
#include "status_parts.h"

#include "config/config_root.h"
#include "status/status.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace service_test {

#ifdef QM_PROGRAM
inline constexpr const char* kProgram = QM_PROGRAM;
#else
inline constexpr const char* kProgram = nullptr;
#endif

inline constexpr const char* kSysctrl = "/quellorn/syscontrol/1.0/";

// One frame the simulator received: address, command and data.
struct Frame
{
    unsigned baud = 0;
    unsigned address = 0;
    unsigned command = 0;
    std::string data; // hexadecimal
};

inline std::vector<Frame> frames_of(const std::vector<std::string>& lines)
{
    std::vector<Frame> frames;
    for (const auto& line : lines) {
        std::istringstream words(line);
        std::string word;
        std::string hex;
        Frame frame;
        words >> word >> frame.baud >> hex;
        if (word != "frame" || hex.size() < 16) {
            continue;
        }
        frame.address = std::stoul(hex.substr(2, 2), nullptr, 16);
        frame.command = std::stoul(hex.substr(4, 2), nullptr, 16);
        const unsigned length = std::stoul(hex.substr(8, 2) + hex.substr(6, 2), nullptr, 16);
        frame.data = hex.substr(10, 2 * length);
        frames.push_back(frame);
    }
    return frames;
}

inline std::size_t count_frames(const std::vector<Frame>& frames, unsigned address, unsigned command,
                                const std::string& data)
{
    std::size_t count = 0;
    for (const auto& frame : frames) {
        if (frame.address == address && frame.command == command && frame.data == data) {
            ++count;
        }
    }
    return count;
}

// The first line of the text that begins with the prefix.
inline std::string line_of(const std::string& text, const std::string& prefix)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) == 0) {
            return line;
        }
    }
    return "";
}

// The configuration with an enabled player input that shows the pixel-test
// pattern.
inline std::shared_ptr<VpCfg::CConfig> pixel_test_config()
{
    auto config = display_config(7, 1920, 1080);
    auto player = std::make_unique<VpCfg::CPlayerInput>();
    player->TestPatterns.Enabled = true;
    player->TestPatterns.Pattern = "vx6_st-pixeltest_lod";
    config->Inputs.Add(std::move(player));
    return config;
}

class ServiceE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (kProgram == nullptr) {
            GTEST_SKIP() << "the program qm4420 is not built";
        }
        host = std::make_unique<ServiceHost>(std::string(QM_SOURCE_DIR) + "/assets");
        if (!host->unavailable.empty()) {
            GTEST_SKIP() << "end-to-end tests skipped: " << host->unavailable;
        }
    }

    void TearDown() override
    {
        if (service && !service->ended()) {
            stop_service();
        }
        service.reset();
        host.reset();
    }

    // Starts the service in the foreground and waits for its first answer;
    // a service that ends before it answers fails the test at once.
    void start_service()
    {
        service = std::make_unique<Child>(host->inside({kProgram}), false, host->log_file());
        const bool answered = eventually(
            [&] { return service->ended() || host->http("GET", "/qm4420/config.txt").code == 200; });
        ASSERT_TRUE(answered && !service->ended())
            << (service->ended() ? "the service ended before it answered\n" : "")
            << qm_test::read_bytes(host->log_file());
        const auto children = children_of(service->pid());
        ASSERT_EQ(children.size(), 1u);
        service_pid = children.front();
    }

    // SIGTERM, then the exit status of the service.
    int stop_service()
    {
        // Without a known program (its start failed), a kill of pid 0 would
        // signal the test's whole process group; the child is ended instead.
        kill(service_pid > 0 ? service_pid : service->pid(), SIGTERM);
        const int status = service->wait();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Enables the service on the port through the settings form, without
    // retries, and waits until the system-control route answers.
    void enable_through_form(const std::string& port)
    {
        const auto posted =
            host->http("POST", "/qm4420/config",
                       "enabled=on&serialPort=" + port + "&timeout=1000&retries=0&min=20&max=80",
                       {"Content-Type: application/x-www-form-urlencoded"});
        ASSERT_EQ(posted.code, 200);
        ASSERT_TRUE(eventually(
            [&] { return host->http("GET", std::string(kSysctrl) + "testpatternlist").code == 200; }));
    }

    // Starts the service, enables it on `port` and stores a display of
    // `clusters` cluster controllers and `width` x `height` pixels.
    void start_driving_display(const std::string& port, unsigned clusters, unsigned width, unsigned height)
    {
        start_service();
        enable_through_form(port);
        ASSERT_EQ(host->http("PUT", std::string(kSysctrl) + "configuration",
                             core_test::text_of(*display_config(clusters, width, height)))
                      .code,
                  200);
    }

    // The settings as protobuf text with these lines replaced.
    std::string settings_with(const std::vector<std::string>& lines)
    {
        std::istringstream stored(host->http("GET", "/qm4420/config.txt").body);
        std::string text;
        for (std::string line; std::getline(stored, line);) {
            bool replaced = false;
            for (const auto& wanted : lines) {
                replaced = replaced || line.substr(0, line.find(':')) == wanted.substr(0, wanted.find(':'));
            }
            if (!replaced) {
                text += line + "\n";
            }
        }
        for (const auto& wanted : lines) {
            text += wanted + "\n";
        }
        return text;
    }

    // The status document served now; null when none is served.
    std::shared_ptr<VpSts::CStatus> served_status()
    {
        const auto reply = host->http("GET", std::string(kSysctrl) + "status");
        if (reply.code != 200) {
            return nullptr;
        }
        auto status = std::make_shared<VpSts::CStatus>();
        if (status->Load(reply.body.data(), static_cast<std::uint32_t>(reply.body.size())) != 0) {
            return nullptr;
        }
        return status;
    }

    // Waits until the served status document satisfies the condition.
    bool status_shows(const std::function<bool(VpSts::CStatus&)>& condition)
    {
        return eventually([&] {
            const auto status = served_status();
            return status && condition(*status);
        });
    }

    std::unique_ptr<ServiceHost> host;
    std::unique_ptr<Child> service;
    pid_t service_pid = 0;
};

} // namespace service_test
