#!/usr/bin/env bash
# Times of the running program qm4420 with large configuration documents,
# measured as a black box in private mount, network and pid namespaces (needs
# root). The documents are the seven-cluster display with one long list of
# 10 000, 50 000 and 90 000 items added (the last stored just inside the
# 16 MiB limit on a configuration's stored form), one kind of list at a time:
#   sensors:        sensors added to the root's sensor list
#   fan_speeds:     the fan speeds of one CANIOandFanRpmDeviceType sensor
#   board_inputs:   the inputs of a KeldarControlBoardType display interface,
#                   in an output behind the image controller's
#   board_outputs:  the outputs of such a board
# The cost should follow the document's size: 90 000 items at most 12 times
# what 10 000 cost. For each kind:
#   - a configuration PUT and a configuration GET of each document (the
#     median of three rounds);
#   - a dimming PUT and a status GET sent while two configuration GETs of the
#     largest run;
#   - a start with the largest document as the saved configuration: time to
#     the first answer of the settings route, and until a configuration GET
#     has been answered whole;
#   - SIGTERM sent during such a start (once the web server answers): time
#     until the program has ended.
#
#   bench/large_document_bench.sh <build-dir> [item counts...]
# QM_BENCH_KINDS (default: all four, in the order above) names the kinds.
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
shift
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(10000 50000 90000)
read -r -a kinds <<<"${QM_BENCH_KINDS:-sensors fan_speeds board_inputs board_outputs}"
root=$(cd "$(dirname "$0")/.." && pwd)
program=$build/src/qm4420

# shellcheck source=bench/private_namespaces.sh
. "$root"/bench/private_namespaces.sh
require_root_and_program "$program"
in_private_namespaces "$0" "$build" "${counts[@]}"
url=http://127.0.0.1:85
configuration=$url/quellorn/syscontrol/1.0/configuration

now_ns() { date +%s%N; }
ms_since() { echo $((($(now_ns) - $1) / 1000000)); }

# The text that starts each item of a kind in a written document.
declare -A item_start=(
    [sensors]='<Sensor '
    [fan_speeds]='<FanRpm '
    [board_inputs]='<Input xsi:type='
    [board_outputs]='<Output xsi:type='
)

for kind in "${kinds[@]}"; do
    [ -n "${item_start[$kind]:-}" ] || { echo "no kind $kind" >&2; exit 1; }
    for count in "${counts[@]}"; do
        python3 "$root"/bench/document_items.py "$root"/bench/seven_clusters.xml "$kind" "$count" >"$s/$kind-$count.xml"
        size=$(stat -c %s "$s/$kind-$count.xml")
        [ "$size" -le $((16 * 1024 * 1024)) ] || { echo "$count $kind: $size bytes, above the body limit" >&2; exit 1; }
    done
done

median() { sort -n | sed -n 2p; } # of three
# curl asks for "100 Continue" before a body above 1 MiB and, as the program
# sends none, waits a second for it; the PUTs go without the question, so that
# the figures are the program's own.
no_expect=(-H 'Expect:')

for kind in "${kinds[@]}"; do
    start_program
    enable_without_controller
    base=$(grep -c "${item_start[$kind]}" "$root"/bench/seven_clusters.xml || true)
    largest=${counts[-1]}
    echo
    printf '%-14s %8s %10s %12s %12s %10s\n' kind items bytes 'PUT s' 'GET s' 'GET bytes'
    for count in "${counts[@]}"; do
        document=$s/$kind-$count.xml
        puts=() gets=()
        # Three rounds; the median of each. The first PUT replaces the
        # document stored before, the others store the same one again.
        for _ in 1 2 3; do
            put=$(curl -s -o /dev/null -w '%{http_code} %{time_total}' -X PUT -H 'Content-Type: text/xml' \
                "${no_expect[@]}" --data-binary @"$document" "$configuration")
            [ "${put%% *}" = 200 ] || { echo "PUT of $count $kind answered ${put%% *}" >&2; exit 1; }
            puts+=("${put#* }")
            get=$(curl -s -o "$s"/got.xml -w '%{http_code} %{time_total}' "$configuration")
            [ "${get%% *}" = 200 ] || { echo "GET with $count $kind answered ${get%% *}" >&2; exit 1; }
            gets+=("${get#* }")
            got=$(grep -c "${item_start[$kind]}" "$s"/got.xml || true)
            [ "$got" = $((count + base)) ] || { echo "GET with $count $kind gave $got items" >&2; exit 1; }
        done
        printf '%-14s %8s %10s %12s %12s %10s\n' "$kind" "$count" "$(stat -c %s "$document")" \
            "$(printf '%s\n' "${puts[@]}" | median)" "$(printf '%s\n' "${gets[@]}" | median)" \
            "$(stat -c %s "$s"/got.xml)"
    done

    # The largest document is stored now: a dimming change and a status
    # reader behind two configuration readers.
    readers=()
    for _ in 1 2; do
        curl -s -o /dev/null "$configuration" &
        readers+=($!)
    done
    sleep 0.05
    curl -s -o /dev/null -w '%{http_code} %{time_total}' "$url/quellorn/syscontrol/1.0/status" >"$s"/status-get &
    readers+=($!)
    dimming=$(curl -s -o /dev/null -w '%{http_code} %{time_total}' -X PUT -H 'Content-Type: text/xml' \
        "${no_expect[@]}" --data-binary '<Dimming><MinLevel>20.0</MinLevel><MaxLevel>80.0</MaxLevel></Dimming>' \
        "$configuration/output/0/dimming")
    wait "${readers[@]}"
    status_get=$(cat "$s"/status-get)
    echo "$kind: dimming PUT behind two GETs of $largest items: ${dimming#* } s (answer ${dimming%% *})"
    echo "$kind: status GET behind two GETs of $largest items: ${status_get#* } s (answer ${status_get%% *})"

    # The stop saves the document as the program's own file.
    begin=$(now_ns)
    stop_program
    echo "$kind: stop with $largest items stored: $(ms_since "$begin") ms"
    echo "$kind: saved configuration: $(stat -c %s /etc/qm4420.d/config.xml) bytes"

    begin=$(now_ns)
    start_program
    until [ "$(curl -s -o /dev/null -w '%{http_code}' "$url/qm4420/config")" = 200 ]; do sleep 0.01; done
    echo "$kind: start with $largest items saved: settings route after $(ms_since "$begin") ms"
    until [ "$(curl -s -o /dev/null -w '%{http_code}' "$configuration")" = 200 ]; do sleep 0.01; done
    echo "$kind: start with $largest items saved: configuration GET answered after $(ms_since "$begin") ms"
    stop_program

    start_program
    until [ "$(curl -s -o /dev/null -w '%{http_code}' "$url/qm4420/config")" != 000 ]; do sleep 0.001; done
    settled=$(curl -s -o /dev/null -w '%{http_code}' "$url/qm4420/config")
    begin=$(now_ns)
    stop_program
    echo "$kind: SIGTERM during a start with $largest items saved (settings route answered $settled):" \
        "ended after $(ms_since "$begin") ms"
done
