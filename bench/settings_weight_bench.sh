#!/usr/bin/env bash
# Settings and backup bodies whose cost could grow faster than their size,
# sent to the running program qm4420 as a black box in private mount,
# network and pid namespaces (needs root). Each row PUTs one body, built by
# bench/settings_bodies.py, and takes its answer and time, and the time of a
# settings GET sent 0.3 s after it (the program has three HTTP workers):
#   - JSON settings (1 MiB, the settings route's limit) and JSON backup
#     records (1 MiB and 16 MiB) holding one long token: a number with a
#     long fraction, an unquoted key, an integer of many digits;
#   - text-format settings and backup records (1 MiB) holding an integer
#     token of many digits;
#   - wire-format settings (1 MiB) and backup records (1 MiB and 16 MiB)
#     with unknown fields nested as groups one level short of the deepest
#     the wire format takes, or as length-delimited fields as deep as the text printer shows
#     them as messages. After such a PUT the row also takes the answer, size
#     and time of the settings in text (/qm4420/config.txt), of the backup
#     record in text (with a settings GET sent 0.3 s after it) and of a small
#     dimming change.
# Last, the row takes the program's peak resident memory.
# Each row runs a program of its own, so that one that is still busy cannot
# hold up the next; a request gets at most the cap's seconds.
#
#   bench/settings_weight_bench.sh <build-dir | program> [cap seconds] [rows...]
#
# A row is shape:route:size, e.g. groups:backup:16M (shapes: number, key,
# integer, token, groups, nested; routes: config, backup; sizes: 1M, 16M);
# without rows it runs them all.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/private_namespaces.sh
. "$root"/bench/private_namespaces.sh
take_arguments 60 "$@"
cap=$second
rows=("${rest[@]}")
if [ ${#rows[@]} -eq 0 ]; then
    for shape in number key integer; do
        rows+=("$shape:config:1M" "$shape:backup:1M" "$shape:backup:16M")
    done
    rows+=(token:config:1M token:backup:1M)
    for shape in groups nested; do
        rows+=("$shape:config:1M" "$shape:backup:1M" "$shape:backup:16M")
    done
fi
require_root_and_program "$program"

in_private_namespaces "$0" "$program" "$cap" "${rows[@]}"
url=http://127.0.0.1:85
document=$root/bench/seven_clusters.xml

# curl, capped, writing "code bytes seconds"; the body is dropped.
timed() {
    curl -s -o /dev/null -w '%{http_code} %{size_download} %{time_total}' --max-time "$cap" "$@" || true
}

# Runs timed with the arguments, and a settings GET 0.3 s after it; writes
# the request's "code bytes seconds" to $s/request and the GET's to $s/probe.
timed_with_probe() {
    timed "$@" >"$s"/request &
    local request=$!
    sleep 0.3
    timed -H 'Accept: application/x-protobuf' "$url/qm4420/config" >"$s"/probe
    wait "$request" || true
}

# "code bytes seconds" -> the answer and its time (and its size with
# "sized"), or that none came.
describe() { # outcome [sized]
    local code bytes seconds
    read -r code bytes seconds <<<"$1"
    if [ "$code" != 000 ]; then
        if [ "${2:-}" = sized ]; then
            printf '%s, %s B in %.3g s' "$code" "$bytes" "$seconds"
        else
            printf '%s in %.3g s' "$code" "$seconds"
        fi
    elif awk -v t="$seconds" -v c="$cap" 'BEGIN { exit !(t >= c - 0.5) }'; then
        printf 'no answer within %s s' "$cap"
    else
        printf 'closed unanswered after %.3g s' "$seconds"
    fi
}

content_type() {
    case $1 in
    number | key | integer) echo application/json ;;
    token) echo text/plain ;;
    *) echo application/x-protobuf ;;
    esac
}

echo "program: $program"
echo "times from the request sent; each request gets at most $cap s"
echo "load average at the start: $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo
echo '| body | route | bytes | PUT | settings GET 0.3 s in | peak memory |'
echo '|---|---|---:|---|---|---:|'
after=()
for row in "${rows[@]}"; do
    IFS=: read -r shape route size <<<"$row"
    bytes=$((${size%M} * 1024 * 1024))
    rm -rf /etc/qm4420.conf /etc/qm4420.d
    mkdir -p /etc/qm4420.d
    start_program
    enable_without_controller
    code=$(curl -s -o /dev/null -w '%{http_code}' -X PUT -H 'Content-Type: text/xml' \
        --data-binary @"$document" "$url/quellorn/syscontrol/1.0/configuration")
    [ "$code" = 200 ] || { echo "configuration PUT answered $code" >&2; exit 1; }
    # The wire-format bodies carry the settings the program holds, enabled.
    curl -s -H 'Accept: application/x-protobuf' -o "$s"/settings.bin "$url/qm4420/config"
    python3 "$root"/bench/settings_bodies.py "$shape" "$route" "$bytes" "$document" "$s"/settings.bin >"$s"/body

    timed_with_probe -X PUT -H "Content-Type: $(content_type "$shape")" -H 'Expect:' \
        --data-binary @"$s"/body "$url/qm4420/$route"
    put="| $shape | $route | $(stat -c %s "$s"/body) | $(describe "$(cat "$s"/request)") | $(describe "$(cat "$s"/probe)")"

    case $shape in
    groups | nested)
        text=$(timed "$url/qm4420/config.txt")
        timed_with_probe -H 'Accept: text/plain' "$url/qm4420/backup"
        dimming=$(timed -X PUT -H 'Content-Type: text/xml' --data '<Dimming><ManualLevel>33</ManualLevel></Dimming>' \
            "$url/quellorn/syscontrol/1.0/configuration/output/0/dimming")
        after+=("$(printf '| %s | %s | %s | %s | %s | %s | %s |' "$shape" "$route" "$(stat -c %s "$s"/body)" \
            "$(describe "$text" sized)" "$(describe "$(cat "$s"/request)" sized)" \
            "$(describe "$(cat "$s"/probe)")" "$(describe "$dimming")")")
        ;;
    esac
    if kill -0 "$service" 2>/dev/null; then
        echo "$put | $(awk '/^VmHWM/ {printf "%.0f MB", $2 / 1024}' "/proc/$service/status") |"
    else
        echo "$put | ended: $(tail -n 1 "$s"/service.log) |"
    fi
    stop_or_kill
done
if [ ${#after[@]} -gt 0 ]; then
    echo
    echo 'After the wire-format PUT:'
    echo
    echo '| body | route | bytes | settings text GET | backup text GET | settings GET 0.3 s in | dimming change |'
    echo '|---|---|---:|---|---|---|---|'
    printf '%s\n' "${after[@]}"
fi
echo
echo "load average at the end: $(cut -d ' ' -f 1-3 /proc/loadavg)"
