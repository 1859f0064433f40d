#!/usr/bin/env bash
# soak.sh - plays the engine built with the sanitizers in real games and fails on anything found.
#
# Usage: tools/soak.sh            (from anywhere; run it under "nice -n 19" beside other work)
#
# Builds the engine with AddressSanitizer + UndefinedBehaviorSanitizer (build-asan) and with
# ThreadSanitizer (build-tsan), and the game driver pondergames (build), then plays these series:
#
#   std          ASan engine vs OPPONENT under the match manager, standard openings
#   960          the same with Chess960 start positions
#   multipv      the same with MultiPV=2 in our engine
#   hash-N       one short series per value N of HASH_SERIES (Hash differs from series to series)
#   tsan         TSan engine with Threads=2 vs OPPONENT
#   ponder       pondergames, ASan engine vs ASan engine, pondering, Hash cycled between games,
#                MultiPV=2 in engine A
#   ponder960    the same with Chess960 start positions
#   ponder-tsan  pondergames, TSan engine with Threads=2 vs TSan engine with Threads=1
#
# A series fails on a loss on time, an illegal move, ponder move or variation, a crash or stall,
# any other unusual end of a game, a missing game, a sanitizer report or a failing exit status of
# the match manager or the driver (faults of the opponent engine do not count). At the end one
# table shows every series; the exit status is 1 when any series failed.
#
# Settings (environment):
#   TC=10+0.1            time control of every series (seconds + increment)
#   GAMES=20             games per match-manager series (std, 960, multipv, tsan)
#   HASH_SERIES="1 16 256"  and HASH_GAMES=6: the hash series
#   PONDER_GAMES=10      games per pondergames series
#   HASH_CYCLE=16,64,1   Hash values pondergames sets in turn between games
#   OPPONENT=/usr/games/glaurung   the match manager's opponent
#   CONCURRENCY=1        games played at a time within a series (2 on this machine at most; the
#                        series with Threads=2 always play one at a time)
#   TIMEMARGIN=0         ms a clock may go below zero before the side loses on time
#   ONLY="std ponder"    run only these series (hash selects every hash-N series)
#   SEED=N               fixed seed for the openings (default: random, printed in each series)
#   SOAK_DIR=DIR         results, protocol logs and sanitizer reports
#                        (default ${TMPDIR:-/tmp}/tarvolo-soak/<date-time>)
#   SKIP_BUILD=1         use the builds as they are
#   MATCH=PATH           the match manager script (default ../shared/tools/fastchess/match.sh)
#   LEAKS=1              LeakSanitizer at engine exit (0 turns it off)
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

TC="${TC:-10+0.1}"
GAMES="${GAMES:-20}"
HASH_SERIES="${HASH_SERIES:-1 16 256}"
HASH_GAMES="${HASH_GAMES:-6}"
PONDER_GAMES="${PONDER_GAMES:-10}"
HASH_CYCLE="${HASH_CYCLE:-16,64,1}"
OPPONENT="${OPPONENT:-/usr/games/glaurung}"
CONCURRENCY="${CONCURRENCY:-1}"
TIMEMARGIN="${TIMEMARGIN:-0}"
ONLY="${ONLY:-std 960 multipv hash tsan ponder ponder960 ponder-tsan}"
MATCH="${MATCH:-$ROOT/../shared/tools/fastchess/match.sh}"
LEAKS="${LEAKS:-1}"
SOAK_DIR="${SOAK_DIR:-${TMPDIR:-/tmp}/tarvolo-soak/$(date +%Y%m%d-%H%M%S)}"

ASAN_ENGINE="$ROOT/build-asan/tarvolo"
TSAN_ENGINE="$ROOT/build-tsan/tarvolo"
DRIVER="$ROOT/build/pondergames"

[[ "$CONCURRENCY" =~ ^[1-9][0-9]*$ ]] || { echo "CONCURRENCY must be a positive number" >&2; exit 2; }
mkdir -p "$SOAK_DIR" || exit 2
echo "soak: results in $SOAK_DIR"
echo "soak: tc $TC, $GAMES games per match series, $PONDER_GAMES per ponder series, concurrency $CONCURRENCY"

wanted() {
    local word
    for word in $ONLY; do [[ "$word" == "$1" ]] && return 0; done
    return 1
}

# --- builds -------------------------------------------------------------------------------------
build() {
    local dir="$1" target="$2"; shift 2
    echo "soak: building $target in $dir"
    cmake -S . -B "$dir" "$@" >"$SOAK_DIR/cmake-$(basename "$dir").txt" 2>&1 &&
        cmake --build "$dir" -j2 --target "$target" >>"$SOAK_DIR/cmake-$(basename "$dir").txt" 2>&1 ||
        { echo "soak: the build in $dir failed (see $SOAK_DIR/cmake-$(basename "$dir").txt)" >&2; exit 1; }
}
if [[ -z "${SKIP_BUILD:-}" ]]; then
    build build-asan tarvolo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVOLO_SANITIZE=ON -DTARVOLO_TESTS=OFF
    build build-tsan tarvolo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVOLO_TSAN=ON -DTARVOLO_TESTS=OFF
    build build pondergames
fi
for program in "$ASAN_ENGINE" "$TSAN_ENGINE" "$DRIVER"; do
    [[ -x "$program" ]] || { echo "soak: $program is missing" >&2; exit 1; }
done

# --- sanitizer reports go to files, one folder per series -----------------------------------------
sanitizer_env() {
    local reports="$1"
    mkdir -p "$reports"
    export ASAN_OPTIONS="log_path=$reports/asan:halt_on_error=1:detect_leaks=$LEAKS"
    export UBSAN_OPTIONS="log_path=$reports/ubsan:halt_on_error=1:print_stacktrace=1"
    export TSAN_OPTIONS="log_path=$reports/tsan:halt_on_error=1:second_deadlock_stack=1"
}

# In a build with both AddressSanitizer and UndefinedBehaviorSanitizer (GCC 12) the undefined-
# behaviour reports ignore log_path and go to standard error, which the match manager does not
# keep. So the engine runs through a wrapper (named NAME, in the series folder) that appends its
# standard error to a file per process in the reports folder. Prints the wrapper's path.
# wrap_engine ENGINE REPORTS NAME
wrap_engine() {
    local engine="$1" reports="$2" wrapper
    wrapper="$(dirname "$reports")/bin/$3"
    mkdir -p "$(dirname "$wrapper")"
    # fd 3 keeps the original standard error open: the match manager reads it and takes its end
    # for the end of the engine
    printf '#!/bin/sh\nexec "%s" "$@" 3>&2 2>>"%s/stderr.$$"\n' "$engine" "$reports" >"$wrapper"
    chmod +x "$wrapper"
    echo "$wrapper"
}

# Report files of the sanitizers, and standard-error files that hold a sanitizer's report; the
# empty standard-error files are removed.
report_count() {
    local reports="$1"
    find "$reports" -name 'stderr.*' -empty -delete 2>/dev/null
    local logs errors
    logs=$(find "$reports" -type f ! -name 'stderr.*' 2>/dev/null | wc -l)
    errors=$(find "$reports" -type f -name 'stderr.*' -exec grep -l -E 'runtime error|Sanitizer|==[0-9]+==ERROR' {} + 2>/dev/null | wc -l)
    echo $(( logs + errors ))
}

# One row per series: name games expected time-losses illegal-moves crashes-stalls illegal-pvs
# other reports exit-status
ROWS=()
FAILED=0
add_row() {
    local name="$1" games="$2" expected="$3" tl="$4" il="$5" cr="$6" pv="$7" other="$8" reports="$9" rc="${10}"
    local verdict=ok
    if (( tl + il + cr + pv + other + reports > 0 )) || [[ "$rc" != 0 ]] || (( games < expected )); then
        verdict=FAILED
        FAILED=1
    fi
    ROWS+=("$(printf '%-12s %11s %6s %8s %8s %6s %6s %8s %5s  %s' "$name" "$games/$expected" "$tl" "$il" "$cr" \
        "$pv" "$other" "$reports" "$rc" "$verdict")")
    echo "soak: $name: $games of $expected games, time losses $tl, illegal moves $il, crashes/stalls $cr," \
         "illegal pvs $pv, other $other, sanitizer reports $reports, exit status $rc: $verdict"
}

# --- a series under the match manager -------------------------------------------------------------
# run_match NAME ENGINE GAMES CONCURRENCY [VAR=VALUE...]   (the assignments go to match.sh: VARIANT,
# OPTS_A, HASH)
run_match() {
    local name="$1" engine="$2" games="$3" concurrency="$4"; shift 4
    local dir="$SOAK_DIR/$name"
    mkdir -p "$dir"
    sanitizer_env "$dir/reports"
    echo "soak: $name: $games games at $TC, $(basename "$(dirname "$engine")")/tarvolo vs $OPPONENT $*"
    engine="$(wrap_engine "$engine" "$dir/reports" tarvolo)"
    local started=$SECONDS
    env "$@" ${SEED:+SEED=$SEED} RESULTS_DIR="$dir" CONCURRENCY="$concurrency" TIMEMARGIN="$TIMEMARGIN" \
        NAME_A=tarvolo "$MATCH" "$engine" "$OPPONENT" "$games" "$TC" >"$dir/match.txt" 2>&1
    local rc=$?
    local summary
    summary="$(find "$dir" -name summary.txt | head -n 1)"
    local played=0 tl=0 il=0 cr=0 pv=0 other=0
    if [[ -n "$summary" ]]; then
        played=$(sed -n 's/.*(\([0-9]*\) games in PGN).*/\1/p' "$summary")
        tl=$(sed -n 's/^time losses: *tarvolo \([0-9]*\),.*/\1/p' "$summary")
        il=$(sed -n 's/^illegal moves: *tarvolo \([0-9]*\),.*/\1/p' "$summary")
        cr=$(sed -n 's/^crashes\/stalls: *tarvolo \([0-9]*\),.*/\1/p' "$summary")
        pv=$(sed -n 's/^illegal variations (pv) reported: tarvolo \([0-9]*\)$/\1/p' "$summary")
        other=$(sed -n 's/^other terminations: .* \([0-9]*\)$/\1/p' "$summary" | awk '{s += $1} END {print s + 0}')
    fi
    # fastchess also warns about things that are no failure (a best move that is not the first
    # move of the last pv, no score before the best move); they are counted here for a look
    local warnings
    warnings=$(cat "$dir"/*/fastchess.log 2>/dev/null | grep -c "Warning;.* tarvolo$")
    echo "soak: $name took $((SECONDS - started)) s; fastchess warnings about tarvolo: $warnings"
    add_row "$name" "${played:-0}" $(( (games + 1) / 2 * 2 )) "${tl:-0}" "${il:-0}" "${cr:-0}" "${pv:-0}" "$other" \
        "$(report_count "$dir/reports")" "$rc"
}

# --- a series with the ponder driver, CONCURRENCY drivers side by side ---------------------------------
# run_ponder NAME ENGINE_A ENGINE_B GAMES CONCURRENCY [driver arguments...]
run_ponder() {
    local name="$1" engine_a="$2" engine_b="$3" games="$4" concurrency="$5"; shift 5
    local dir="$SOAK_DIR/$name"
    mkdir -p "$dir"
    sanitizer_env "$dir/reports"
    echo "soak: $name: $games games at $TC with pondering, $*"
    engine_a="$(wrap_engine "$engine_a" "$dir/reports" tarvolo-a)"
    engine_b="$(wrap_engine "$engine_b" "$dir/reports" tarvolo-b)"
    local started=$SECONDS seed="${SEED:-$(( (RANDOM << 15) | RANDOM ))}"
    local parts=$concurrency
    (( parts > games )) && parts=$games
    local -a pids=()
    local i
    for (( i = 0; i < parts; i++ )); do
        local n=$(( games / parts + (i < games % parts ? 1 : 0) ))
        "$DRIVER" --games "$n" --tc "$TC" --margin "$TIMEMARGIN" --seed $(( seed + i )) --log "$dir/traffic-$i.log" \
            "$@" "$engine_a" "$engine_b" >"$dir/driver-$i.txt" 2>&1 &
        pids+=($!)
    done
    local rc=0 status
    for i in "${!pids[@]}"; do
        wait "${pids[$i]}"; status=$?
        (( status != 0 )) && rc=$status
    done
    local played=0 tl=0 il=0 cr=0 pv=0 other=0 file
    for (( i = 0; i < parts; i++ )); do
        file="$dir/driver-$i.txt"
        played=$(( played + $(sed -n 's/^games played: \([0-9]*\)$/\1/p' "$file" | tail -n 1 | awk '{print $1 + 0}') ))
        # both engines are ours: the counts of A and B add up
        read -r a b c d e < <(sed -n 's/^engine [AB] (.*): time losses \([0-9]*\), illegal moves \([0-9]*\), illegal ponder moves \([0-9]*\), illegal pvs \([0-9]*\), crashes \([0-9]*\), stalls \([0-9]*\), protocol errors \([0-9]*\),.*/\1 \2 \3 \4 \5 \6 \7/p' "$file" |
            awk '{tl += $1; il += $2 + $3; pv += $4; cr += $5 + $6; other += $7} END {print tl + 0, il + 0, cr + 0, pv + 0, other + 0}')
        tl=$(( tl + a )); il=$(( il + b )); cr=$(( cr + c )); pv=$(( pv + d )); other=$(( other + e ))
    done
    echo "soak: $name took $((SECONDS - started)) s"
    add_row "$name" "$played" "$games" "$tl" "$il" "$cr" "$pv" "$other" "$(report_count "$dir/reports")" "$rc"
}

# --- the series ------------------------------------------------------------------------------------
# The series with two search threads play one game at a time whatever CONCURRENCY says: two such
# games would need more cores than this machine has, and the losses on time would be the machine's.
SOAK_START=$SECONDS
wanted std && run_match std "$ASAN_ENGINE" "$GAMES" "$CONCURRENCY"
wanted 960 && run_match 960 "$ASAN_ENGINE" "$GAMES" "$CONCURRENCY" VARIANT=chess960
wanted multipv && run_match multipv "$ASAN_ENGINE" "$GAMES" "$CONCURRENCY" OPTS_A="MultiPV=2"
if wanted hash; then
    for mb in $HASH_SERIES; do run_match "hash-$mb" "$ASAN_ENGINE" "$HASH_GAMES" "$CONCURRENCY" HASH="$mb"; done
fi
wanted tsan && run_match tsan "$TSAN_ENGINE" "$GAMES" 1 OPTS_A="Threads=2"
wanted ponder && run_ponder ponder "$ASAN_ENGINE" "$ASAN_ENGINE" "$PONDER_GAMES" "$CONCURRENCY" \
    --hash-cycle "$HASH_CYCLE" --option-a "MultiPV=2"
wanted ponder960 && run_ponder ponder960 "$ASAN_ENGINE" "$ASAN_ENGINE" "$PONDER_GAMES" "$CONCURRENCY" --chess960 \
    --hash-cycle "$HASH_CYCLE" --option-a "MultiPV=2"
wanted ponder-tsan && run_ponder ponder-tsan "$TSAN_ENGINE" "$TSAN_ENGINE" "$PONDER_GAMES" 1 \
    --option-a "Threads=2" --option-b "Threads=1"

echo
echo "==================== SOAK SUMMARY ($TC, $(( (SECONDS - SOAK_START) / 60 )) min, $SOAK_DIR) ===================="
printf '%-12s %11s %6s %8s %8s %6s %6s %8s %5s  %s\n' series games "time" illegal crashes pvs other sanitizer exit verdict
for row in "${ROWS[@]}"; do echo "$row"; done
(( ${#ROWS[@]} > 0 )) || { echo "no series was played (ONLY=\"$ONLY\")"; exit 2; }
exit "$FAILED"
