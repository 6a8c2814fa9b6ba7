#pragma once
// The service's working thread: it sets up the web server, the settings, the
// routes, the document cache and the controller proxy, then polls the
// controllers and keeps the status document until it is told to stop.

#include "lux_table.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CivetServer;
class IRoute;
class config_observer;
namespace VpCfg {
class CConfig;
}

class core_service
{
public:
    // Starts the thread.
    core_service();
    // Stops the thread after its current pass and waits until it has
    // released everything it set up.
    virtual ~core_service();
    core_service(const core_service&) = delete;
    core_service& operator=(const core_service&) = delete;

    // The thread's body: set-up, the loop, and the orderly stop.
    void thread_entry();

    // The lux of a light level (see lux_table.h).
    static int to_lux(int level) { return lux_for_level(level); }

private:
    std::atomic<bool> stop;
    std::shared_ptr<std::thread> thread;
    std::vector<std::shared_ptr<config_observer>> observers;
};

// Where the web server listens.
inline constexpr const char* listening_address = "127.0.0.1:85";
// The path of the system-control route, registered only while enabled.
inline constexpr const char* sysctrl_path = "/quellorn/syscontrol/1.0";

// The display's height and width in pixels from the configuration's output 0
// when that is an image-controller output; otherwise both stay as they are.
void extract_height_and_width(const std::shared_ptr<VpCfg::CConfig>& config, unsigned int& height,
                              unsigned int& width);

// Registers the route for the path. The web server keeps only a plain
// pointer, so the route must outlive its registration.
void add_route(CivetServer& server, const std::string& path, const std::shared_ptr<IRoute>& route);
