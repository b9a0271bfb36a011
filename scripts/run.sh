#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the program and starts it.
source "$(dirname "$0")/common.sh"
install_packages
build "$ROOT/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec "$ROOT/build/release/bin/DrevikParvello" "$@"
