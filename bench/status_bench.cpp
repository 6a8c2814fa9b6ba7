// Status document of a large display: one image-controller output with 64
// cluster display interfaces and their sensors. Saving it and loading the
// text into a fresh root is measured beside libxml2's own parse and format of
// the same text (the budget is three times libxml2's time).
#include "libxml2_baseline.h"
#include "status/status.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// The document holds 64 cluster interfaces with two temperature sensors each, so 128 cluster
// sensors beside the two sensors at the top of the status.
constexpr unsigned kClusters = 64;
constexpr unsigned kSensorsPerCluster = 2;

// Builds the status tree both benchmarks use: one output whose interfaces take addresses 1 to 64,
// with sensor addresses stepping 16 per cluster and 1 per sensor, e.g. cluster 2, sensor 1 gets
// 0x40000 + 33.
std::unique_ptr<VpSts::CStatus> large_display()
{
    auto status = std::make_unique<VpSts::CStatus>();
    auto* light = new VpSts::CCANLightLuxSensor();
    light->number = 1;
    light->ResolvedAddress = 0x42010;
    light->Face = 0;
    light->Revision = 0;
    status->Sensors.Add(light);
    status->Sensors.Add(new VpSts::CCANTempSensor());

    auto* output = new VpSts::ImageControllerOutput();
    output->FrameRate = 60;
    for (unsigned i = 0; i < kClusters; ++i) {
        auto* cluster = new VpSts::ClusterControllerDisplayInterface();
        cluster->number = i;
        cluster->Address = static_cast<uint16_t>(i + 1);
        // Failure counts run 0, 3, 6 and on to 189 over the 64 clusters.
        cluster->PixelFailureCount = i * 3;
        cluster->PixelFailureTimestamp = "2026-12-12T19:00:00Z";
        for (unsigned s = 0; s < kSensorsPerCluster; ++s) {
            auto* sensor = new VpSts::CCANTempSensor();
            sensor->number = s;
            sensor->Connected = true;
            sensor->ResolvedAddress = 0x40000 + i * 16 + s;
            sensor->Bus = 1;
            sensor->Face = 0;
            sensor->Revision = 0;
            // Sensor 0 reads 31.5 and sensor 1 reads 32.5.
            sensor->TempC = 31.5f + static_cast<float>(s);
            cluster->Sensors.Add(sensor);
        }
        output->DisplayInterfaces.Add(cluster);
    }
    status->Outputs.Add(output);
    return status;
}

void BM_StatusSaveLoad(benchmark::State& state)
{
    // Built once outside the loop, so only saving and loading are timed.
    const std::unique_ptr<VpSts::CStatus> status = large_display();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Each iteration times the save and the load into a fresh CStatus; passing Load's result
        // to DoNotOptimize keeps the load from being dropped.
        const std::string text = status->ToString();
        VpSts::CStatus copy;
        benchmark::DoNotOptimize(copy.Load(text.data(), static_cast<uint32_t>(text.size())));
        // Summing the saved text's size gives the throughput over the same text that the libxml2
        // baseline reads.
        bytes += text.size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_StatusSaveLoad)->Unit(benchmark::kMicrosecond);

void BM_StatusLibxml2ParseFormat(benchmark::State& state)
{
    // The text comes from the same save, so the baseline parses and formats exactly what
    // BM_StatusSaveLoad loads.
    const std::string text = large_display()->ToString();
    std::size_t bytes = 0;
    for (auto _ : state) {
        libxml2_parse_and_format(text);
        bytes += text.size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_StatusLibxml2ParseFormat)->Unit(benchmark::kMicrosecond);

} // namespace
