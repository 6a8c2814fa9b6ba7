#!/usr/bin/env bash
# Figures of the running program qm4420, measured as a black box in private
# mount, network and pid namespaces (needs root), against the controller
# simulator with seven clusters:
#   - time from start to the first HTTP answer;
#   - CPU time over an idle minute, disabled and enabled (polling);
#   - steady pass time of the loop with seven clusters (image-controller
#     status requests counted on the simulator's line over a window), beside
#     the polling floor of the line (one exchange timed alone);
#   - resident memory after 10 000 HTTP requests.
#
#   bench/service_bench.sh <build-dir> [idle-seconds] [pass-window-seconds]
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
idle=${2:-60}
window=${3:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
program=$build/src/qm4420
simulator=$build/src/devices/tests/qm4420_controller_sim
[ "$(id -u)" = 0 ] || { echo "needs root for the namespaces" >&2; exit 1; }
[ -x "$program" ] && [ -x "$simulator" ] || { echo "build qm4420 and qm4420_controller_sim first" >&2; exit 1; }

# shellcheck source=bench/private_namespaces.sh
. "$root"/bench/private_namespaces.sh
# shellcheck source=bench/controller_simulator.sh
. "$root"/bench/controller_simulator.sh
in_private_namespaces "$0" "$build" "$idle" "$window"
cp "$root"/assets/* /usr/share/javascript/jquery/jquery.min.js /srv/qsp/us/qm4420/
url=http://127.0.0.1:85

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_kb() { # resident kB, with its anonymous and file-backed parts
    awk '/^VmRSS/ {r = $2} /^RssAnon/ {a = $2} /^RssFile/ {f = $2} END {printf "%d (anonymous %d, files %d)", r, a, f}' \
        "/proc/$1/status"
}
now_ns() { date +%s%N; }

start=$(now_ns)
"$program" >"$s"/service.log 2>&1 &
service=$!
until curl -s -o /dev/null "$url/qm4420/config"; do sleep 0.005; done
echo "start to first HTTP answer: $(((($(now_ns) - start)) / 1000000)) ms"

hz=$(getconf CLK_TCK)
cpu_over() { # seconds -> CPU percent of one core
    local before after
    before=$(ticks "$service")
    sleep "$1"
    after=$(ticks "$service")
    awk -v t=$((after - before)) -v hz="$hz" -v s="$1" 'BEGIN {printf "%.2f%%", 100 * t / hz / s}'
}
echo "CPU over ${idle} s idle, disabled: $(cpu_over "$idle")"

start_simulator "$simulator" 7
# A display of seven clusters of 1920 x 1080 pixels, dimmed automatically
# between 20 and 80 percent.
config=$(cat "$root"/bench/seven_clusters.xml)
curl -s -o /dev/null -X POST -H 'Content-Type: application/x-www-form-urlencoded' \
    --data "enabled=on&serialPort=$port&timeout=1000&retries=2&min=20&max=80" "$url/qm4420/config"
until curl -sf -o /dev/null "$url/quellorn/syscontrol/1.0/testpatternlist"; do sleep 0.05; done
code=$(curl -s -o /dev/null -w '%{http_code}' -X PUT --data-binary "$config" "$url/quellorn/syscontrol/1.0/configuration")
[ "$code" = 200 ] || { echo "configuration refused: $code" >&2; exit 1; }
until curl -s "$url/quellorn/syscontrol/1.0/status" | grep -q 'ClusterControllerType'; do sleep 0.1; done
sleep 2

frames=$(frames_over "$window")
passes=$(count_frames 115200 01 8b <<<"$frames")
exchanges=$(count_frames '[0-9]*' .. .. <<<"$frames")
echo "enabled loop: $passes passes, $exchanges exchanges in ${window} s:" \
    "$(mean_ms "$window" "$passes") ms per pass, $(mean_ms "$window" "$exchanges") ms per exchange"
echo "CPU over ${idle} s idle, enabled (polling): $(cpu_over "$idle")"

echo "resident memory before the requests: $(rss_kb "$service") kB"
requests=$s/requests.curl
for _ in $(seq 2500); do
    printf 'url = "%s/qm4420/config.txt"\noutput = "/dev/null"\n' "$url"
    printf 'url = "%s/quellorn/syscontrol/1.0/status"\noutput = "/dev/null"\n' "$url"
    printf 'url = "%s/qm4420/backup"\noutput = "/dev/null"\n' "$url"
    printf 'url = "%s/qm4420/assets/stylesheet.css"\noutput = "/dev/null"\n' "$url"
done >"$requests"
begin=$(now_ns)
curl -s -K "$requests"
echo "10000 HTTP requests in $(((($(now_ns) - begin)) / 1000000)) ms;" \
    "resident memory after them: $(rss_kb "$service") kB; descriptors: $(ls /proc/$service/fd | wc -l)"

echo quit >&3
kill -TERM "$service"
wait "$service"
echo "stopped with status $?"
