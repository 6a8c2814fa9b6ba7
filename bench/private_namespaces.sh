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

# Waits until the program at http://127.0.0.1:85 answers, then enables it on a
# port that does not exist, so that the system-control route is there and the
# loop sends nothing, and waits for that route.
enable_without_controller() {
    local url=http://127.0.0.1:85
    until curl -s -o /dev/null "$url/qm4420/config"; do sleep 0.01; done
    curl -s -o /dev/null -X PUT -H 'Content-Type: application/json' \
        --data '{"enabled":true,"serialPort":"/dev/ttyNone","timeoutMilliseconds":1000,"retries":0}' \
        "$url/qm4420/config"
    until [ "$(curl -s -o /dev/null -w '%{http_code}' "$url/quellorn/syscontrol/1.0/testpatternlist")" = 200 ]; do
        sleep 0.1
    done
}
