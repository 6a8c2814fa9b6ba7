#!/usr/bin/env bash
# Times of the running program qm4420 with large configuration documents,
# measured as a black box in private mount, network and pid namespaces (needs
# root). The documents are the seven-cluster display with 10 000, 40 000 and
# 150 000 sensors added to the root's sensor list (the last one just inside
# the 16 MiB body limit). The cost should follow the document's size: 150 000
# sensors at most 20 times what 10 000 cost.
#   - a configuration PUT and a configuration GET of each document (the
#     median of three rounds);
#   - a dimming PUT sent while two configuration GETs of the largest run;
#   - a start with the largest document as the saved configuration: time to
#     the first answer of the settings route, and until a configuration GET
#     has been answered whole;
#   - SIGTERM sent during such a start (once the web server answers): time
#     until the program has ended.
#
#   bench/large_document_bench.sh <build-dir> [sensor counts...]
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
shift
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(10000 40000 150000)
root=$(cd "$(dirname "$0")/.." && pwd)
program=$build/src/qm4420
[ "$(id -u)" = 0 ] || { echo "needs root for the namespaces" >&2; exit 1; }
[ -x "$program" ] || { echo "build qm4420 first" >&2; exit 1; }

# shellcheck source=bench/private_namespaces.sh
. "$root"/bench/private_namespaces.sh
in_private_namespaces "$0" "$build" "${counts[@]}"
url=http://127.0.0.1:85
configuration=$url/quellorn/syscontrol/1.0/configuration

now_ns() { date +%s%N; }
ms_since() { echo $((($(now_ns) - $1) / 1000000)); }

for count in "${counts[@]}"; do
    python3 - "$root"/bench/seven_clusters.xml "$count" >"$s/sensors-$count.xml" <<'PY'
import sys
text = open(sys.argv[1]).read()
sensor = '<Sensor number="{}" xsi:type="CANTempSensorType"><Address>100</Address><Face>0</Face></Sensor>\n'
at = text.index("  </Sensors>")
sys.stdout.write(text[:at] + "".join(sensor.format(1000 + n) for n in range(int(sys.argv[2]))) + text[at:])
PY
    size=$(stat -c %s "$s/sensors-$count.xml")
    [ "$size" -le $((16 * 1024 * 1024)) ] || { echo "$count sensors: $size bytes, above the body limit" >&2; exit 1; }
done

start_program() {
    "$program" >>"$s"/service.log 2>&1 &
    service=$!
}
stop_program() {
    kill -TERM "$service"
    wait "$service" || true
}

start_program
enable_without_controller

base=$(grep -c '<Sensor ' "$root"/bench/seven_clusters.xml)
median() { sort -n | sed -n 2p; } # of three
# curl asks for "100 Continue" before a body above 1 MiB and, as the program
# sends none, waits a second for it; the PUTs go without the question, so that
# the figures are the program's own.
no_expect=(-H 'Expect:')
printf '%-8s %10s %12s %12s %10s\n' sensors bytes 'PUT s' 'GET s' 'GET bytes'
for count in "${counts[@]}"; do
    document=$s/sensors-$count.xml
    puts=() gets=()
    # Three rounds; the median of each. The first PUT replaces the smaller
    # document, the others store the same one again.
    for _ in 1 2 3; do
        put=$(curl -s -o /dev/null -w '%{http_code} %{time_total}' -X PUT -H 'Content-Type: text/xml' "${no_expect[@]}" \
            --data-binary @"$document" "$configuration")
        [ "${put%% *}" = 200 ] || { echo "PUT of $count sensors answered ${put%% *}" >&2; exit 1; }
        puts+=("${put#* }")
        get=$(curl -s -o "$s"/got.xml -w '%{http_code} %{time_total}' "$configuration")
        [ "${get%% *}" = 200 ] || { echo "GET with $count sensors answered ${get%% *}" >&2; exit 1; }
        gets+=("${get#* }")
        got=$(grep -c '<Sensor ' "$s"/got.xml || true)
        [ "$got" = $((count + base)) ] || { echo "GET with $count sensors gave $got sensors" >&2; exit 1; }
    done
    printf '%-8s %10s %12s %12s %10s\n' "$count" "$(stat -c %s "$document")" \
        "$(printf '%s\n' "${puts[@]}" | median)" "$(printf '%s\n' "${gets[@]}" | median)" \
        "$(stat -c %s "$s"/got.xml)"
done

# The largest document is stored now: a dimming change behind two readers.
readers=()
for _ in 1 2; do
    curl -s -o /dev/null "$configuration" &
    readers+=($!)
done
sleep 0.05
dimming=$(curl -s -o /dev/null -w '%{http_code} %{time_total}' -X PUT -H 'Content-Type: text/xml' "${no_expect[@]}" \
    --data-binary '<Dimming><MinLevel>20.0</MinLevel><MaxLevel>80.0</MaxLevel></Dimming>' \
    "$configuration/output/0/dimming")
wait "${readers[@]}"
echo "dimming PUT behind two GETs of ${counts[-1]} sensors: ${dimming#* } s (answer ${dimming%% *})"

# The stop saves the document as the program's own file.
begin=$(now_ns)
stop_program
echo "stop with ${counts[-1]} sensors stored: $(ms_since "$begin") ms"
echo "saved configuration: $(stat -c %s /etc/qm4420.d/config.xml) bytes"

begin=$(now_ns)
start_program
until [ "$(curl -s -o /dev/null -w '%{http_code}' "$url/qm4420/config")" = 200 ]; do sleep 0.01; done
echo "start with ${counts[-1]} sensors saved: settings route after $(ms_since "$begin") ms"
until [ "$(curl -s -o /dev/null -w '%{http_code}' "$configuration")" = 200 ]; do sleep 0.01; done
echo "start with ${counts[-1]} sensors saved: configuration GET answered after $(ms_since "$begin") ms"
stop_program

start_program
until [ "$(curl -s -o /dev/null -w '%{http_code}' "$url/qm4420/config")" != 000 ]; do sleep 0.001; done
settled=$(curl -s -o /dev/null -w '%{http_code}' "$url/qm4420/config")
begin=$(now_ns)
stop_program
echo "SIGTERM during a start with ${counts[-1]} sensors saved (settings route answered $settled):" \
    "ended after $(ms_since "$begin") ms"
