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
