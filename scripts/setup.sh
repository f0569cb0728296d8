#!/bin/sh
# Installs the Debian packages the build, the tests and the game need, only when missing.
set -eu
packages="cmake ninja-build g++ pkg-config libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev
libsdl2-mixer-dev libbox2d-dev libsqlite3-dev nlohmann-json3-dev libgtest-dev libgmock-dev
libbenchmark-dev libcli11-dev fonts-dejavu-core fonts-bebas-neue xvfb xauth sqlite3 clang-14 libclang-rt-14-dev
dpkg-dev desktop-file-utils appstream"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "setup: installing$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get install -y --no-install-recommends $missing || {
    $sudo apt-get update
    $sudo apt-get install -y --no-install-recommends $missing
}
