#!/usr/bin/env bash
# Configuration PUTs of documents whose stored form is far larger than their
# text, beside ordinary documents of the same size, measured on the running
# program qm4420 as a black box in private mount, network and pid namespaces
# (needs root). The documents are the seven-cluster display grown to a size
# (bench/sized_document.py) by one kind of item:
#   sensors:        an ordinary document, stored about as large as its text
#   empty_outputs:  outputs with no content, stored with every default
#                   written out (about 20 times their text)
# Each row runs a program of its own, which stores the seven-cluster display
# first, and gives:
#   - the configuration PUT: its answer and time (the median of three rounds
#     for an ordinary document; one round for empty outputs);
#   - the size of config.xml afterwards;
#   - a dimming PUT sent then, and a status GET sent 0.05 s into it: answer
#     and time of each;
#   - the program's peak memory (VmHWM).
# A refused document leaves the stored one as it was, so the dimming PUT and
# the status GET then run over the seven-cluster display. A request gets at
# most the cap's seconds.
#
#   bench/stored_form_bench.sh <build-dir | program> [cap seconds] [kind:bytes...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/private_namespaces.sh
. "$root"/bench/private_namespaces.sh
program=$(program_of "${1:?build directory or program}")
cap=${2:-120}
shift $(($# < 2 ? $# : 2))
rows=("$@")
[ ${#rows[@]} -gt 0 ] || rows=(sensors:1048576 empty_outputs:1048576 sensors:4000000 sensors:15000000
    sensors:16776192 empty_outputs:16776192)
require_root_and_program "$program"

in_private_namespaces "$0" "$program" "$cap" "${rows[@]}"
url=http://127.0.0.1:85
configuration=$url/quellorn/syscontrol/1.0/configuration
# curl asks for "100 Continue" before a body above 1 MiB and, as the program
# sends none, waits a second for it; the PUTs go without the question.
no_expect=(-H 'Expect:')
median() { sort -n | sed -n 2p; } # of three

# Answer and time of a PUT of the file $1 to $2.
put_file() {
    curl -s -o /dev/null -m "$cap" -w '%{http_code} %{time_total}' -X PUT -H 'Content-Type: text/xml' \
        "${no_expect[@]}" --data-binary @"$1" "$2" || true
}

printf '%-14s %9s %7s %8s %11s %9s %8s %9s %8s %9s\n' kind bytes answer 'PUT s' 'stored' dimming 'PUT s' status \
    'GET s' 'peak MB'
for row in "${rows[@]}"; do
    kind=${row%%:*} bytes=${row#*:}
    document=$s/$kind-$bytes.xml
    python3 "$root"/bench/sized_document.py "$root"/bench/seven_clusters.xml "$kind" "$bytes" >"$document"
    start_program
    enable_without_controller
    put=$(put_file "$root"/bench/seven_clusters.xml "$configuration")
    [ "${put%% *}" = 200 ] || { echo "PUT of the seven-cluster display answered ${put%% *}" >&2; exit 1; }
    rounds=3
    [ "$kind" = sensors ] || rounds=1
    puts=()
    for _ in $(seq "$rounds"); do
        put=$(put_file "$document" "$configuration")
        puts+=("${put#* }")
    done
    put_time=$(printf '%s\n' "${puts[@]}" | sort -n | sed -n "$(((rounds + 1) / 2))p")
    stored=$(stat -c %s /etc/qm4420.d/config.xml 2>/dev/null || echo 0)
    printf '<Dimming><MinLevel>20.0</MinLevel><MaxLevel>80.0</MaxLevel></Dimming>' >"$s"/dimming.xml
    put_file "$s"/dimming.xml "$configuration/output/0/dimming" >"$s"/dimming-put &
    dimming_put=$!
    sleep 0.05
    status_get=$(curl -s -o /dev/null -m "$cap" -w '%{http_code} %{time_total}' \
        "$url/quellorn/syscontrol/1.0/status" || true)
    wait "$dimming_put"
    dimming=$(cat "$s"/dimming-put)
    peak=$(awk '/VmHWM/ { printf "%d", $2 / 1024 }' /proc/"$service"/status)
    printf '%-14s %9s %7s %8s %11s %9s %8s %9s %8s %9s\n' "$kind" "$(stat -c %s "$document")" "${put%% *}" \
        "$put_time" "$stored" "${dimming%% *}" "${dimming#* }" "${status_get%% *}" "${status_get#* }" "$peak"
    stop_program
    rm -f /etc/qm4420.d/config.xml "$document"
done
