// Copying the rest of a stream into a string, as every request body is read
// before it is parsed (a backup record in JSON may be 107 MB): the library's
// copy, beside the floor of one block read of the stream's length.
#include "tulvar/bytes.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <sstream>
#include <string>

namespace {

constexpr std::int64_t kMebibyte = 1024 * 1024;

std::stringstream stream_of(std::int64_t size)
{
    std::stringstream stream;
    stream << std::string(static_cast<std::size_t>(size), '{');
    stream.seekg(0);
    return stream;
}

void BM_CopyToString(benchmark::State& state)
{
    std::stringstream stream = stream_of(state.range(0));
    for (auto _ : state) {
        std::string rest = tulvar::copy_to_string(stream);
        benchmark::DoNotOptimize(rest.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CopyToString)->Arg(kMebibyte)->Arg(100 * kMebibyte)->Unit(benchmark::kMillisecond);

// The floor: one read of the whole length into a string made that long.
void BM_OneBlockRead(benchmark::State& state)
{
    std::stringstream stream = stream_of(state.range(0));
    for (auto _ : state) {
        std::string rest(static_cast<std::size_t>(state.range(0)), '\0');
        stream.rdbuf()->pubseekpos(0, std::ios_base::in);
        stream.rdbuf()->sgetn(&rest[0], static_cast<std::streamsize>(rest.size()));
        benchmark::DoNotOptimize(rest.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OneBlockRead)->Arg(kMebibyte)->Arg(100 * kMebibyte)->Unit(benchmark::kMillisecond);

} // namespace
