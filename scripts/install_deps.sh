#!/usr/bin/env bash
# Installs what building, running and testing Tavrin need on Debian 12. Safe to run again: it only calls apt when a
# package is missing.
set -euo pipefail

packages=(
    # build
    g++ cmake ninja-build pkg-config git
    # the man page, from docs/tavrin.1.scd
    scdoc
    qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools qt6-websockets-dev libqt6opengl6-dev
    libavahi-client-dev nlohmann-json3-dev libboost-dev
    # translations: lupdate and lrelease, and the CMake functions that call them
    qt6-l10n-tools qt6-tools-dev
    # run
    qml6-module-qtquick-controls qml6-module-qtquick-layouts qml6-module-qtquick-templates
    qml6-module-qtquick-window qml6-module-qtqml-workerscript libqt6svg6 fonts-inter fonts-noto-color-emoji
    # kept conversations: Qt SQL's SQLite driver
    libqt6sql6-sqlite
    # qmllint needs the type descriptions of QtQuick and QtQml
    qml6-module-qtquick qml6-module-qtqml
    # test: private network namespaces, a real DNS-SD daemon, a second WebSocket implementation, a headless display
    util-linux iproute2 procps python3 python3-websockets avahi-daemon avahi-utils dbus xvfb xauth xdotool x11-utils imagemagick
    # test: dropping one host's beacons while its links still get through
    nftables
    clang-format
    # the desktop entry's and the AppStream metainfo's validators
    desktop-file-utils appstream
    # benchmarks: the HTTP download they compare against
    curl
    # fuzz targets: clang with its sanitizer and libFuzzer runtimes
    clang libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Installing ${missing[*]} needs root or sudo." >&2; exit 1; }
    sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
