#!/usr/bin/env bash
# The largest backup record in each form, restored by the running program
# qm4420 as a black box in private mount, network and pid namespaces (needs
# root), beside an ordinary record of the same stored size, and records
# whose document is longer than the configuration PUT takes. The largest
# state: a document stored as 16 MiB whose description is DEL, which text
# escapes in 4 bytes and JSON in 6, served with limits of 100.0, and
# settings as large as they may be stored whose port is control bytes. The
# ordinary state: a document of sensors stored as 16 MiB with small
# settings. For each state and form, a program builds the state and writes
# the record (GET /qm4420/backup.bin, .txt, .json). The longer documents
# are the record of the seven-cluster display with its document grown:
# "sensors", small sensors that bring the record to its form's body limit;
# "comments<count>x<size>", that many comments of the size each ("9MB" or
# "8MiB", markup included) before the root element. A fresh program then
# restores the record, sent as many times at once as the row says (1 by
# default), with a dimming PUT sent 0.3 s after them; the row takes each
# answer and its time, the record's size, the time until every restore is
# answered, the dimming PUT's answer and time, and the program's peak
# resident memory (VmHWM) after them.
#
#   bench/restore_bounds_bench.sh <build-dir | program> [cap seconds] [rows...]
#
# A row is state:form[:count], e.g. largest:json or sensors:json:3 (states:
# largest, ordinary, sensors, comments<count>x<size>; forms: bin, txt,
# json); without rows it runs those of the default list below.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/private_namespaces.sh
. "$root"/bench/private_namespaces.sh
take_arguments 120 "$@"
cap=$second
rows=("${rest[@]}")
if [ ${#rows[@]} -eq 0 ]; then
    rows=(largest:bin largest:txt largest:json ordinary:bin ordinary:txt ordinary:json sensors:bin sensors:txt
        sensors:json sensors:json:3 comments11x9MB:json comments5x8MiB:txt comments5x8MiB:json)
fi
require_root_and_program "$program"
in_private_namespaces "$0" "$program" "$cap" "${rows[@]}"
url=http://127.0.0.1:85
mib=$((1024 * 1024))

sysctrl=$url/quellorn/syscontrol/1.0
# Each form's body limit on the backup route: 17 MiB + 1 KiB + 85 B in wire
# format, text 4 times that + 1 KiB, JSON 6 times that + 1 KiB.
wire_limit=$((17 * mib + 1024 + 85))
declare -A body_limits=([bin]=$wire_limit [txt]=$((4 * wire_limit + 1024)) [json]=$((6 * wire_limit + 1024)))

# Without "Expect: 100-continue", which the program does not answer and curl
# would wait a second for before sending a large body.
put() { # type file path
    curl -s -o /dev/null -m "$cap" -w '%{http_code} %{time_total}' -X PUT -H "Content-Type: $1" -H 'Expect:' \
        --data-binary @"$2" "$url$3"
}
now() { date +%s.%N; }
served_size() { curl -s "$url/quellorn/syscontrol/1.0/configuration" | wc -c; }

# The seven-cluster document with a description of $2 bytes of $1 ("del")
# or with $2 sensors ("sensors").
document() { # kind count
    python3 - "$root"/bench/seven_clusters.xml "$1" "$2" <<'PY'
import sys
text = open(sys.argv[1]).read()
count = int(sys.argv[3])
if sys.argv[2] == "del":
    # In two text nodes: libxml2 takes none above 10 MB.
    half = "\x7f" * (count // 2)
    text = text.replace("<Description>QXV</Description>", "<Description>" + half + "</Description>")
    text = text.replace("<TimeZone>America/North_Dakota/Center</TimeZone>",
                        "<TimeZone>" + half + "\x7f" * (count % 2) + "</TimeZone>")
else:
    sensor = ('    <Sensor number="{}" xsi:type="CANTempSensorType">\n      <Address>100</Address>\n'
              '      <Face>0</Face>\n      <Bus>0</Bus>\n      <Offset>0.00</Offset>\n    </Sensor>\n')
    at = text.index("  </Sensors>")
    text = text[:at] + "".join(sensor.format(1000 + n) for n in range(count)) + text[at:]
sys.stdout.write(text)
PY
}

# Stores the state in the running program: the document brought to a stored
# form of 16 MiB, then the settings.
build_state() { # state
    if [ "$1" = largest ]; then
        document del 2 >"$s"/doc.xml
        put text/xml "$s"/doc.xml /quellorn/syscontrol/1.0/configuration >/dev/null
        # The served form, with the description and the time zone filled up.
        curl -s "$url/quellorn/syscontrol/1.0/configuration" >"$s"/base.xml
        python3 - "$s"/base.xml $((16 * mib)) >"$s"/doc.xml <<'PY'
import sys
text = open(sys.argv[1], "rb").read()
fill = int(sys.argv[2]) - len(text)
text = text.replace(b"<Description>\x7f<", b"<Description>" + b"\x7f" * (1 + fill // 2) + b"<")
text = text.replace(b"<TimeZone>\x7f<", b"<TimeZone>" + b"\x7f" * (1 + fill - fill // 2) + b"<")
sys.stdout.buffer.write(text)
PY
        # Settings of settings_wire_limit bytes: the UUID of control bytes
        # (a port that long would make every log line of the loop as long).
        python3 -c '
import sys
sys.path.insert(0, sys.argv[1])
from wire_format import delimited, tag, varint
limit = 1024 * 1024 + 1024
head = (tag(2, 0) + varint(1) + delimited(3, b"/dev/ttyNone") + tag(9, 0) + varint(100) +
        tag(10, 0) + varint(100))
sys.stdout.buffer.write(head + delimited(7, b"\x01" * (limit - len(head) - 4)))
' "$root"/bench >"$s"/settings.bin
    else
        document sensors 2 >"$s"/doc.xml
        put text/xml "$s"/doc.xml /quellorn/syscontrol/1.0/configuration >/dev/null
        # The served form, its last sensor repeated up to 16 MiB.
        curl -s "$url/quellorn/syscontrol/1.0/configuration" >"$s"/base.xml
        python3 - "$s"/base.xml $((16 * mib)) >"$s"/doc.xml <<'PY'
import re, sys
text = open(sys.argv[1]).read()
start = text.rindex("<Sensor ")
start = text.rindex("\n", 0, start) + 1
end = text.index("</Sensor>", start) + len("</Sensor>\n")
sensor = text[start:end]
sensors, size, number = [], len(text), 5000
while True:
    item = re.sub(r'number="\d+"', 'number="%d"' % number, sensor, count=1)
    if size + len(item) > int(sys.argv[2]):
        break
    sensors.append(item)
    size += len(item)
    number += 1
sys.stdout.write(text[:end] + "".join(sensors) + text[end:])
PY
        printf '\x10\x01\x1a\x0c/dev/ttyNone\x48\x14\x50\x50' >"$s"/settings.bin
    fi
    echo -n "configuration PUT $(put text/xml "$s"/doc.xml /quellorn/syscontrol/1.0/configuration), "
    echo -n "settings PUT $(put application/x-protobuf "$s"/settings.bin /qm4420/config), "
    echo -n "served $(served_size) B; "
}

# Writes the record of the seven-cluster display in the form, its document
# grown as the state says, to "$s"/record.
grown_record() { # state form
    local grow
    if [ "$1" = sensors ]; then
        grow=(sensors "${body_limits[$2]}")
    elif [[ $1 =~ ^comments([0-9]+)x([0-9]+)(MB|MiB)$ ]]; then
        local unit=1000000
        [ "${BASH_REMATCH[3]}" = MiB ] && unit=$mib
        grow=(comments "${BASH_REMATCH[1]}" $((BASH_REMATCH[2] * unit)))
    else
        echo "unknown state $1" >&2
        exit 1
    fi
    echo -n "configuration PUT $(put text/xml "$root"/bench/seven_clusters.xml /quellorn/syscontrol/1.0/configuration); "
    curl -s -m "$cap" -o "$s"/own-record "$url/qm4420/backup.$2"
    python3 "$root"/bench/backup_records.py "$2" "$s"/own-record "${grow[@]}" >"$s"/record
}

# Sends the record to the running program $3 times at once, and a dimming
# PUT 0.3 s after them; prints each answer, the time until all of them are
# answered, the dimming PUT's and the program's peak memory.
restore() { # type record count
    local started clients=() dimming n
    rm -f "$s"/answered-*
    started=$(now)
    for n in $(seq "$3"); do
        { put "$1" "$2" /qm4420/backup >"$s"/answer-"$n"; now >"$s"/answered-"$n"; } &
        clients+=($!)
    done
    sleep 0.3
    curl -s -o /dev/null -m "$cap" -w '%{http_code} %{time_total}' -X PUT -H 'Content-Type: text/xml' \
        --data-binary '<Dimming><MinLevel>25.0</MinLevel><MaxLevel>80.0</MaxLevel></Dimming>' \
        "$sysctrl/configuration/output/0/dimming" >"$s"/dimming &
    dimming=$!
    wait "${clients[@]}" || true
    echo -n "record $(stat -c %s "$2") B, restore"
    for n in $(seq "$3"); do echo -n " $(cat "$s"/answer-"$n") s,"; done
    echo -n " all answered after $(sort -n "$s"/answered-* | tail -1 | awk -v started="$started" '{printf "%.2f", $1 - started}') s, "
    wait "$dimming" || true
    echo -n "dimming PUT $(cat "$s"/dimming) s, peak "
    if kill -0 "$service" 2>/dev/null; then
        awk '/^VmHWM/ {printf "%.0f MB\n", $2 / 1024}' "/proc/$service/status"
    else
        echo "- (program ended)"
    fi
}

for row in "${rows[@]}"; do
    IFS=: read -r state form count <<<"$row"
    case $form in
    bin) type=application/x-protobuf ;;
    txt) type=text/plain ;;
    json) type=application/json ;;
    *) echo "unknown form $form" >&2; exit 1 ;;
    esac
    : >"$s"/service.log
    start_program
    enable_without_controller
    echo -n "$row: "
    case $state in
    largest | ordinary)
        build_state "$state"
        curl -s -m "$cap" -o "$s"/record "$url/qm4420/backup.$form"
        ;;
    *) grown_record "$state" "$form" ;;
    esac
    stop_or_kill
    start_program
    enable_without_controller
    restore "$type" "$s"/record "${count:-1}"
    stop_or_kill
done
