#!/usr/bin/env bash
# Builds the fuzz targets with Clang and libFuzzer in their own build directory and runs each for
# a bounded time on its corpus. Fails when a target finds anything (a crash, a sanitizer report,
# a broken invariant, a timeout, running out of memory) or cannot be built.
#
#   fuzz/run.sh [seconds per target, default 60] [target ...]
#
# Environment: TARVOLO_FUZZ_BUILD (build directory, default build-fuzz), TARVOLO_DATA_DIR (the
# reference data, default ../shared/data beside the repository), CXX_FUZZ (the compiler, default
# clang++), FUZZ_JOBS (build jobs, default 2).
#
# Per target, under $TARVOLO_FUZZ_BUILD/fuzz-work/:
#   corpus/<target>/    the working corpus; libFuzzer adds what it finds, and it is kept between
#                       runs (the repository's fuzz/corpus/<target>/ and fuzz/regressions/<target>/
#                       are read, never written)
#   seeds/<target>/     larger seeds made from the reference data on every run
#   findings/<target>/  inputs of findings (crash-*, timeout-*, oom-*, leak-*); a run fails on
#                       new ones, older ones stay until removed
#   <target>.log        libFuzzer's output
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
all_targets=(fen_moves command_lines book hash_file tablebase)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
build=${TARVOLO_FUZZ_BUILD:-build-fuzz}
data=${TARVOLO_DATA_DIR:-$PWD/../shared/data}
cxx=${CXX_FUZZ:-clang++}
jobs=${FUZZ_JOBS:-2}

case "$seconds" in '' | *[!0-9]*) echo "seconds per target must be a number: $seconds" >&2; exit 2 ;; esac

# libFuzzer comes with Clang (Debian: clang and libclang-rt-14-dev).
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' > "$probe_dir/probe.cpp"
if ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe_dir/probe.cpp" -o "$probe_dir/probe" 2>"$probe_dir/error"; then
    echo "cannot build a libFuzzer program with $cxx:" >&2
    cat "$probe_dir/error" >&2
    exit 2
fi

echo "== Building the fuzz targets in $build"
nice -n 19 cmake -S . -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVOLO_FUZZ=ON -DTARVOLO_TESTS=OFF -DTARVOLO_DATA_DIR="$data" >/dev/null
build_targets=()
for target in "${targets[@]}"; do build_targets+=(--target "fuzz_$target"); done
nice -n 19 cmake --build "$build" -j"$jobs" "${build_targets[@]}"

work=$(cd "$build" && pwd)/fuzz-work
mkdir -p "$work/tmp"
# The targets write a file or two per input into a scratch directory: in memory when the
# machine offers /dev/shm, otherwise below the work directory.
scratch=$work/tmp
if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch=/dev/shm; fi

# Seeds from the reference data, written afresh on every run.
make_seeds() {
    local target=$1 dir=$work/seeds/$1
    rm -rf "$dir"
    mkdir -p "$dir"
    [ -d "$data" ] || return 0
    case "$target" in
    fen_moves)
        # Every position of the perft suites and a sample of the opening positions; Chess960
        # files get the '*' prefix that turns Chess960 castling on.
        local n=0 line
        while IFS= read -r line; do
            n=$((n + 1)); printf '%s\n' "${line%%;*}" > "$dir/standard-$n"
        done < "$data/perft/standard.epd"
        n=0
        while IFS= read -r line; do
            n=$((n + 1)); printf '*%s\n' "${line%%;*}" > "$dir/chess960-$n"
        done < "$data/perft/chess960.epd"
        n=0
        while IFS= read -r line; do
            n=$((n + 1)); printf '*%s\n' "${line#epd }" > "$dir/perft-$n"
        done < <(grep -h '^epd ' "$data/perft/tricky.perft" "$data/perft/random.perft")
        n=0
        while IFS= read -r line; do
            n=$((n + 1))
            if [ $((n % 50)) -eq 1 ]; then printf '%s\n' "$line" > "$dir/opening-$n"; fi
        done < "$data/openings/8moves_v3_3470.epd"
        ;;
    command_lines)
        local n=0 line
        while IFS= read -r line; do
            n=$((n + 1))
            if [ $((n % 200)) -eq 1 ]; then
                printf 'position fen %s\ngo depth 4\neval\n' "$line" > "$dir/opening-$n"
            fi
        done < "$data/openings/8moves_v3_3470.epd"
        n=0
        while IFS=$'\t' read -r fen _; do
            n=$((n + 1))
            if [ $((n % 100)) -eq 1 ]; then
                printf 'setoption name SyzygyPath value tb\nposition fen %s\ngo depth 3\n' "$fen" > "$dir/tablebase-$n"
            fi
        done < "$data/syzygy/vectors.tsv"
        ;;
    book)
        cp "$data/book/small.bin" "$dir/small.bin"
        ;;
    tablebase)
        # The first byte chooses the file: bit 0 the kind, the rest the material, in the order
        # of the target's list.
        local materials=(KQvK KBNvK KRRvK KPvK KRvKP KPvKP) i kind
        for i in "${!materials[@]}"; do
            for kind in 0 1; do
                local ext=rtbw
                if [ $kind -eq 1 ]; then ext=rtbz; fi
                local file=$data/syzygy/${materials[$i]}.$ext
                [ -f "$file" ] || continue
                { printf "\\x$(printf %02x $((i * 2 + kind)))"; cat "$file"; } > "$dir/${materials[$i]}.$ext"
            done
        done
        ;;
    esac
}

failed=0
summary=()
for target in "${targets[@]}"; do
    corpus=$work/corpus/$target
    findings=$work/findings/$target
    log=$work/$target.log
    mkdir -p "$corpus" "$findings"
    make_seeds "$target"
    dict=()
    if [ -f "fuzz/$target.dict" ]; then dict=(-dict="fuzz/$target.dict"); fi
    # libFuzzer stops at a corpus directory that does not exist; git keeps no empty ones.
    inputs=("$corpus")
    for dir in "fuzz/corpus/$target" "fuzz/regressions/$target" "$work/seeds/$target"; do
        if [ -d "$dir" ]; then inputs+=("$dir"); fi
    done
    known=$(find "$findings" -type f | wc -l)
    echo "== $target: $seconds s"
    status=0
    TMPDIR=$scratch TARVOLO_DATA_DIR=$data nice -n 19 "$build/fuzz/fuzz_$target" \
        -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$findings/" "${dict[@]}" \
        "${inputs[@]}" \
        >"$log" 2>&1 || status=$?
    # A run that stops early (a finding while the seeds load) may print neither figure.
    execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1 || true)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
    line="$target: ${execs:-?} executions, cov: ${cov:-?}"
    new_findings=$(($(find "$findings" -type f | wc -l) - known))
    if [ $status -ne 0 ] || [ $new_findings -gt 0 ]; then
        failed=1
        line="$line, FAILED (exit status $status, $new_findings new inputs in $findings)"
        echo "---- end of $log:"
        tail -40 "$log"
    fi
    echo "$line"
    summary+=("$line")
done

echo "== Fuzzing summary ($seconds s per target)"
printf '%s\n' "${summary[@]}"
exit $failed
