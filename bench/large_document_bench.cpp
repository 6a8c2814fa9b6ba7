// Documents as large as a configuration may be stored (16 MiB), one kind of
// long list each, at 10 000, 50 000 and 90 000 items:
//   sensors:        the root's sensor list
//   fan_speeds:     the fan speeds of one CANIOandFanRpmDeviceType sensor
//   board_inputs:   the inputs of one KeldarControlBoardType display interface
//   board_outputs:  the outputs of such a board
// and status documents with as many compositors, fan speeds, board inputs or
// board outputs. Every step below should cost in proportion to the document:
// at 90 000 items at most 12 times what 10 000 cost.
//   put:      the body of a configuration PUT read into a new document
//   get:      a configuration GET, the cache's copy written as text
//   reload:   the same text read again into the live document (every item
//             is found by its number and kind and merged in place)
//   libxml2:  libxml2 alone parsing and formatting the same text
//   status copy:  a status GET's copy read from the stored text
//   status write: the text a new status document is stored as
#include "cache.h"
#include "cache_on_disk.h"
#include "libxml2_baseline.h"

#include "config/config_root.h"
#include "config/dcio_boards.h"
#include "settings/app_config.h"
#include "status/status.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

enum class Document
{
    sensors,
    fan_speeds,
    board_inputs,
    board_outputs,
};

// Points of Index 1 to `items`, held as `Base`.
template <class Point, class Base = Point> std::vector<std::unique_ptr<Base>> numbered_points(unsigned items)
{
    std::vector<std::unique_ptr<Base>> points;
    points.reserve(items);
    for (unsigned n = 0; n < items; ++n) {
        points.push_back(std::make_unique<Point>());
        points.back()->Index = static_cast<int>(n + 1);
    }
    return points;
}

// A configuration point list takes its points through Set, as a read does.
template <class Point, class List> void set_points(List& list, unsigned items)
{
    auto points = numbered_points<Point, typename List::Points::value_type::element_type>(items);
    list.Set(points);
}

// A status point list takes its points one by one.
template <class Point, class List> void add_points(List& list, unsigned items)
{
    for (auto& point : numbered_points<Point>(items))
        list.Add(point.release());
}

// A control board in a second output: the image controller's output, which
// comes first, takes only cluster controllers.
VpCfg::CKeldarControlBoardDisplayInterface& control_board(VpCfg::CConfig& config)
{
    config.Outputs.Add(std::make_unique<VpCfg::ImageControllerOutput>());
    auto output = std::make_unique<VpCfg::CVessix6Output>();
    output->Number = 1;
    auto board = std::make_unique<VpCfg::CKeldarControlBoardDisplayInterface>();
    VpCfg::CKeldarControlBoardDisplayInterface& held = *board;
    output->DisplayInterfaces.Add(std::move(board));
    config.Outputs.Add(std::move(output));
    return held;
}

// A configuration with a list of `items` of that kind; sensors are numbered
// from 1000 as a tool that appends them would.
std::string config_text(Document document, unsigned items)
{
    VpCfg::CConfig config;
    switch (document) {
    case Document::sensors:
        for (unsigned n = 0; n < items; ++n) {
            auto sensor = std::make_unique<VpCfg::CCANTempSensor>();
            sensor->Number = 1000 + n;
            sensor->Address = 100;
            config.Sensors.Add(std::move(sensor));
        }
        break;
    case Document::fan_speeds: {
        auto sensor = std::make_unique<VpCfg::CCANDcioAndFanRpm>();
        sensor->Number = 1000;
        sensor->Address = 100;
        set_points<VpCfg::FanRpm>(sensor->FanRpms, items);
        config.Sensors.Add(std::move(sensor));
        break;
    }
    case Document::board_inputs:
        set_points<VpCfg::GeneralPurposeInputType>(*control_board(config).Inputs, items);
        break;
    case Document::board_outputs:
        set_points<VpCfg::CGeneralPurposeOutputType>(*control_board(config).Outputs, items);
        break;
    }
    std::string text;
    config.SerializeToString(text);
    return text;
}

// A cache over a directory of its own holding that configuration.
class Store : public CacheOnDisk
{
public:
    Store(Document document, unsigned items)
        : CacheOnDisk("large_document_bench"), text(config_text(document, items))
    {
        documents->set_config(parse_config_text(text));
    }

    static Store& of(Document document, unsigned items) { return kept_for<Store>(document, items); }

    std::string text;
};

enum class Step
{
    put,
    get,
    reload,
    libxml2,
};

void BM_LargeConfig(benchmark::State& state, Document document, Step step)
{
    Store& store = Store::of(document, static_cast<unsigned>(state.range(0)));
    const std::string& text = store.text;
    VpCfg::CConfig live;
    if (step == Step::reload && live.Load(text.data(), static_cast<unsigned>(text.size())) != 0) {
        state.SkipWithError("load failed");
    }
    for (auto _ : state) {
        switch (step) {
        case Step::put:
            benchmark::DoNotOptimize(parse_config_text(text));
            break;
        case Step::get:
            benchmark::DoNotOptimize(store.documents->save_config_to_string());
            break;
        case Step::reload:
            benchmark::DoNotOptimize(live.Load(text.data(), static_cast<unsigned>(text.size())));
            break;
        case Step::libxml2:
            libxml2_parse_and_format(text);
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}

void item_counts(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(10000)->Arg(50000)->Arg(90000)->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK_CAPTURE(BM_LargeConfig, sensors_put, Document::sensors, Step::put)->Apply(item_counts);
BENCHMARK_CAPTURE(BM_LargeConfig, sensors_get, Document::sensors, Step::get)->Apply(item_counts);
BENCHMARK_CAPTURE(BM_LargeConfig, sensors_reload, Document::sensors, Step::reload)->Apply(item_counts);
BENCHMARK_CAPTURE(BM_LargeConfig, sensors_libxml2, Document::sensors, Step::libxml2)->Apply(item_counts);
BENCHMARK_CAPTURE(BM_LargeConfig, fan_speeds_put, Document::fan_speeds, Step::put)->Apply(item_counts);
BENCHMARK_CAPTURE(BM_LargeConfig, fan_speeds_get, Document::fan_speeds, Step::get)->Apply(item_counts);
BENCHMARK_CAPTURE(BM_LargeConfig, board_inputs_put, Document::board_inputs, Step::put)->Apply(item_counts);
BENCHMARK_CAPTURE(BM_LargeConfig, board_inputs_get, Document::board_inputs, Step::get)->Apply(item_counts);
BENCHMARK_CAPTURE(BM_LargeConfig, board_outputs_put, Document::board_outputs, Step::put)->Apply(item_counts);
BENCHMARK_CAPTURE(BM_LargeConfig, board_outputs_get, Document::board_outputs, Step::get)->Apply(item_counts);

enum class StatusDocument
{
    compositors,
    fan_speeds,
    board_inputs,
    board_outputs,
};

// A status output holding one control board.
VpSts::CKeldarControlBoardDisplayInterface& status_control_board(VpSts::CStatus& status)
{
    auto* output = new VpSts::CVessix6Output();
    auto* board = new VpSts::CKeldarControlBoardDisplayInterface();
    output->DisplayInterfaces.Add(board);
    status.Outputs.Add(output);
    return *board;
}

// The text of a status document with a list of `items` of that kind.
std::string status_text(StatusDocument document, unsigned items)
{
    VpSts::CStatus status;
    switch (document) {
    case StatusDocument::compositors:
        for (unsigned n = 0; n < items; ++n) {
            auto* compositor = new VpSts::CCompositor();
            compositor->number = n;
            status.Compositors.Add(compositor);
        }
        break;
    case StatusDocument::fan_speeds: {
        auto* sensor = new VpSts::CCANDcioAndFanRpm();
        add_points<VpSts::FanRpm>(sensor->FanRpms, items);
        status.Sensors.Add(sensor);
        break;
    }
    case StatusDocument::board_inputs:
        add_points<VpSts::GeneralPurposeInputType>(*status_control_board(status).InputList, items);
        break;
    case StatusDocument::board_outputs:
        add_points<VpSts::CGeneralPurposeOutputType>(*status_control_board(status).OutputList, items);
        break;
    }
    return status.ToString();
}

enum class StatusStep
{
    copy,
    write,
};

void BM_LargeStatus(benchmark::State& state, StatusDocument document, StatusStep step)
{
    const std::string text = status_text(document, static_cast<unsigned>(state.range(0)));
    VpSts::CStatus held;
    if (step == StatusStep::write && held.Load(text.data(), static_cast<std::uint32_t>(text.size())) != 0) {
        state.SkipWithError("load failed");
    }
    for (auto _ : state) {
        if (step == StatusStep::copy) {
            VpSts::CStatus copy;
            benchmark::DoNotOptimize(copy.Load(text.data(), static_cast<std::uint32_t>(text.size())));
        } else {
            benchmark::DoNotOptimize(held.ToString());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}

BENCHMARK_CAPTURE(BM_LargeStatus, compositors_copy, StatusDocument::compositors, StatusStep::copy)
    ->Apply(item_counts);
BENCHMARK_CAPTURE(BM_LargeStatus, fan_speeds_copy, StatusDocument::fan_speeds, StatusStep::copy)
    ->Apply(item_counts);
BENCHMARK_CAPTURE(BM_LargeStatus, fan_speeds_write, StatusDocument::fan_speeds, StatusStep::write)
    ->Apply(item_counts);
BENCHMARK_CAPTURE(BM_LargeStatus, board_inputs_copy, StatusDocument::board_inputs, StatusStep::copy)
    ->Apply(item_counts);
BENCHMARK_CAPTURE(BM_LargeStatus, board_inputs_write, StatusDocument::board_inputs, StatusStep::write)
    ->Apply(item_counts);
BENCHMARK_CAPTURE(BM_LargeStatus, board_outputs_copy, StatusDocument::board_outputs, StatusStep::copy)
    ->Apply(item_counts);
BENCHMARK_CAPTURE(BM_LargeStatus, board_outputs_write, StatusDocument::board_outputs, StatusStep::write)
    ->Apply(item_counts);

} // namespace
