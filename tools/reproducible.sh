#!/usr/bin/env bash
# Builds the packages from two fresh clones of HEAD in two different folders and
# compares them byte for byte: the .deb, the Windows zip and installer, and the source release.
#   tools/reproducible.sh [WORK_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$here/build/reproducible}
jobs=${JOBS:-$(nproc)}
rm -rf "$work"
mkdir -p "$work"
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$here" log -1 --format=%ct HEAD)}

build() {  # build SRC: the packages of one clone, without the tests
  local src=$1
  git clone -q --no-hardlinks "$here" "$src"
  for preset in linux windows; do
    local extra=()
    [ $preset = windows ] && extra=(-DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=MinSizeRel)
    [ $preset = linux ] && extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
    cmake -S "$src" -B "$src/build/$preset" -G Ninja -DPW_BUILD_TESTS=OFF -DPW_BUILD_BENCH=OFF \
          "${extra[@]}" >/dev/null
    cmake --build "$src/build/$preset" --target package -j "$jobs" >/dev/null
  done
  bash "$src/tools/dist.sh" "$src/build" >/dev/null 2>&1
}
# One after the other, so that a time stamp taken from the clock shows as a difference.
build "$work/a/pinewick"
build "$work/second/place/pinewick"

status=0 same=0 different=0
for pattern in 'build/linux/pinewick_*.deb' 'build/windows/pinewick-*-windows-x64.zip' \
               'build/windows/pinewick-*-windows-x64-setup.exe' 'build/pinewick-*.tar.gz'; do
  a=$(compgen -G "$work/a/pinewick/$pattern" | head -1)
  b=$(compgen -G "$work/second/place/pinewick/$pattern" | head -1)
  if [ -z "$a" ] || [ -z "$b" ]; then echo "missing: $pattern"; status=1; different=$((different + 1)); continue; fi
  ha=$(sha256sum "$a" | cut -d' ' -f1); hb=$(sha256sum "$b" | cut -d' ' -f1)
  if [ "$ha" = "$hb" ]; then
    echo "same      $(basename "$a")  $(stat -c %s "$a") bytes  sha256 $ha"; same=$((same + 1))
  else
    echo "DIFFERENT $(basename "$a")  $ha  $hb"; status=1; different=$((different + 1))
  fi
done
echo "reproducible: $same passed, $different failed"
exit $status
