#!/usr/bin/env bash
# Installs the packages, then runs every guard of the tree in turn, stopping
# at the first that fails:
#   1. the source format (clang-format) of every tracked C++ file;
#   2. a normal build with GCC (warnings are errors) with every test and
#      benchmark;
#   3. every test under AddressSanitizer + UndefinedBehaviorSanitizer, built
#      with clang (warnings are errors) together with the fuzz harnesses;
#   4. the threaded suites under ThreadSanitizer (clang);
#   5. each fuzz harness for a short bounded time (scripts/fuzz.sh), from the
#      tree of stage 3.
# Each CTest run goes through scripts/ctest.sh: run as root, as CI runs it,
# a test that skips itself or does not run fails its stage (but for those of
# `tsan_skips`); run as another user, the tests that need root skip and the
# last line counts them.
# Two compilers, so each one's warnings guard the tree; clang builds the
# instrumented trees in half the time GCC takes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Test executables of the suites that run threads; each runs under
# ThreadSanitizer.
tsan_suites=(tulvar_tests morsk_tests devices_tests settings_tests core_tests routes_tests)

# The tests that skip themselves on purpose under ThreadSanitizer: the soak,
# as the other end-to-end tests cover the program's threads there. Run as
# root, any other test that skips or does not run fails its stage.
tsan_skips=(ServiceE2E.SteadyPollingWithClientsKeepsMemoryDescriptorsAndConfiguration)

# Each stage's heading says when it starts, counted from the start.
started=$SECONDS
stage() {
    echo "=== $* (at $((SECONDS - started)) s) ==="
}

if [ "$(id -u)" = 0 ]; then
    bash scripts/install-deps.sh
else
    echo "not root: skipping package installation"
fi

jobs=$(nproc)
# The builds run CMAKE_BUILD_PARALLEL_LEVEL jobs when it is set (a shared
# machine, a runner with little memory), as scripts/build.sh does.
build_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}
# Most long tests wait on a serial line, a server or a child process rather
# than on the processor, so CTest runs twice as many as there are cores.
test_jobs=$((2 * jobs))
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

stage "source format"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z -- '*.h' '*.cpp' '*.cc' | xargs -0 -r clang-format --dry-run --Werror
else
    find . -path ./build -prune -o \( -name '*.h' -o -name '*.cpp' -o -name '*.cc' \) -print0 |
        xargs -0 -r clang-format --dry-run --Werror
fi

stage "normal build"
# Optimised as the installed program is, without debug information: it does
# not change the code and would take a third of the build's time.
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DQM_WERROR=ON -DQM_SANITIZE=OFF -DQM_TSAN=OFF -DQM_FUZZ=OFF \
    -DQM_BUILD_TESTS=ON -DQM_BUILD_BENCHMARKS=ON
bash scripts/ctest.sh build/release --output-on-failure --no-tests=error -j "$test_jobs"

# The instrumented trees: clang, assertions on, no optimisation, line tables
# for the sanitizers' reports.
clang_debug=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
    "-DCMAKE_C_FLAGS_DEBUG=-O0 -gline-tables-only" "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -gline-tables-only" -DQM_WERROR=ON)

stage "AddressSanitizer + UndefinedBehaviorSanitizer build, with the fuzz harnesses"
# QM_FUZZ brings both sanitizers and libFuzzer's coverage hooks, so the same
# tree holds every test and every fuzz harness.
bash scripts/build.sh build/asan "${clang_debug[@]}" -DQM_SANITIZE=OFF -DQM_TSAN=OFF -DQM_FUZZ=ON \
    -DQM_BUILD_TESTS=ON -DQM_BUILD_BENCHMARKS=OFF
bash scripts/ctest.sh build/asan --output-on-failure --no-tests=error -j "$test_jobs"

stage "ThreadSanitizer build of the threaded suites"
cmake -S . -B build/tsan -G Ninja "${clang_debug[@]}" -DQM_SANITIZE=OFF -DQM_TSAN=ON -DQM_FUZZ=OFF \
    -DQM_BUILD_TESTS=ON -DQM_BUILD_BENCHMARKS=OFF
cmake --build build/tsan --parallel "$build_jobs" --target "${tsan_suites[@]}"
# Every test carries its executable's name as its label.
labels=$(IFS='|'; echo "${tsan_suites[*]}")
bash scripts/ctest.sh build/tsan "${tsan_skips[@]/#/--may-skip=}" --output-on-failure --no-tests=error \
    -j "$test_jobs" -L "^($labels)\$"

stage "fuzz harnesses"
bash scripts/fuzz.sh 10 build/asan
# As root every test ran, or its stage failed; as another user some skipped.
not_run=$(cat build/{release,asan,tsan}/Testing/not-run.txt | wc -l)
if [ "$not_run" = 0 ]; then
    echo "test command: every stage passed in $((SECONDS - started)) s"
else
    echo "test command: every stage passed in $((SECONDS - started)) s, but $not_run tests skipped" \
        "as it does not run as root"
fi
