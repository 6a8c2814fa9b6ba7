#!/usr/bin/env bash
# Times of the configuration changes of the running program qm4420 and the
# saves they bring, measured as a black box in private mount, network and pid
# namespaces (needs root). The documents are the display of seven_clusters.xml
# without its cluster controllers and sensors (about 2 KB as the program
# writes it) with sensors added: by default none, 6 000 (about 1 MB written)
# and 90 000 (about 15 MB written, within the 16 MiB a stored configuration
# may take).
# For each document, the median (beside the shortest and longest) of several
# runs of:
#   - a configuration PUT: time until it is answered, and until config.xml
#     has been written again (the time the save ends, seen from outside; the
#     time of the answer when the file had been replaced by then);
#   - a dimming PUT of the document's output 0, timed the same way.
# Each run changes the stored document (the runs alternate between two
# descriptions, or two minimum levels), and waits for its save to end before
# the next one. With the largest document:
#   - a configuration GET alone (median of the runs);
#   - a configuration GET started while a configuration PUT runs, at a run's
#     share of the PUT's median time after the PUT was sent (1/runs, 2/runs
#     ... 1): its time, and whether the PUT had been answered when the GET
#     was sent.
#
#   bench/config_save_bench.sh <build-dir | program> [runs] [sensor counts...]
# The program is <build-dir>/src/qm4420, or the program given itself; the
# script runs against any build of the tree, the one it is in or another.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/private_namespaces.sh
. "$root"/bench/private_namespaces.sh
take_arguments 5 "$@"
runs=$second
counts=("${rest[@]}")
[ ${#counts[@]} -gt 0 ] || counts=(0 6000 90000)
require_root_and_program "$program"

in_private_namespaces "$0" "$program" "$runs" "${counts[@]}"
url=http://127.0.0.1:85
configuration=$url/quellorn/syscontrol/1.0/configuration
saved=/etc/qm4420.d/config.xml

now_ns() { date +%s%N; }
seconds_since() { awk -v d=$(($(now_ns) - $1)) 'BEGIN {printf "%.6f", d / 1e9}'; }
# Times, one a line -> their median, and the shortest and longest beside it.
summary() {
    sort -g | awk '{v[NR] = $1} END {
        printf "%.3f (%.3f-%.3f)", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1], v[NR]}'
}
# The saved file as a change of it would show: a new file, time or size.
saved_mark() { stat -c '%i %.9Y %s' "$saved" 2>/dev/null || echo none; }
# curl asks for "100 Continue" before a body above 1 MiB and, as the program
# sends none, waits a second for it; the PUTs go without the question, so that
# the figures are the program's own.
no_expect=(-H 'Expect:')

# The bare display, then each document in two forms that differ in their
# description, so that every PUT is a change.
python3 - "$root"/bench/seven_clusters.xml >"$s"/bare.xml <<'PY'
import re, sys
text = open(sys.argv[1]).read()
text = re.sub(r"<DisplayInterfaces>.*</DisplayInterfaces>", "<DisplayInterfaces/>", text, flags=re.S)
sys.stdout.write(re.sub(r"(<Sensors>).*?(\n  </Sensors>)", r"\1\2", text, count=1, flags=re.S))
PY
for count in "${counts[@]}"; do
    python3 "$root"/bench/document_items.py "$s"/bare.xml sensors "$count" >"$s/$count-0.xml"
    sed 's|<Description>QXV</Description>|<Description>QXV, changed</Description>|' "$s/$count-0.xml" >"$s/$count-1.xml"
    size=$(stat -c %s "$s/$count-1.xml")
    [ "$size" -le $((16 * 1024 * 1024)) ] || { echo "$count sensors: $size bytes, above the body limit" >&2; exit 1; }
done
dimming() { # run -> a dimming element whose minimum level differs from the last run's
    printf '<Dimming><MinLevel>%s</MinLevel><MaxLevel>80.0</MaxLevel></Dimming>' $((20 + $1 % 2))
}

# Sends a PUT of a file to a path and waits for the save it brings; prints
# the seconds until it was answered and until the saved file had changed.
put_and_wait() { # path file
    local before begin answer
    before=$(saved_mark)
    begin=$(now_ns)
    answer=$(curl -s -o /dev/null -w '%{http_code} %{time_total}' -X PUT -H 'Content-Type: text/xml' \
        "${no_expect[@]}" --data-binary @"$2" "$configuration$1")
    [ "${answer%% *}" = 200 ] || { echo "PUT of $2 to $configuration$1 answered ${answer%% *}" >&2; exit 1; }
    if [ "$(saved_mark)" != "$before" ]; then
        echo "${answer#* } ${answer#* }" # saved by the time it was answered
        return
    fi
    until [ "$(saved_mark)" != "$before" ]; do sleep 0.005; done
    echo "${answer#* } $(seconds_since "$begin")"
}
# Waits until the saved file has stayed as it is for half a second, so that a
# save the program still owes cannot fall into the next measurement.
settle() {
    local mark
    mark=$(saved_mark)
    while sleep 0.5 && [ "$(saved_mark)" != "$mark" ]; do mark=$(saved_mark); done
}

start_program
enable_without_controller

echo "program: $program"
echo "runs per figure: $runs; times in seconds from the request sent: median (shortest-longest)"
echo "load average at the start: $(cut -d ' ' -f 1-3 /proc/loadavg)"
printf '%7s %9s %9s %20s %20s %20s %20s\n' sensors 'PUT bytes' 'saved' \
    'config PUT' 'saved after' 'dimming PUT' 'saved after'
for count in "${counts[@]}"; do
    # The first PUT replaces the document of the size before; it is not counted.
    put_and_wait "" "$s/$count-0.xml" >/dev/null
    settle
    config_answers=() config_saves=() dimming_answers=() dimming_saves=()
    for run in $(seq "$runs"); do
        read -r answered saved_after < <(put_and_wait "" "$s/$count-$((run % 2)).xml")
        config_answers+=("$answered") config_saves+=("$saved_after")
        settle
    done
    for run in $(seq "$runs"); do
        dimming "$run" >"$s"/dimming.xml
        read -r answered saved_after < <(put_and_wait /output/0/dimming "$s"/dimming.xml)
        dimming_answers+=("$answered") dimming_saves+=("$saved_after")
        settle
    done
    printf '%7s %9s %9s %20s %20s %20s %20s\n' "$count" "$(stat -c %s "$s/$count-0.xml")" "$(stat -c %s "$saved")" \
        "$(printf '%s\n' "${config_answers[@]}" | summary)" "$(printf '%s\n' "${config_saves[@]}" | summary)" \
        "$(printf '%s\n' "${dimming_answers[@]}" | summary)" "$(printf '%s\n' "${dimming_saves[@]}" | summary)"
done

# The largest document is stored now.
largest=${counts[-1]}
put_time=$(printf '%s\n' "${config_answers[@]}" | summary | cut -d ' ' -f 1)
gets=()
for _ in $(seq "$runs"); do
    gets+=("$(curl -s -o /dev/null -w '%{time_total}' "$configuration")")
done
echo
echo "configuration GET with $largest sensors stored, alone: $(printf '%s\n' "${gets[@]}" | summary) s"
gets=()
for run in $(seq "$runs"); do
    offset=$(awk -v t="$put_time" -v r="$run" -v n="$runs" 'BEGIN {printf "%.3f", t * r / n}')
    before=$(saved_mark)
    curl -s -o /dev/null -w '%{http_code} %{time_total}' -X PUT -H 'Content-Type: text/xml' "${no_expect[@]}" \
        --data-binary @"$s/$largest-$((run % 2)).xml" "$configuration" >"$s"/put &
    writer=$!
    sleep "$offset"
    if kill -0 "$writer" 2>/dev/null; then answered=no; else answered=yes; fi
    get=$(curl -s -o "$s"/got.xml -w '%{http_code} %{time_total}' "$configuration")
    wait "$writer"
    if [ "$(cut -d ' ' -f 1 "$s"/put)" != 200 ] || [ "${get%% *}" != 200 ]; then
        echo "PUT answered $(cut -d ' ' -f 1 "$s"/put), GET ${get%% *}" >&2
        exit 1
    fi
    until [ "$(saved_mark)" != "$before" ]; do sleep 0.005; done
    settle
    gets+=("${get#* }")
    echo "configuration GET sent $offset s into a PUT of $largest sensors (PUT answered by then: $answered):" \
        "${get#* } s, $(stat -c %s "$s"/got.xml) bytes; the PUT took $(cut -d ' ' -f 2 "$s"/put) s"
done
echo "configuration GET during a PUT of $largest sensors: $(printf '%s\n' "${gets[@]}" | summary) s"

echo "load average at the end: $(cut -d ' ' -f 1-3 /proc/loadavg)"

stop_program
