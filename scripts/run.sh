#!/usr/bin/env bash
# Installs the packages, builds the service and starts it in the foreground.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [ "$(id -u)" = 0 ]; then
    bash scripts/install-deps.sh
else
    echo "not root: skipping package installation"
fi

bash scripts/build.sh build/service -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCHMARKS=OFF

service=build/service/src/qm4420
if [ -x "$service" ]; then
    exec "$service" "$@"
fi
echo "built the libraries; the service's entry point is not built yet, so there is nothing to start"
