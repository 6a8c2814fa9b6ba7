#!/usr/bin/env bash
# Installs the packages, then runs every guard of the tree in turn, stopping
# at the first that fails:
#   1. the source format (clang-format) of every tracked C++ file;
#   2. a normal build (warnings are errors) with every test and benchmark;
#   3. every test under AddressSanitizer + UndefinedBehaviorSanitizer;
#   4. the threaded suites under ThreadSanitizer;
#   5. each fuzz harness for a short bounded time (scripts/fuzz.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Test executables of the suites that run threads; each runs under
# ThreadSanitizer. A name whose target does not exist yet is reported and
# skipped, so a suite still to come can be listed here ahead of its code.
tsan_suites="tulvar_tests morsk_tests devices_tests settings_tests core_tests routes_tests"

if [ "$(id -u)" = 0 ]; then
    bash scripts/install-deps.sh
else
    echo "not root: skipping package installation"
fi

jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

echo "=== source format ==="
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z -- '*.h' '*.cpp' '*.cc' | xargs -0 -r clang-format --dry-run --Werror
else
    find . -path ./build -prune -o \( -name '*.h' -o -name '*.cpp' -o -name '*.cc' \) -print0 |
        xargs -0 -r clang-format --dry-run --Werror
fi

echo "=== normal build ==="
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_WERROR=ON -DQM_SANITIZE=OFF \
    -DQM_TSAN=OFF -DQM_FUZZ=OFF -DQM_BUILD_TESTS=ON -DQM_BUILD_BENCHMARKS=ON
ctest --test-dir build/release --output-on-failure --no-tests=error -j "$jobs"

echo "=== AddressSanitizer + UndefinedBehaviorSanitizer build ==="
bash scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=Debug -DQM_WERROR=ON -DQM_SANITIZE=ON -DQM_TSAN=OFF \
    -DQM_FUZZ=OFF -DQM_BUILD_TESTS=ON -DQM_BUILD_BENCHMARKS=OFF
ctest --test-dir build/asan --output-on-failure --no-tests=error -j "$jobs"

echo "=== ThreadSanitizer build of the threaded suites ==="
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_WERROR=ON -DQM_SANITIZE=OFF -DQM_TSAN=ON \
    -DQM_FUZZ=OFF -DQM_BUILD_TESTS=ON -DQM_BUILD_BENCHMARKS=OFF
targets=$(cmake --build build/tsan --target help | sed -n 's/^\([A-Za-z0-9_.+-]*\): .*/\1/p')
built=()
for suite in $tsan_suites; do
    if grep -qx "$suite" <<<"$targets"; then
        built+=("$suite")
    else
        echo "ThreadSanitizer: no target $suite in this tree, skipped"
    fi
done
if [ ${#built[@]} = 0 ]; then
    echo "ThreadSanitizer: none of the suites ($tsan_suites) exists" >&2
    exit 1
fi
cmake --build build/tsan --parallel "$jobs" --target "${built[@]}"
# Every test carries its executable's name as its label.
labels=$(IFS='|'; echo "${built[*]}")
ctest --test-dir build/tsan --output-on-failure --no-tests=error -j "$jobs" -L "^($labels)\$"

echo "=== fuzz harnesses ==="
bash scripts/fuzz.sh 10
