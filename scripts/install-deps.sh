#!/usr/bin/env bash
# Installs every Debian 12 package needed to build, run and test qm4420.
# Run as root on a fresh machine; safe to run again.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    libprotobuf-dev protobuf-compiler
    libxml2-dev libxml2-utils
    libcivetweb-dev
    libboost-dev
    libabsl-dev
    liburiparser-dev
    catch
    libgtest-dev libgmock-dev libbenchmark-dev
    libjs-jquery
    libcurl4-openssl-dev chromium python3-websocket wrk
    clang-format
    clang libclang-rt-14-dev  # the fuzz harnesses; the runtimes are only recommended by clang
    curl util-linux iproute2 procps
    e2fsprogs  # chattr, for the end-to-end tests of a configuration folder made immutable
)

export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${packages[@]}"
