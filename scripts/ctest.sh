#!/usr/bin/env bash
# Runs CTest on one build tree, then checks that every test it chose ran.
#   scripts/ctest.sh <build-dir> [--may-skip=<test>]... [ctest arguments...]
#
# CTest fails the run for a test it could not start (a missing executable, a
# failed fixture), but passes one that skips itself (GTEST_SKIP, which
# GoogleTest's CMake module marks as "Skipped") and one that is disabled. Run
# as root, as CI runs the test command, every test CTest did not report as
# passed or failed fails the run unless --may-skip names it: there every test
# can run. Run as another user, the tests that need root skip; they are listed
# and pass. Either way their names (beyond --may-skip) are written to
# <build-dir>/Testing/not-run.txt, which the test command counts for its last
# line.
set -euo pipefail
build=$1
shift
may_skip=()
while [ $# -gt 0 ] && [[ $1 == --may-skip=* ]]; do
    may_skip+=("${1#--may-skip=}")
    shift
done

mkdir -p "$build/Testing"
junit=$(cd "$build/Testing" && pwd)/junit.xml
not_run=$build/Testing/not-run.txt
rm -f "$junit" "$not_run"
status=0
ctest --test-dir "$build" --output-junit "$junit" "$@" || status=$?
if [ ! -f "$junit" ]; then
    # CTest stopped before it ran anything; its own message says why.
    exit $((status == 0 ? 1 : status))
fi

# Every test whose status in the JUnit report is neither "run" (passed) nor
# "fail" (CTest has failed the run for it already).
python3 - "$junit" "${may_skip[@]}" >"$not_run" <<'EOF'
import sys
import xml.etree.ElementTree as ET

may_skip = set(sys.argv[2:])
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    if case.get("status") not in ("run", "fail") and case.get("name") not in may_skip:
        print(case.get("name"))
EOF
count=$(wc -l <"$not_run")
if [ "$count" -gt 0 ]; then
    if [ "$(id -u)" = 0 ]; then
        echo "error: $count test(s) in $build skipped or did not run; run as root, every test must run:" >&2
        sed 's/^/    /' "$not_run" >&2
        exit 1
    fi
    echo "$count test(s) in $build skipped or did not run: allowed only as this does not run as root"
fi
exit "$status"
