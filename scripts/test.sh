#!/usr/bin/env bash
# Installs what is missing, builds everything once and runs every test: the
# page tests and every unit test. The library and the program are built with
# AddressSanitizer and UndefinedBehaviorSanitizer, so both kinds of tests run
# them instrumented. CMAKE_BUILD_PARALLEL_LEVEL sets the number of jobs of the
# build and the unit tests (one more than the cores by default).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-test"
# One job more than cores: while a job waits on the disk, or shares the cores
# with other work, the cores still have the build to run.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(( $(nproc) + 1 ))}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
bash "$root/scripts/install-deps.sh" --tests
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1

# Without optimisation, and without debug information but for the line tables
# of the sanitized code: the build stays fast. The page tests need only the
# program and their hosts; they mostly wait on the browser, so they run while
# the unit tests are built and run, and their report follows.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="" \
  -DORVANTA_SANITIZE=ON -DORVANTA_BENCH=OFF >/dev/null
cmake --build "$build" --target orvanta fake_world_server local_ai_web_host discovery_index_writer
ORVANTA_BUILD_DIR="$build" bash "$root/scripts/node.sh" \
  node --test "$root"/tests/web/*.test.js >"$build/page-tests.log" 2>&1 &
page_tests=$!

unit_status=0
cmake --build "$build" &&
  ctest --test-dir "$build" --output-on-failure -j "$jobs" || unit_status=$?

page_status=0
wait "$page_tests" || page_status=$?
echo "Page tests (full report in $build/page-tests.log):"
grep -E '^# (tests|pass|fail|cancelled|skipped|todo|duration_ms) ' "$build/page-tests.log" || true
(( page_status == 0 )) || grep -B2 -A30 'not ok' "$build/page-tests.log" || true
echo "Screenshots of the page for review: $build/web-screenshots/"
(( unit_status == 0 && page_status == 0 ))
