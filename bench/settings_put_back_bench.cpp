// The put-back of a failed change over settings that hold many fields this
// version does not know (stored by a newer version, or brought by a backup
// record): 15 000 and 150 000 of them, all of one number (a repeated field)
// or each of its own number. The change wrote new limits and a new change
// time and nobody stored anything since, so every field goes back. The
// put-back runs while the settings store is held, so every settings reader
// waits for it.
#include "settings/settings_put_back.h"

#include <google/protobuf/unknown_field_set.h>

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// The first number this version does not know.
constexpr int kFirstUnknownNumber = 15;

enum class Numbers
{
    one,
    distinct,
};

qm4420::Config settings_with_unknown_fields(int fields, Numbers numbers)
{
    qm4420::Config settings;
    settings.set_rev(1);
    settings.set_serial_port("/dev/ttyACM0");
    settings.set_timeout_milliseconds(1000);
    settings.set_retries(2);
    settings.set_uuid("2b1c6e2e-3f4a-4d5e-8f90-1a2b3c4d5e6f");
    settings.set_xml_cfg_modified("2026-12-14T05:00:00Z");
    settings.set_min_brightness(20);
    settings.set_max_brightness(80);
    google::protobuf::UnknownFieldSet& unknown = *settings.GetReflection()->MutableUnknownFields(&settings);
    for (int i = 0; i < fields; ++i) {
        const int number = numbers == Numbers::one ? kFirstUnknownNumber : kFirstUnknownNumber + i;
        unknown.AddVarint(number, static_cast<std::uint64_t>(i));
    }
    return settings;
}

void BM_FailedChangePutBack(benchmark::State& state, Numbers numbers)
{
    const qm4420::Config before = settings_with_unknown_fields(static_cast<int>(state.range(0)), numbers);
    qm4420::Config written = before;
    written.set_min_brightness(30);
    written.set_max_brightness(70);
    written.set_xml_cfg_modified("2026-12-14T05:01:00Z");
    for (auto _ : state) {
        state.PauseTiming();
        qm4420::Config current = written;
        state.ResumeTiming();
        put_back_unchanged_fields(current, before, written);
        benchmark::DoNotOptimize(current);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK_CAPTURE(BM_FailedChangePutBack, one_number, Numbers::one)
    ->Arg(15000)
    ->Arg(150000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FailedChangePutBack, distinct_numbers, Numbers::distinct)
    ->Arg(15000)
    ->Arg(150000)
    ->Unit(benchmark::kMillisecond);

} // namespace
