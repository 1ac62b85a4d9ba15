#!/usr/bin/env bash
# Configures and builds one build tree: build.sh DIR [cmake options...]
# CMAKE_BUILD_PARALLEL_LEVEL sets the number of jobs (every core by default).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1; shift
cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir"
