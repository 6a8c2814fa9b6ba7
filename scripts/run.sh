#!/usr/bin/env bash
# Installs the packages, builds and installs the service, and starts it in
# the foreground (stop it with SIGTERM or Ctrl-C).
#   scripts/run.sh [options of qm4420, e.g. --init to run in the background]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [ "$(id -u)" != 0 ]; then
    echo "run as root: the service installs into /usr/local/sbin, /srv/qsp/us/qm4420 and /etc, and listens on port 85" >&2
    exit 1
fi

bash scripts/install-deps.sh
bash scripts/build.sh build/service -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCHMARKS=OFF
# The program to /usr/local/sbin/qm4420; the assets, the notice page and
# jquery.min.js to /srv/qsp/us/qm4420/; the folders /etc/qm4420.d and /var/run.
cmake --install build/service
exec /usr/local/sbin/qm4420 "$@"
