#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: first the
# optimised build with the page tests, then the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs=$(nproc)
bash "$root/scripts/install-deps.sh"

bash "$root/scripts/build.sh" "$root/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$root/build-test" --output-on-failure -j "$jobs"
# The page's scripts and browser tests, against the optimised build.
ORVANTA_BUILD_DIR="$root/build-test" bash "$root/scripts/node.sh" \
  node --test "$root"/tests/web/*.test.js
echo "Screenshots of the page for review: $root/build-test/web-screenshots/"

bash "$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DORVANTA_SANITIZE=ON -DORVANTA_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" -LE slow
