// The status document of a display with 7 clusters fetched through the
// system-control route, against CivetWeb serving the same bytes as a static
// file. Both servers run 3 worker threads, as the service's does, and are
// loaded by the same tool (wrk, Debian package wrk) with 3 threads and 3
// connections for a fixed time. Reported: the rate of each, the route's
// share of the static rate (goal: at least 0.7) and the p99 latencies.
#include "cache.h"
#include "change_notifier.h"
#include "routes/sysctrl_route.h"
#include "settings/app_config.h"
#include "status/display_interfaces.h"
#include "status/outputs.h"
#include "status/sensors.h"
#include "status/status.h"

#include <CivetServer.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

// Seven clusters of two temperature sensors each, 14 sensors in all.
constexpr unsigned kClusters = 7;
// wrk is run from this path only, and the benchmark is skipped when the file there is not
// executable.
constexpr const char* kWrk = "/usr/bin/wrk";
// Passed to wrk as -d, so each of the two loads lasts five seconds.
constexpr const char* kDuration = "5s";

// Clusters are numbered 0 to 6 at addresses 1 to 7, under a single image controller output; sensor
// 0 reads 31.5 and sensor 1 reads 32.5.
std::shared_ptr<VpSts::CStatus> seven_cluster_display()
{
    auto status = std::make_shared<VpSts::CStatus>();
    auto* output = new VpSts::ImageControllerOutput();
    for (unsigned i = 0; i < kClusters; ++i) {
        auto* cluster = new VpSts::ClusterControllerDisplayInterface();
        cluster->number = i;
        cluster->Address = static_cast<uint16_t>(i + 1);
        cluster->PixelFailureTimestamp = "2026-12-12T19:00:00Z";
        for (unsigned s = 0; s < 2; ++s) {
            auto* sensor = new VpSts::CCANTempSensor();
            sensor->number = s;
            sensor->Connected = true;
            sensor->TempC = 31.5f + static_cast<float>(s);
            cluster->Sensors.Add(sensor);
        }
        output->DisplayInterfaces.Add(cluster);
    }
    status->Outputs.Add(output);
    return status;
}

// Port 0 on the loopback address lets the system pick a free port, which is read back through
// getListeningPorts; without a document root the server answers only through handlers added to it.
std::unique_ptr<CivetServer> start_server(const std::string& document_root = "")
{
    std::vector<std::string> options = {"listening_ports", "127.0.0.1:0", "num_threads", "3"};
    if (!document_root.empty()) {
        options.insert(options.end(), {"document_root", document_root});
    }
    return std::make_unique<CivetServer>(options);
}

struct Load
{
    double requests_per_second = 0;
    double p99_ms = 0;
    // Stays false unless wrk exits with 0, reports no non-2xx answers and a rate above zero.
    bool ok = false;
};

// Turns wrk's latency text into milliseconds: atof reads the leading number and the unit decides
// the scale, so 850.00us gives 0.85, 1.20ms gives 1.2 and 2.50s gives 2500; text with neither us
// nor ms counts as seconds.
double milliseconds(const std::string& text)
{
    double value = std::atof(text.c_str());
    if (text.find("us") != std::string::npos) {
        return value / 1000.0;
    }
    if (text.find("ms") != std::string::npos) {
        return value;
    }
    return value * 1000.0;
}

Load run_wrk(const std::string& url)
{
    Load load;
    // --latency makes wrk print the percentile table whose 99% row is read below.
    const std::string command = std::string(kWrk) + " -t3 -c3 -d" + kDuration + " --latency " + url;
    FILE* output = ::popen(command.c_str(), "r");
    if (output == nullptr) {
        return load;
    }
    char line[512];
    bool non_2xx = false;
    // Only the first word of each line is checked: the rate line, the 99% row, and the Non-2xx
    // line wrk prints when some answer was not 2xx.
    while (std::fgets(line, sizeof(line), output) != nullptr) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "Requests/sec:") {
            words >> load.requests_per_second;
        } else if (first == "99%") {
            std::string value;
            words >> value;
            load.p99_ms = milliseconds(value);
        } else if (first == "Non-2xx") {
            non_2xx = true;
        }
    }
    load.ok = ::pclose(output) == 0 && !non_2xx && load.requests_per_second > 0;
    return load;
}

void BM_StatusRouteAgainstStaticFile(benchmark::State& state)
{
    if (::access(kWrk, X_OK) != 0) {
        state.SkipWithError("wrk is not installed (Debian package wrk)");
        return;
    }
    // mkdtemp rewrites the Xs in place, so the pattern must be a writable array.
    char folder[] = "/tmp/qm4420-bench.XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string dir = folder;
    {
        auto settings = build_app_config(dir + "/qm4420.conf");
        auto documents = buildCache(settings, dir + "/config.xml");
        documents->set_status(seven_cluster_display());
        auto route = buildSysCtrlRoute(documents, std::make_shared<ChangeNotifier>());

        // The static file holds the bytes the route serves.
        std::stringstream text;
        documents->get_status()->Save(&text);
        // Binary mode keeps the text unchanged on its way to the file.
        std::ofstream(dir + "/status.xml", std::ios::binary) << text.str();

        auto route_server = start_server();
        // The route answers under this prefix, and the status URL below adds /status to it.
        route_server->addHandler("/quellorn/syscontrol/1.0", route.get());
        auto static_server = start_server(dir);
        const std::string route_url =
            "http://127.0.0.1:" + std::to_string(route_server->getListeningPorts()[0]) +
            "/quellorn/syscontrol/1.0/status";
        const std::string static_url =
            "http://127.0.0.1:" + std::to_string(static_server->getListeningPorts()[0]) + "/status.xml";

        Load through_route, static_file;
        // The loop runs once, the route's load first and the static file's after, so the two loads
        // never overlap.
        for (auto _ : state) {
            through_route = run_wrk(route_url);
            static_file = run_wrk(static_url);
        }
        route_server->close();
        static_server->close();
        if (!through_route.ok || !static_file.ok) {
            state.SkipWithError("wrk failed or saw answers other than 2xx");
        } else {
            state.counters["route_rps"] = through_route.requests_per_second;
            state.counters["static_rps"] = static_file.requests_per_second;
            // For example, 7000 route requests a second against 10 000 static ones give 0.7.
            state.counters["ratio"] = through_route.requests_per_second / static_file.requests_per_second;
            state.counters["route_p99_ms"] = through_route.p99_ms;
            state.counters["static_p99_ms"] = static_file.p99_ms;
            state.counters["status_bytes"] = static_cast<double>(text.str().size());
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
// Real time, because the work happens in wrk and the server threads rather than in this thread.
BENCHMARK(BM_StatusRouteAgainstStaticFile)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
