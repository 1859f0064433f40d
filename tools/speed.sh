#!/usr/bin/env bash
# Speed of the engine on this machine, with public tools only:
#   - the benchmark's own nodes per second (one thread, default depth 12), median of several runs;
#   - the evaluation alone (tools/evalbench.cpp), without and through the evaluation caches;
#   - perft 6 from the start position (tools/perft.cpp), median time of three runs;
#   - beside them, when installed: Debian's Ethereal (the nodes per second its own bench prints)
#     and Stockfish (wall time of "go perft 6").
# It builds what is missing or out of date first (the build directory's own configuration).
#
#   tools/speed.sh [-n RUNS] [-c CPU] [-d DEPTH] [-b BUILD_DIR]
#
# -n  benchmark runs (default 5)          -c  run every measurement on this processor (taskset)
# -d  deepest benchmark depth (default 12) -b  build directory (default build)
set -euo pipefail

runs=5
cpu=""
depth=12
build=build
while getopts "n:c:d:b:h" opt; do
    case $opt in
    n) runs=$OPTARG ;;
    c) cpu=$OPTARG ;;
    d) depth=$OPTARG ;;
    b) build=$OPTARG ;;
    *) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
    esac
done
cd "$(dirname "$0")/.."

pin=()
if [ -n "$cpu" ]; then pin=(taskset -c "$cpu"); fi

median() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "== Building ($build)"
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j2 --target tarvolo evalbench perft >/dev/null
compiler=$(sed -n 's/^set(CMAKE_CXX_COMPILER_\(ID\|VERSION\) "\(.*\)")$/\2/p' "$build"/CMakeFiles/*/CMakeCXXCompiler.cmake | tr '\n' ' ')
kind="plain"
[ -f "$build/tarvolo.profdata" ] && kind="profile-guided"
echo "compiler: ${compiler}($kind build)"

echo "== Benchmark: tarvolo bench 1 $depth, $runs runs"
rates=()
for ((i = 1; i <= runs; i++)); do
    # Each depth line reads: depth, progress dots, nodes, "nds", seconds since the start, ...
    line=$("${pin[@]}" "$build/tarvolo" bench 1 "$depth" | awk '/ nds / { n += $3; t = $5 } END { printf "%d %.2f %.0f", n, t, n / t }')
    read -r nodes secs rate <<<"$line"
    echo "run $i: $nodes nodes in $secs s, $rate nodes/s"
    rates+=("$rate")
done
echo "median: $(printf '%s\n' "${rates[@]}" | median | cut -d. -f1) nodes/s"

echo "== Evaluation alone"
"${pin[@]}" "$build/evalbench" | grep -E 'without caches|through caches'

echo "== Perft 6 from the start position, 3 runs"
times=()
for ((i = 1; i <= 3; i++)); do
    times+=("$("${pin[@]}" "$build/perft" 6 | awk '/^time/ { print $2 }')")
done
nodes=$("${pin[@]}" "$build/perft" 6 | awk '/^nodes/ { print $2 }')
t=$(printf '%s\n' "${times[@]}" | median)
echo "$nodes nodes, median $t s ($(awk -v n="$nodes" -v t="$t" 'BEGIN { printf "%.0f", n / t }') nodes/s)"

if [ -x /usr/games/ethereal-chess ]; then
    echo "== Ethereal (Debian), its own bench"
    "${pin[@]}" /usr/games/ethereal-chess bench 2>&1 | grep -E '^NPS'
fi
if [ -x /usr/games/stockfish ]; then
    echo "== Stockfish (Debian), go perft 6"
    start=$(date +%s.%N)
    printf 'go perft 6\nquit\n' | "${pin[@]}" /usr/games/stockfish | grep -E 'Nodes searched'
    echo "wall time $(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }') s"
fi
