#!/usr/bin/env bash
# Builds everything and runs every test, stage by stage:
#   plain  the build of the README and ctest: unit, layer and end-to-end tests
#   asan   the same built with AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan   the media and movie tests built with ThreadSanitizer
#   fuzz   each fuzz target for FUZZ_SECONDS (20 by default)
# Names given on the command line run those stages alone (`tools/test.sh
# tsan`). Every stage runs even when one before it failed; the summary at the
# end gives each stage's result and time, and the exit status is 1 when any
# stage failed.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(plain asan tsan fuzz)
for stage in "${stages[@]}"; do
    case $stage in
    plain | asan | tsan | fuzz) ;;
    *) echo "unknown stage '$stage': plain, asan, tsan or fuzz" >&2; exit 2 ;;
    esac
done

if [ "${SKIP_DEPS:-}" != 1 ]; then bash tools/deps.sh || exit 1; fi
jobs=${JOBS:-$(nproc)}

summary=()
failed=0
wrap=()  # what the builds and tests of a stage run under
started=$(date +%s)

# note STAGE STATUS SECONDS TEXT: one line of the summary.
note() {
    summary+=("$(printf '%-6s %-6s %4ss  %s' "$1" "$2" "$3" "$4")")
    [ "$2" = ok ] || failed=1
}

configure() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
}

# The build-time tools that the instrumented builds run come from the plain
# build; a stage run alone builds just them there.
host_tools() {
    [ -f build/build.ninja ] || configure build || return 1
    cmake --build build -j"$jobs" --target formc makeclips makeswf paintpics
}

# run_ctest STAGE DIR [ctest options]: ctest in DIR, its tally for the summary.
run_ctest() {
    local stage=$1 dir=$2
    shift 2
    "${wrap[@]}" ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@" 2>&1 | tee "$dir/ctest.log"
    local rc=${PIPESTATUS[0]}
    local line failed_tests total skipped
    line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$dir/ctest.log" | tail -n 1)
    if [ -z "$line" ]; then
        tally="ctest gave no result (exit $rc)"
        return 1
    fi
    failed_tests=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
    skipped=$(grep -cE '^\s*[0-9]+ - .* \(Skipped\)$' "$dir/ctest.log" || true)
    tally="$((total - failed_tests - skipped)) passed, $failed_tests failed, $skipped skipped"
    return "$rc"
}

# stage_build STAGE DIR TESTS [cmake options]: configures and builds DIR, then
# runs its tests; TESTS is a ctest label expression or empty for all.
stage_build() {
    local stage=$1 dir=$2 t0=$(date +%s) status=ok text
    shift 2
    if ! { configure "$dir" "$@" && "${wrap[@]}" cmake --build "$dir" -j"$jobs"; }; then
        note "$stage" FAILED $(($(date +%s) - t0)) "the build failed"
        return
    fi
    local built=$(($(date +%s) - t0))
    tally=""
    run_ctest "$stage" "$dir" || status=FAILED
    note "$stage" $status $(($(date +%s) - t0)) "$tally (build ${built}s)"
}

stage_plain() {
    stage_build plain build
}

stage_asan() {
    local t0=$(date +%s)
    host_tools || { note asan FAILED $(($(date +%s) - t0)) "the build-time tools did not build"; return; }
    CC=clang CXX=clang++ stage_build asan build-asan \
        -DOSTREVIN_SANITIZE=address,undefined -DOSTREVIN_HOST_TOOLS="$root/build"
}

# GCC's: clang's ThreadSanitizer runtime is linked in statically and brings
# its own operator new, which tests that count allocations replace. Without
# address randomisation: GCC 12's runtime cannot place its shadow memory on
# kernels that randomise more than 28 bits of mmap addresses.
stage_tsan() {
    local t0=$(date +%s)
    host_tools || { note tsan FAILED $(($(date +%s) - t0)) "the build-time tools did not build"; return; }
    wrap=(setarch "$(uname -m)" --addr-no-randomize)
    CC=gcc CXX=g++ stage_build tsan build-tsan \
        -DOSTREVIN_SANITIZE=thread -DOSTREVIN_HOST_TOOLS="$root/build"
    wrap=()
}

# The libFuzzer flags in the options file beside a target's sources: flags as
# on the command line, or `key = value` lines under a [libfuzzer] heading.
fuzz_options() {
    local file=$1 line
    [ -f "$file" ] || return 0
    while IFS= read -r line || [ -n "$line" ]; do
        line=${line%%#*}
        line=$(echo "$line" | xargs)
        case $line in
        "" | \[*\]) ;;
        -*) printf '%s\n' $line ;;
        *=*) printf -- '-%s=%s\n' "$(echo "${line%%=*}" | xargs)" "$(echo "${line#*=}" | xargs)" ;;
        *) echo "$file: not a libFuzzer flag: $line" >&2; return 1 ;;
        esac
    done <"$file"
}

# Each target briefly from an empty corpus plus the seeds the build leaves in
# corpus/ beside it, all targets at once: each fuzzes on one thread.
stage_fuzz() {
    local t0=$(date +%s)
    host_tools || { note fuzz FAILED $(($(date +%s) - t0)) "the build-time tools did not build"; return; }
    if ! { CC=clang CXX=clang++ configure build-fuzz -DOSTREVIN_FUZZ=ON -DOSTREVIN_TESTS=OFF \
        -DOSTREVIN_HOST_TOOLS="$root/build" && cmake --build build-fuzz -j"$jobs" --target fuzzers; }; then
        note fuzz FAILED $(($(date +%s) - t0)) "the build failed"
        return
    fi
    local built=$(($(date +%s) - t0))
    local seconds=${FUZZ_SECONDS:-20} work target name area flags options seeds
    work=$(mktemp -d)
    local names=() pids=()
    mkdir -p build-fuzz/crashes
    for target in build-fuzz/fuzz/*/fuzz_*; do
        [ -f "$target" ] && [ -x "$target" ] || continue
        name=$(basename "$target")
        area=$(basename "$(dirname "$target")")
        if ! flags=$(fuzz_options "fuzz/$area/$name.options"); then
            note fuzz FAILED $(($(date +%s) - t0)) "bad options file fuzz/$area/$name.options"
            rm -rf "$work"
            return
        fi
        options=()
        [ -z "$flags" ] || mapfile -t options <<<"$flags"
        seeds="$(dirname "$target")/corpus"
        [ -d "$seeds" ] || seeds=""
        mkdir -p "$work/$name"
        echo "fuzzing $name for ${seconds}s ${options[*]}"
        QT_QPA_PLATFORM=offscreen "$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
            -print_final_stats=0 -artifact_prefix="build-fuzz/crashes/$name-" "${options[@]}" \
            "$work/$name" $seeds >"$work/$name.log" 2>&1 &
        names+=("$name")
        pids+=($!)
    done
    local i crashed=()
    for i in "${!pids[@]}"; do
        if wait "${pids[$i]}"; then
            tail -n 2 "$work/${names[$i]}.log"
        else
            echo "${names[$i]} FAILED:"
            tail -n 50 "$work/${names[$i]}.log"
            crashed+=("${names[$i]}")
        fi
    done
    rm -rf "$work"
    if [ ${#names[@]} -eq 0 ]; then
        note fuzz FAILED $(($(date +%s) - t0)) "no fuzz target was built"
    elif [ ${#crashed[@]} -gt 0 ]; then
        note fuzz FAILED $(($(date +%s) - t0)) "${#names[@]} targets run, failed: ${crashed[*]} (inputs in build-fuzz/crashes/)"
    else
        note fuzz ok $(($(date +%s) - t0)) "${#names[@]} targets run for ${seconds}s each, none failed (build ${built}s)"
    fi
}

for stage in "${stages[@]}"; do
    echo "=== $stage"
    "stage_$stage"
done

echo
echo "=== summary"
printf '%s\n' "${summary[@]}"
total_status=ok
[ $failed = 0 ] || total_status=FAILED
printf '%-6s %-6s %4ss\n' total $total_status $(($(date +%s) - started))
exit $failed
