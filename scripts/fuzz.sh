#!/usr/bin/env bash
# Builds the fuzz harnesses with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time over a copy of
# its seed corpus, fuzz/corpus/<name>/. New inputs stay in the copy; an input
# that breaks a harness is saved under <build tree>/findings/.
#   scripts/fuzz.sh [seconds per harness, default 20] [build tree]
# Without a build tree, build/fuzz is configured for fuzzing (optimised, line
# tables only). A tree given is one already configured with QM_FUZZ=ON, such
# as the test command's sanitizer tree; it is built and used as it stands.
# The build runs CMAKE_BUILD_PARALLEL_LEVEL jobs, or one per processor.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

seconds=${1:-20}
# Harnesses named in QM_FUZZ_PENDING are left out of the run (none by
# default): a place to park a harness while the fault it finds is fixed.
QM_FUZZ_PENDING=${QM_FUZZ_PENDING-""}

build=${2:-}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

if [ -z "$build" ]; then
    build=build/fuzz
    # Assertions stay on; line tables are enough for the sanitizers' reports.
    cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" \
        -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DQM_WERROR=ON -DQM_SANITIZE=OFF -DQM_TSAN=OFF \
        -DQM_FUZZ=ON -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCHMARKS=OFF
elif ! grep -qx 'QM_FUZZ:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
    echo "fuzz: $build is not a build tree configured with QM_FUZZ=ON" >&2
    exit 1
fi
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target qm_fuzzers

findings="$build/findings"
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=()
for corpus in fuzz/corpus/*/; do
    name=$(basename "$corpus")
    harness="$build/fuzzers/$name"
    if [ ! -x "$harness" ]; then
        echo "fuzz: the corpus $corpus has no harness $harness" >&2
        failed+=("$name")
        continue
    fi
    if [[ " $QM_FUZZ_PENDING " == *" $name "* ]]; then
        echo "=== fuzz $name: pending (QM_FUZZ_PENDING), not run ==="
        continue
    fi
    echo "=== fuzz $name for ${seconds}s ==="
    mkdir -p "$work/$name"
    cp -R "$corpus". "$work/$name/"
    if ! "$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$findings/$name-" "$work/$name"; then
        failed+=("$name")
    fi
done

if [ ${#failed[@]} != 0 ]; then
    echo "fuzz: failed: ${failed[*]} (inputs in $findings)" >&2
    exit 1
fi
echo "fuzz: every harness ran clean"
