#!/usr/bin/env bash
# A failed configuration change over settings that hold many fields this
# version does not know, measured on the running program qm4420 as a black
# box in private mount, network and pid namespaces (needs root). For each
# count of such fields, all of one number (15, a repeated field of a newer
# version) or each of its own number (15 upwards):
#   - the settings, as the program serves them in wire format, are PUT back
#     with the fields added (the settings route keeps them);
#   - config.xml is made immutable (chattr +i), so that a configuration PUT
#     with new limits saves the settings and then cannot put its file in
#     place, and is answered 500 once it has put the settings back;
#   - that PUT's time, and the time of a settings GET sent 0.3 s after it
#     (it waits for the settings store while the put-back holds it).
# Each row runs a program of its own, so that one that is still busy cannot
# hold up the next; a request gets at most the cap's seconds.
#
#   bench/failed_change_bench.sh <build-dir | program> [cap seconds] [field counts...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/private_namespaces.sh
. "$root"/bench/private_namespaces.sh
take_arguments 60 "$@"
cap=$second
counts=("${rest[@]}")
[ ${#counts[@]} -gt 0 ] || counts=(15000 150000)
require_root_and_program "$program"

in_private_namespaces "$0" "$program" "$cap" "${counts[@]}"
url=http://127.0.0.1:85
configuration=$url/quellorn/syscontrol/1.0/configuration
saved=/etc/qm4420.d/config.xml

# The display with other limits, which the failed change brings.
sed 's|<MinLevel>20.0</MinLevel>|<MinLevel>30.0</MinLevel>|' "$root"/bench/seven_clusters.xml >"$s"/changed.xml

# Settings in wire format -> the same with the fields added, each a varint.
with_fields() { # settings-file count one|distinct
    python3 - "$root"/bench "$@" <<'PY'
import sys
sys.path.insert(0, sys.argv.pop(1))
from wire_format import varint
settings, count, shape = open(sys.argv[1], "rb").read(), int(sys.argv[2]), sys.argv[3]
fields = b"".join(varint((15 if shape == "one" else 15 + i) << 3) + varint(i % 128) for i in range(count))
sys.stdout.buffer.write(settings + fields)
PY
}

# curl's "code seconds" -> the seconds and the code, or that none came.
describe() {
    case $1 in
    000*) echo "none within $cap" ;;
    *) echo "${1#* } (${1%% *})" ;;
    esac
}

echo "program: $program"
echo "times in seconds from the request sent; each request gets at most $cap s"
echo "load average at the start: $(cut -d ' ' -f 1-3 /proc/loadavg)"
printf '%8s %9s %14s %22s %22s\n' fields numbers 'settings bytes' 'failed change' 'settings GET at 0.3 s'
for count in "${counts[@]}"; do
    for shape in one distinct; do
        rm -rf /etc/qm4420.conf /etc/qm4420.d
        mkdir -p /etc/qm4420.d
        start_program
        enable_without_controller
        code=$(curl -s -o /dev/null -w '%{http_code}' -X PUT -H 'Content-Type: text/xml' \
            --data-binary @"$root"/bench/seven_clusters.xml "$configuration")
        [ "$code" = 200 ] || { echo "first configuration PUT answered $code" >&2; exit 1; }
        curl -s -H 'Accept: application/x-protobuf' -o "$s"/settings.bin "$url/qm4420/config"
        with_fields "$s"/settings.bin "$count" "$shape" >"$s"/large.bin
        code=$(curl -s -o /dev/null -w '%{http_code}' -X PUT -H 'Content-Type: application/x-protobuf' \
            -H 'Expect:' --data-binary @"$s"/large.bin "$url/qm4420/config")
        [ "$code" = 200 ] || { echo "settings PUT of $count fields answered $code" >&2; exit 1; }

        chattr +i "$saved"
        { curl -s -o /dev/null -w '%{http_code} %{time_total}' --max-time "$cap" -X PUT -H 'Content-Type: text/xml' \
            --data-binary @"$s"/changed.xml "$configuration" || true; } >"$s"/change &
        changing=$!
        sleep 0.3
        get=$(curl -s -o /dev/null -w '%{http_code} %{time_total}' --max-time "$cap" \
            -H 'Accept: application/x-protobuf' "$url/qm4420/config" || true)
        wait "$changing" || true
        chattr -i "$saved"
        change=$(cat "$s"/change)
        printf '%8s %9s %14s %22s %22s\n' "$count" "$shape" "$(stat -c %s "$s"/large.bin)" \
            "$(describe "$change")" "$(describe "$get")"
        stop_or_kill
    done
done
echo "load average at the end: $(cut -d ' ' -f 1-3 /proc/loadavg)"
