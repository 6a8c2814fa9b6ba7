# Sourced by the benchmarks that measure the program qm4420 as a black box.
#
#   in_private_namespaces "$0" "$@"
#
# Outside the namespaces it runs the calling script again in private mount,
# network and pid namespaces (needs root) and exits with it. Inside it lays
# the program's fixed paths ("/etc", "/srv", "/run", "/home") over a scratch
# folder, which it names in $s, brings the loopback device up and returns.
in_private_namespaces() {
    local script=$1
    shift
    if [ "${QM_BENCH_INSIDE:-}" != 1 ]; then
        local scratch status=0
        scratch=$(mktemp -d /tmp/qm4420-bench.XXXXXX)
        QM_BENCH_INSIDE=1 QM_BENCH_SCRATCH=$scratch unshare --mount --net --pid --fork --mount-proc \
            --kill-child -- bash "$script" "$@" || status=$?
        rm -rf "$scratch"
        exit "$status"
    fi
    s=$QM_BENCH_SCRATCH
    mkdir -p "$s"/etc-upper "$s"/etc-work "$s"/srv/qsp/us/qm4420 "$s"/run "$s"/home/Qlr/.settings
    ip link set lo up
    mount -t overlay overlay -o lowerdir=/etc,upperdir="$s"/etc-upper,workdir="$s"/etc-work /etc
    mount --bind "$s"/srv /srv
    mount --bind "$s"/run /run
    mount --bind "$s"/home /home
}

# Waits until the program at http://127.0.0.1:85 answers, then enables it on
# the serial port with exchanges of 1000 ms and the given retries, and waits
# for the system-control route.
enable_on() { # port retries
    local url=http://127.0.0.1:85
    until curl -s -o /dev/null "$url/qm4420/config"; do sleep 0.01; done
    curl -s -o /dev/null -X PUT -H 'Content-Type: application/json' \
        --data "{\"enabled\":true,\"serialPort\":\"$1\",\"timeoutMilliseconds\":1000,\"retries\":$2}" \
        "$url/qm4420/config"
    until [ "$(curl -s -o /dev/null -w '%{http_code}' "$url/quellorn/syscontrol/1.0/testpatternlist")" = 200 ]; do
        sleep 0.1
    done
}

# Enables the program on a port that does not exist, so that the
# system-control route is there and the loop sends nothing.
enable_without_controller() {
    enable_on /dev/ttyNone 0
}

# Ends the calling script unless it runs as root, which the namespaces need,
# and the program $1 is built.
require_root_and_program() {
    [ "$(id -u)" = 0 ] || { echo "needs root for the namespaces" >&2; exit 1; }
    [ -x "$1" ] || { echo "no program $1: build qm4420 first" >&2; exit 1; }
}

# Takes a benchmark's arguments: <build-dir | program> [second] [rest...].
# Sets `program` (see program_of), `second` (the second argument, or the
# default given first) and the array `rest`.
take_arguments() {
    local default=$1
    shift
    program=$(program_of "${1:?build directory or program}")
    second=${2:-$default}
    shift $(($# < 2 ? $# : 2))
    rest=("$@")
}

# A build directory or a program -> the program's absolute path:
# <build-dir>/src/qm4420, or the program given itself.
program_of() {
    if [ -f "$1" ]; then
        echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
    else
        echo "$(cd "$1" && pwd)/src/qm4420"
    fi
}

# Starts the program $program in the background, its output added to
# "$s"/service.log, and sets $service to it; stop_program ends it with SIGTERM
# and waits for it.
start_program() {
    "$program" >>"$s"/service.log 2>&1 &
    service=$!
}
stop_program() {
    kill -TERM "$service"
    wait "$service" || true
}

# Stops the program $service, or kills it when it is still busy after 5 s.
stop_or_kill() {
    kill -TERM "$service" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$service" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$service" 2>/dev/null || true
    wait "$service" 2>/dev/null || true
}
