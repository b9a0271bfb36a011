#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the project and runs the whole test suite:
# a plain build, an AddressSanitizer + UBSan build, and the thread tests under ThreadSanitizer.
source "$(dirname "$0")/common.sh"
install_packages

status=0
run_suite() {
  local name="$1" dir="$2" started=$SECONDS; shift 2
  echo "== $name"
  build "$dir" "$@"
  (cd "$dir" && xvfb-run -a -s "-screen 0 1600x1000x24" ctest --output-on-failure -j "$JOBS" ${CTEST_ARGS:-}) || status=1
  echo "== $name: $((SECONDS - started)) s"
}

run_suite "tests" "$ROOT/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite "tests under AddressSanitizer and UBSan" "$ROOT/build/asan" -DCMAKE_BUILD_TYPE=Debug -DDP_SANITIZE=ON
# GLib and GMime run MIME conversions on several import threads; tests/tsan-glib.supp says why
# their own caches are left out.
CTEST_ARGS="-L threads" TSAN_OPTIONS="halt_on_error=1:suppressions=$ROOT/tests/tsan-glib.supp" G_SLICE=always-malloc \
  run_suite "thread tests under ThreadSanitizer" "$ROOT/build/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDP_TSAN=ON

if command -v clang++ >/dev/null; then
  BUILD_TARGETS=fuzzers CTEST_ARGS="-L fuzz" CC=clang CXX=clang++ \
    run_suite "fuzzing (bounded time)" "$ROOT/build/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDP_FUZZ=ON
fi

if [ "$status" -eq 0 ]; then echo "All test suites passed."; else echo "Some tests failed."; fi
exit "$status"
