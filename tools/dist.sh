#!/usr/bin/env bash
# The source release: pinewick-VERSION.tar.gz of exactly the files git tracks at HEAD,
# with the commit's time on every entry and no owner names, so that the same commit
# always gives the same bytes.
#   tools/dist.sh [OUT_DIR]        writes OUT_DIR/pinewick-VERSION.tar.gz (default: build)
#   tools/dist.sh --tree DIR       unpacks the same files into DIR (for CPack's package_source)
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(Pinewick VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "dist: no version in CMakeLists.txt" >&2; exit 1; }
git rev-parse --verify -q HEAD >/dev/null || { echo "dist: not a git checkout with a commit" >&2; exit 1; }
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "dist: note: uncommitted changes are not in the release (it is made from HEAD)" >&2
fi
name=pinewick-$version
if [ "${1:-}" = --tree ]; then
  dir=${2:?--tree needs a folder}
  rm -rf "$dir" && mkdir -p "$dir"
  git archive --format=tar HEAD | tar -x -C "$dir"
  exit 0
fi
out=${1:-build}
mkdir -p "$out"
git archive --format=tar --prefix="$name/" HEAD | gzip -9n > "$out/$name.tar.gz.part"
mv "$out/$name.tar.gz.part" "$out/$name.tar.gz"
echo "$out/$name.tar.gz"
