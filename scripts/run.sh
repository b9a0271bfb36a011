#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the program and what it loads at run time (not the tests)
# and starts it.
source "$(dirname "$0")/common.sh"
install_packages
BUILD_TARGETS="DrevikParvello DrevikDBManagement" build "$ROOT/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec "$ROOT/build/release/bin/DrevikParvello" "$@"
