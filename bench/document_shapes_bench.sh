#!/usr/bin/env bash
# XML documents of shapes whose cost may grow faster than their size, sent to
# the running program qm4420, measured as a black box in private mount,
# network and pid namespaces (needs root). The shapes are those of
# bench/document_shapes.py (many attributes on one element, 5 000 on each of
# many, attribute defaults from a document type declaration, namespace
# declarations in scope, many distinct element names, empty list items stored
# with every default), each beside an ordinary document of the same size
# (many sensors, or brightness limiters in a dimming body). Rows:
#   configuration  a configuration PUT, about 100 KB, 1 MiB and 16 MiB (its
#                  body limit)
#   dimming        a dimming PUT, whose body is read while the change lock is
#                  held, about 100 KB and 1 MiB (its body limit)
#   restore        a backup restore PUT of the program's settings with the
#                  configuration document, about 1 MiB
# Each row starts a program of its own, enabled and given the seven-cluster
# display, so that one still busy cannot hold up the next; it records the
# answer and its time, a small dimming PUT and a status GET sent 0.3 s into
# the request, both again once it has been answered (the document stored then
# is the one that costs them), and the program's peak resident memory. With
# no controller the status GET is answered 404, after the same lock a change
# holds. A request gets at most the cap's seconds ("none in <cap>"; "closed":
# the connection closed unanswered); the program gets at most
# QM_BENCH_MEMORY_GB (default 4) of address space.
#
#   bench/document_shapes_bench.sh <build-dir | program> [cap seconds] [routes...]
# The routes default to "configuration dimming restore"; QM_BENCH_SHAPES
# names the shapes (default: all of those above, ordinary first; the shapes
# libxml2 read on past or took in part, declared_utf16, long_value and
# split_text, are named there), QM_BENCH_SIZES the bytes of every route's
# documents in place of its own sizes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/private_namespaces.sh
. "$root"/bench/private_namespaces.sh
take_arguments 60 "$@"
cap=$second
routes=("${rest[@]}")
[ ${#routes[@]} -gt 0 ] || routes=(configuration dimming restore)
read -r -a shapes <<<"${QM_BENCH_SHAPES:-ordinary attributes_one attributes_each attribute_defaults namespaces element_names default_items}"
require_root_and_program "$program"

in_private_namespaces "$0" "$program" "$cap" "${routes[@]}"
url=http://127.0.0.1:85
sysctrl=$url/quellorn/syscontrol/1.0
small_dimming='<Dimming><MinLevel>25.0</MinLevel><MaxLevel>80.0</MaxLevel></Dimming>'
kib=1024
mib=$((1024 * 1024))
# The sizes of each route, a little under each body limit at the top.
declare -A sizes=(
    [configuration]="$((100 * kib)) $((mib - 4 * kib)) $((16 * mib - 4 * kib))"
    [dimming]="$((100 * kib)) $((mib - 4 * kib))"
    [restore]="$((mib - 4 * kib))"
)
[ -z "${QM_BENCH_SIZES:-}" ] || for route in "${!sizes[@]}"; do sizes[$route]=$QM_BENCH_SIZES; done
ulimit -v $((${QM_BENCH_MEMORY_GB:-4} * mib))

# curl with the cap, its "code seconds" written to the output file ("cap"
# for the code when the cap cut it); the PUTs go without "Expect:
# 100-continue", which the program does not answer and curl would wait a
# second for.
request() { # output-file curl-arguments...
    local out=$1 status=0
    shift
    curl -s -o /dev/null -w '%{http_code} %{time_total}' --max-time "$cap" -H 'Expect:' "$@" >"$out" || status=$?
    if [ "$status" = 28 ]; then
        echo "cap $cap" >"$out"
    elif [ ! -s "$out" ]; then
        echo "000 0" >"$out"
    fi
}

# A request's "code seconds" -> the seconds and the code; a request cut at
# the cap, or closed unanswered.
describe() {
    local code=${1%% *} seconds=${1#* }
    case $code in
    cap) echo "none in $cap" ;;
    000) echo "closed $seconds" ;;
    *) echo "$seconds ($code)" ;;
    esac
}
small_dimming_put() { request "$1" -X PUT -H 'Content-Type: text/xml' --data-binary "$small_dimming" "$sysctrl/configuration/output/0/dimming"; }
status_get() { request "$1" "$sysctrl/status"; }

# The program's settings as a backup record in text form, with the document
# $1 in place of the one stored.
backup_with() {
    curl -s -H 'Accept: text/plain' "$url/qm4420/backup" >"$s"/backup.txt
    python3 - "$s"/backup.txt "$1" <<'PY'
import sys
settings = [line for line in open(sys.argv[1]) if not line.startswith("xml:")]
xml = open(sys.argv[2]).read()
escaped = xml.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
sys.stdout.write("".join(settings) + 'xml: "' + escaped + '"\n')
PY
}

# Starts the program and waits for the system-control route, which comes at
# once when the settings saved say enabled (the first start enables it). A
# program is ended with SIGKILL: its stop would save what it holds, which
# the next row removes.
start_enabled() {
    start_program
    for _ in $(seq 200); do
        [ "$(curl -s -o /dev/null -w '%{http_code}' "$sysctrl/testpatternlist")" = 200 ] && return
        sleep 0.01
    done
    enable_without_controller
}
kill_program() {
    kill -KILL "$service" 2>/dev/null || true
    wait "$service" 2>/dev/null || true
}

echo "program: $program"
echo "times in seconds from the request sent (answer code); each request gets at most $cap s"
echo "load average at the start: $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo
echo '| route | shape | bytes | answer | dimming PUT at 0.3 s | status GET at 0.3 s | dimming PUT after | status GET after | peak memory |'
echo '|---|---|--:|--:|--:|--:|--:|--:|--:|'
for route in "${routes[@]}"; do
    [ -n "${sizes[$route]:-}" ] || { echo "no route $route" >&2; exit 1; }
    for size in ${sizes[$route]}; do
        for shape in "${shapes[@]}"; do
            kind=configuration
            [ "$route" = dimming ] && kind=dimming
            python3 "$root"/bench/document_shapes.py "$root"/bench/seven_clusters.xml "$shape" "$size" "$kind" >"$s"/document.xml

            rm -rf /etc/qm4420.d
            mkdir -p /etc/qm4420.d
            start_enabled
            code=$(curl -s -o /dev/null -w '%{http_code}' -X PUT -H 'Content-Type: text/xml' \
                --data-binary @"$root"/bench/seven_clusters.xml "$sysctrl/configuration")
            [ "$code" = 200 ] || { echo "the seven-cluster display answered $code" >&2; exit 1; }
            case $route in
            configuration) target=("$sysctrl/configuration") type=text/xml body=$s/document.xml ;;
            dimming) target=("$sysctrl/configuration/output/0/dimming") type=text/xml body=$s/document.xml ;;
            restore)
                backup_with "$s"/document.xml >"$s"/backup-record.txt
                target=("$url/qm4420/backup") type=text/plain body=$s/backup-record.txt
                ;;
            esac

            request "$s"/answer -X PUT -H "Content-Type: $type" --data-binary @"$body" "${target[@]}" &
            sending=$!
            sleep 0.3
            small_dimming_put "$s"/dimming-during &
            dimming=$!
            status_get "$s"/status-during
            wait "$sending" "$dimming"
            answer=$(cat "$s"/answer)
            if [ "${answer%% *}" != cap ] && [ "${answer%% *}" != 000 ]; then
                small_dimming_put "$s"/dimming-after
                status_get "$s"/status-after
                after=("$(describe "$(cat "$s"/dimming-after)")" "$(describe "$(cat "$s"/status-after)")")
            else
                after=(- -)
            fi
            if kill -0 "$service" 2>/dev/null; then
                memory=$(awk '/^VmHWM/ {printf "%.0f MB", $2 / 1024}' "/proc/$service/status")
            else
                memory="program ended"
            fi
            printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$route" "$shape" "$(stat -c %s "$body")" \
                "$(describe "$answer")" "$(describe "$(cat "$s"/dimming-during)")" \
                "$(describe "$(cat "$s"/status-during)")" "${after[@]}" "$memory"
            kill_program
        done
    done
done
echo
echo "load average at the end: $(cut -d ' ' -f 1-3 /proc/loadavg)"
