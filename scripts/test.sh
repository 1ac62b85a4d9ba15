#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the page
# tests against the optimised program, then every unit test under
# AddressSanitizer and UndefinedBehaviorSanitizer. CMAKE_BUILD_PARALLEL_LEVEL
# sets the number of jobs of the builds and the unit tests (every core by
# default).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
bash "$root/scripts/install-deps.sh" --tests

# The optimised build: the program, the page tests' hosts and the benchmarks.
# The unit tests are built and run once, in the sanitizer build below. Line
# tables are enough for the backtraces of a failing test and build much faster
# than full debug information.
bash "$root/scripts/build.sh" "$root/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DORVANTA_UNIT_TESTS=OFF
ORVANTA_BUILD_DIR="$root/build-test" bash "$root/scripts/node.sh" \
  node --test "$root"/tests/web/*.test.js
echo "Screenshots of the page for review: $root/build-test/web-screenshots/"

bash "$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1" \
  -DORVANTA_SANITIZE=ON -DORVANTA_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"
