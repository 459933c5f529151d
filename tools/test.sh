#!/usr/bin/env bash
# Builds everything and runs every test: unit and layer tests, the end-to-end
# checks under a virtual screen, and each fuzz target for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${SKIP_DEPS:-}" != 1 ]; then bash tools/deps.sh; fi
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" | tee build/ctest.log
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' build/ctest.log | tail -n 1)
failed=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$summary")
total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$summary")
skipped=$(grep -cE '^\s*[0-9]+ - .* \(Skipped\)$' build/ctest.log || true)

# The fuzz targets: instrumented with clang, each run briefly from an empty
# corpus (plus the seeds the build leaves beside it).
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DOSTREVIN_FUZZ=ON -DOSTREVIN_TESTS=OFF
cmake --build build-fuzz -j"$jobs"
seconds=${FUZZ_SECONDS:-20}
ran=0
for target in build-fuzz/fuzz/*/fuzz_*; do
    [ -x "$target" ] || continue
    corpus=$(mktemp -d)
    # Seeds that the build leaves in corpus/ beside a target are read, not written.
    seeds="$(dirname "$target")/corpus"
    [ -d "$seeds" ] || seeds=""
    echo "fuzzing $(basename "$target") for ${seconds}s"
    QT_QPA_PLATFORM=offscreen "$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
        -print_final_stats=0 "$corpus" $seeds 2>"$corpus.log" || { tail -50 "$corpus.log"; exit 1; }
    tail -2 "$corpus.log"
    rm -rf "$corpus" "$corpus.log"
    ran=$((ran + 1))
done
echo "fuzz targets run: $ran, none crashed"
echo "$((total - failed - skipped)) passed, $failed failed, $skipped skipped"
