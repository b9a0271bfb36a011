#!/usr/bin/env bash
# Sets up the machine, builds the benchmarks (Release) and runs every one of them, or only those
# whose names contain the words given: bash scripts/bench.sh [word...]
source "$(dirname "$0")/common.sh"
install_packages
dir="$ROOT/build/bench"
build "$dir" -DCMAKE_BUILD_TYPE=Release -DDP_BENCH=ON
status=0
for bench in "$dir"/bin/*bench*; do
  [ -x "$bench" ] || continue
  name=$(basename "$bench")
  if [ $# -gt 0 ]; then
    match=0
    for word in "$@"; do [[ "$name" == *"$word"* ]] && match=1; done
    [ "$match" -eq 1 ] || continue
  fi
  echo "== $name"
  # The desktop benchmarks need a screen; a virtual one serves them all.
  xvfb-run -a -s "-screen 0 1600x1000x24" "$bench" || status=1
done
exit "$status"
