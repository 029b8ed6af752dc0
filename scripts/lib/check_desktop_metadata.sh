#!/usr/bin/env bash
# Fails when the desktop entry or the AppStream metainfo that the package installs does not validate (offline).
set -euo pipefail
cd "$(dirname "$0")/../.."
desktop-file-validate host/tavrin.desktop
appstreamcli validate --no-net host/io.github.tavrin.Tavrin.metainfo.xml
