#!/usr/bin/env bash
# Resident memory of the running program qm4420 around large request
# bodies, measured as a black box in private mount, network and pid
# namespaces (needs root): idle, then after each of several rounds of three
# concurrent configuration PUTs of a large document, idle again afterwards,
# and once a small document has replaced the large one. The large document
# is a real one brought to the given size either with comments ("padded") or
# with sensors ("sensors": many small elements, about 110 bytes each).
#
#   bench/large_bodies_bench.sh <build-dir> [megabytes] [rounds] [padded|sensors]
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
megabytes=${2:-15}
rounds=${3:-6}
kind=${4:-padded}
root=$(cd "$(dirname "$0")/.." && pwd)
program=$build/src/qm4420

# shellcheck source=bench/private_namespaces.sh
. "$root"/bench/private_namespaces.sh
require_root_and_program "$program"
in_private_namespaces "$0" "$build" "$megabytes" "$rounds" "$kind"
url=http://127.0.0.1:85

rss_mb() { awk '/^VmRSS/ {printf "%.1f MB", $2 / 1024}' "/proc/$1/status"; }

# The document: seven clusters, with comments of a megabyte each (libxml2
# takes no text node above 10 MB) or with sensors that bring it to the size.
python3 - "$root"/bench/seven_clusters.xml "$megabytes" "$kind" >"$s"/large.xml <<'PY'
import sys
text = open(sys.argv[1]).read()
size = int(float(sys.argv[2]) * 1024 * 1024) - len(text)
if sys.argv[3] == "sensors":
    sensor = ('    <Sensor number="{}" xsi:type="CANTempSensorType">\n      <Address>100</Address>\n'
              '      <Face>0</Face>\n      <Bus>0</Bus>\n      <Offset>0.00</Offset>\n    </Sensor>\n')
    count = max(0, size // len(sensor.format(100000)))
    at = text.index("  </Sensors>")
    sys.stdout.write(text[:at] + "".join(sensor.format(1000 + n) for n in range(count)) + text[at:])
else:
    comment = "<!--" + "x" * (1024 * 1024 - 8) + "-->\n"
    at = text.index("<Outputs>")
    sys.stdout.write(text[:at] + comment * max(0, size // len(comment)) + text[at:])
PY

"$program" >"$s"/service.log 2>&1 &
service=$!
enable_without_controller
echo "document ($kind): $(stat -c %s "$s"/large.xml) bytes"
echo "idle before: $(rss_mb "$service")"
for round in $(seq "$rounds"); do
    clients=()
    for _ in 1 2 3; do
        curl -s -o /dev/null -w '%{http_code} ' -X PUT -H 'Content-Type: text/xml' --data-binary @"$s"/large.xml \
            "$url/quellorn/syscontrol/1.0/configuration" &
        clients+=($!)
    done
    wait "${clients[@]}"
    echo "after round $round: $(rss_mb "$service")"
done
sleep 10
echo "idle 10 s after the last round: $(rss_mb "$service")"
curl -s -o /dev/null -w '%{http_code} ' -X PUT -H 'Content-Type: text/xml' --data-binary @"$root"/bench/seven_clusters.xml \
    "$url/quellorn/syscontrol/1.0/configuration"
sleep 10
echo "idle 10 s after a small document replaced it: $(rss_mb "$service")"
kill -TERM "$service"
wait "$service" || true
