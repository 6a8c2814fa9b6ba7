#!/usr/bin/env bash
# How soon the running program qm4420 shows an image controller that has
# fallen silent, while dimming changes keep coming, measured as a black box in
# private mount, network and pid namespaces (needs root) against the controller
# simulator with ten clusters. The display is ten cluster controllers with
# manual dimming; the settings ask for exchanges of 1000 ms and 2 retries.
#   - Pass period without changes: every controller answers; the
#     image-controller status requests are counted on the line over a window,
#     and the window divided by their number is the mean pass period.
#   - Clusters 4 to 10 silent: once a status is served with the image
#     controller answering (output 0 not in error), the image controller falls
#     silent, and from then on a dimming change (a manual level that differs
#     from the last one) is sent every <period> seconds ("none": no changes).
#     Each run gives the seconds from the silencing until a served status shows
#     output 0 in error, or "not within <cap> s"; beside it, over that time, how
#     many of the silent clusters 4..10 were asked for their status, the
#     image-controller status requests and all the frames on the line, and the
#     dimming PUTs answered 200 of those sent, and the content writes
#     (set-content requests) to the image controller.
#   - A write-back owed (periods "owed-<period>"): as above, but once the
#     image controller is silent, a configuration that asks for a pixel test
#     (a player input showing the pixel-test pattern) is sent and, once the
#     loop has taken it, the same display without the pixel test. The test's
#     content write-back, which the silent image controller never takes, is
#     then owed and written again on every readings step. The dimming changes
#     begin once the loop has taken the second configuration too ("stream
#     from": the seconds since the silencing); the seconds until output 0
#     shows in error are still counted from the silencing, and the content
#     writes show the write-back repeated.
#     Every run starts the program anew (its settings and configuration are
#     kept on disk).
#
#   bench/silent_image_controller_bench.sh <build-dir | program> [runs] [window-seconds] [cap-seconds] [periods...]
# Defaults: 3 runs, a window of 30 s, a cap of 240 s, periods
# "none 0.5 2 owed-0.5 owed-2".
# The program is <build-dir>/src/qm4420, or the program given itself; the
# simulator is the one built beside it (src/devices/tests/qm4420_controller_sim
# of the same tree) unless QM_SIMULATOR names another.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/private_namespaces.sh
. "$root"/bench/private_namespaces.sh
# shellcheck source=bench/controller_simulator.sh
. "$root"/bench/controller_simulator.sh
program=$(program_of "${1:?build directory or program}")
runs=${2:-3}
window=${3:-30}
cap=${4:-240}
shift $(($# < 4 ? $# : 4))
periods=("$@")
[ ${#periods[@]} -gt 0 ] || periods=(none 0.5 2 owed-0.5 owed-2)
simulator=${QM_SIMULATOR:-$(dirname "$program")/devices/tests/qm4420_controller_sim}
require_root_and_program "$program"
[ -x "$simulator" ] || { echo "no simulator $simulator: build qm4420_controller_sim or set QM_SIMULATOR" >&2; exit 1; }

QM_SIMULATOR=$simulator in_private_namespaces "$0" "$program" "$runs" "$window" "$cap" "${periods[@]}"
url=http://127.0.0.1:85
sysctrl=$url/quellorn/syscontrol/1.0
clusters=10

now_ns() { date +%s%N; }
load() { cut -d ' ' -f 1-3 /proc/loadavg; }

# The display of seven_clusters.xml with ten cluster controllers (numbers 10
# to 19, one temperature sensor each) and manual dimming at 50 percent.
python3 - "$root"/bench/seven_clusters.xml "$clusters" >"$s"/display.xml <<'PY'
import re, sys
text = open(sys.argv[1]).read()
interfaces = re.findall(r" *<DisplayInterface .*?</DisplayInterface>\n", text, flags=re.S)
first = interfaces[0]
made = "".join(
    first.replace('number="10"', f'number="{10 + i}"', 1).replace("<Address>0</Address>\n              <Face>",
                                                                   f"<Address>{i}</Address>\n              <Face>")
    for i in range(int(sys.argv[2])))
text = text.replace("".join(interfaces), made)
sys.stdout.write(text.replace("<Mode>auto</Mode>", "<Mode>manual</Mode>"))
PY
[ "$(grep -c 'xsi:type="ClusterControllerType"' "$s"/display.xml)" = "$clusters" ] ||
    { echo "the display document does not have $clusters clusters" >&2; exit 1; }

# The same display with a pixel test: a player input whose test patterns are
# enabled with the pixel-test pattern.
python3 - "$s"/display.xml >"$s"/pixel-test.xml <<'PY'
import sys
text = open(sys.argv[1]).read()
player = ('<Inputs>\n'
          '    <Input number="0" xsi:type="PlayerType">\n'
          '      <TestPatterns><Enabled>true</Enabled><Pattern>vx6_st-pixeltest_lod</Pattern></TestPatterns>\n'
          '    </Input>\n'
          '  </Inputs>')
if text.count("<Inputs/>") != 1:
    sys.exit("the display document has no empty input list")
sys.stdout.write(text.replace("<Inputs/>", player))
PY

# Waits until a served status shows output 0 (the image controller) answering
# ("answering") or in error ("error"), polling every 0.1 s; prints the
# seconds since the given time (ns since the epoch) when it does, and fails
# after the cap.
status_shows() { # answering|error since-ns cap-seconds
    python3 - "$@" <<'PY'
import sys, time, urllib.request
import xml.etree.ElementTree as ET

want_error = sys.argv[1] == "error"
since = int(sys.argv[2])
cap = float(sys.argv[3])
xsi_type = "{http://www.w3.org/2001/XMLSchema-instance}type"
opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def output_0_in_error():
    """True or False for a served status whose first output is the image controller, else None."""
    try:
        with opener.open("http://127.0.0.1:85/quellorn/syscontrol/1.0/status", timeout=10) as reply:
            body = reply.read()
    except OSError:  # no status stored (404), or no answer
        return None
    output = ET.fromstring(body).find("{*}Outputs/{*}Output")
    if output is None or output.get(xsi_type) != "ImageControllerType":
        return None
    error = output.find("{*}ErrorStatus")
    return None if error is None else error.text.strip() == "true"


while True:
    shown = output_0_in_error()
    elapsed = (time.time_ns() - since) / 1e9
    if shown is want_error:
        print(f"{elapsed:.1f}")
        sys.exit(0)
    if elapsed > cap:
        sys.exit(1)
    time.sleep(0.1)
PY
}

# Sends a dimming change every <period> seconds, each one's manual level other
# than the last one's, until it is killed; one line a PUT in "$s"/dimming: its
# code and time.
dimming_stream() { # period
    local n=0
    while :; do
        curl -s -o /dev/null -w '%{http_code} %{time_total}\n' -m 30 -X PUT -H 'Content-Type: text/xml' \
            --data-binary "<Dimming><ManualLevel>$((41 + n % 2))</ManualLevel></Dimming>" \
            "$sysctrl/configuration/output/0/dimming" >>"$s"/dimming &
        n=$((n + 1))
        sleep "$1"
    done
}

# Sends the configuration document, which is to be answered 200.
put_configuration() { # document
    local code
    code=$(curl -s -o /dev/null -w '%{http_code}' -X PUT -H 'Content-Type: text/xml' --data-binary @"$1" \
        "$sysctrl/configuration")
    [ "$code" = 200 ] || { echo "configuration $(basename "$1") refused: $code" >&2; exit 1; }
}

# How many configuration changes the loop has taken, by the program's log,
# which every start of the program adds to.
configurations_taken() {
    grep -c 'tdzk config changed, reloading' "$s"/service.log || true
}

# Sends the configuration and waits until the loop has taken it: until the
# log shows one configuration change more than before it was sent.
put_configuration_taken() { # document
    local before deadline
    before=$(configurations_taken)
    put_configuration "$1"
    deadline=$(($(date +%s) + 120))
    until [ "$(configurations_taken)" -gt "$before" ]; do
        [ "$(date +%s)" -lt "$deadline" ] ||
            { echo "the loop did not take $(basename "$1") within 120 s" >&2; exit 1; }
        sleep 0.05
    done
}

start_simulator "$simulator" "$clusters"
start_program
enable_on "$port" 2
put_configuration "$s"/display.xml

echo "program: $program"
echo "simulator: $simulator"
echo "load average at the start: $(load)"

status_shows answering "$(now_ns)" 120 >/dev/null ||
    { echo "no status with the image controller answering within 120 s" >&2; exit 1; }
sleep 2
for run in $(seq "$runs"); do
    frames=$(frames_over "$window")
    passes=$(count_frames 115200 01 8b <<<"$frames")
    echo "pass period, every controller answering, run $run: $passes image-controller status requests" \
        "in $window s, $(mean_ms "$window" "$passes") ms per pass (load $(load))"
done
stop_program

for address in $(seq 4 "$clusters"); do sim "fault cluster $address silent" >/dev/null; done
echo
echo "clusters 4..$clusters silent, then the image controller; seconds until output 0 shows in error (cap $cap s)"
printf '%-8s %4s %22s %15s %13s %7s %13s %11s %11s  %s\n' period run 'output 0 in error' 'clusters asked' \
    'image status' frames 'dimming PUTs' 'set content' 'stream from' 'load average'
for period in "${periods[@]}"; do
    # The seconds between two dimming changes; a write-back owed or not.
    every=${period#owed-}
    for run in $(seq "$runs"); do
        sim "fault image none" >/dev/null
        start_program
        status_shows answering "$(now_ns)" 120 >/dev/null ||
            { echo "no status with the image controller answering within 120 s" >&2; exit 1; }
        : >"$s"/dimming
        sim clear >/dev/null
        sim "fault image silent" >/dev/null
        silenced=$(now_ns)
        # Watched from the silencing on, while a write-back is made owed too.
        status_shows error "$silenced" "$cap" >"$s"/shown &
        watch=$!
        if [ "$every" != "$period" ]; then
            put_configuration_taken "$s"/pixel-test.xml
            put_configuration_taken "$s"/display.xml
        fi
        stream=
        from=-
        if [ "$every" != none ]; then
            from=$(awk -v ns=$(($(now_ns) - silenced)) 'BEGIN {printf "%.1f s", ns / 1e9}')
            dimming_stream "$every" &
            stream=$!
        fi
        if wait "$watch"; then
            shown="$(cat "$s"/shown) s"
        else
            shown="not within $cap s"
        fi
        [ -z "$stream" ] || kill "$stream"
        frames=$(sim frames)
        asked=0
        for address in $(seq 4 "$clusters"); do
            [ "$(count_frames 38400 "$(printf %02x "$address")" 8b <<<"$frames")" = 0 ] || asked=$((asked + 1))
        done
        sleep 0.5 # the PUTs under way end
        sent=$(wc -l <"$s"/dimming)
        answered=$(grep -c '^200 ' "$s"/dimming || true)
        printf '%-8s %4s %22s %15s %13s %7s %13s %11s %11s  %s\n' "$period" "$run" "$shown" \
            "$asked of $((clusters - 3))" "$(count_frames 115200 01 8b <<<"$frames")" \
            "$(count_frames '[0-9]*' .. .. <<<"$frames")" "$answered/$sent" \
            "$(count_frames 115200 01 d3 <<<"$frames")" "$from" "$(load)"
        stop_program
    done
done

echo "load average at the end: $(load)"
echo quit >&3
