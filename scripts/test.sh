#!/usr/bin/env bash
# Installs the packages, then builds and runs every test twice: once in a
# normal build and once under AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [ "$(id -u)" = 0 ]; then
    bash scripts/install-deps.sh
else
    echo "not root: skipping package installation"
fi

jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

echo "=== normal build ==="
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_SANITIZE=OFF -DQM_BUILD_TESTS=ON -DQM_BUILD_BENCHMARKS=ON
ctest --test-dir build/release --output-on-failure --no-tests=error -j "$jobs"

echo "=== AddressSanitizer + UndefinedBehaviorSanitizer build ==="
bash scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON -DQM_BUILD_TESTS=ON -DQM_BUILD_BENCHMARKS=OFF
ctest --test-dir build/asan --output-on-failure --no-tests=error -j "$jobs"
