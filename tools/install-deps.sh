#!/usr/bin/env bash
# Installs the Debian packages that building and testing Pinewick need, only those missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ make python3 pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libx11-dev libxext-dev libxft-dev libfontconfig-dev
  xvfb xdotool x11-utils imagemagick fonts-ipafont-gothic fonts-ipafont-mincho
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 fonts-wine fonts-liberation
  # the sanitize preset and the fuzzers (libFuzzer comes with clang's runtime libraries)
  clang libclang-rt-14-dev
  # X client libraries Wine loads at run time (only recommended by its packages)
  libxrandr2 libxi6 libxcursor1 libxinerama1 libxcomposite1 libxfixes3 libxrender1 libxxf86vm1
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
