#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it; arguments pass through.
#
# The program keeps its data beside its executable, so it runs from a copy in
# data/ at the repository root: deleting build/ for a clean rebuild never
# deletes the data folder (data/orvanta_data/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_TESTS=OFF -DORVANTA_BENCH=OFF

home="$root/data"
mkdir -p "$home"
# A data folder that earlier versions of this script kept inside build/ moves once.
if [[ -d "$root/build/orvanta_data" && ! -e "$home/orvanta_data" ]]; then
  mv "$root/build/orvanta_data" "$home/orvanta_data"
  echo "Moved the data folder from build/orvanta_data to data/orvanta_data"
fi
# Replaced, not overwritten, so a copy that is still running keeps its file.
if ! cmp -s "$root/build/orvanta" "$home/orvanta"; then
  cp --remove-destination "$root/build/orvanta" "$home/orvanta"
fi
exec "$home/orvanta" "$@"
