#!/usr/bin/env bash
# Installs every Debian package the project builds, runs and tests with.
# Idempotent: it installs only what is missing and refreshes the package
# lists only when a package cannot be found without it.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ccache python3 ca-certificates tzdata
  libcpp-httplib-dev libcurl4-openssl-dev libsimdjson-dev libre2-dev libxml2-dev libxml2-utils
  libzip-dev zlib1g-dev libssl-dev libutf8proc-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libxlsxwriter-dev python3-openpyxl libreoffice-calc-nogui
  # benchmarks only: the anchors and load generator bench/ compares with
  rapidjson-dev nginx-light wrk
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
echo "installing: ${missing[*]}"
if ! $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
