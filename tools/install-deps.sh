#!/usr/bin/env bash
# Installs the Debian packages Pinewick needs, only those missing.
#   install-deps.sh run   what building and running the Linux program needs (make run)
#   install-deps.sh       everything: also the tests, the Windows cross-build and Wine,
#                         and the package tools (make test, make package)
set -euo pipefail
run=(
  cmake ninja-build g++ make python3 pkg-config
  libx11-dev libxext-dev libxft-dev libfontconfig-dev libxrandr-dev libxinerama-dev libxss-dev
  # the notification-area icon: libdbus is opened at run time, only its headers are built against
  libdbus-1-dev
  fonts-ipafont-gothic fonts-ipafont-mincho
  # Latin and Cyrillic, Han and Hangul for the menus in the other languages
  fonts-dejavu-core fonts-wqy-microhei
  # the native Wayland backend (and the tests' virtual pointer, keyboard and client)
  libwayland-dev wayland-protocols libxkbcommon-dev libfreetype-dev
  # KDE's window management, for full-screen windows under kwin
  plasma-wayland-protocols
)
rest=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool x11-utils x11-xserver-utils imagemagick
  # a private session bus for the notification-area icon's tests
  dbus
  # a headless Wayland desktop with XWayland, for the X11 program's Wayland test
  sway swaybg xwayland grim
  # GNOME's compositor, nested in an Xvfb, for the X11 program under its XWayland
  mutter
  # kwin_wayland, for the native backend's tests under KDE's compositor
  kwin-wayland
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 fonts-wine fonts-liberation
  # the Windows installer
  nsis
  # the sanitize preset and the fuzzers (libFuzzer comes with clang's runtime libraries)
  clang libclang-rt-14-dev
  # X client libraries Wine loads at run time (only recommended by its packages)
  libxrandr2 libxi6 libxcursor1 libxinerama1 libxcomposite1 libxfixes3 libxrender1 libxxf86vm1
  # the packages and their checks
  dpkg-dev file gzip lintian desktop-file-utils appstream man-db groff-base
  # a Japanese locale: the Windows tests run Wine as a Japanese user
  locales
)
case "${1:-all}" in
  run) packages=("${run[@]}") ;;
  all) packages=("${run[@]}" "${rest[@]}") ;;
  *) echo "usage: $0 [run|all]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# Japanese, and a user of every language with a table for the Windows language tests
# (Wine reads the arguments and file names in the locale's character set).
for l in ja_JP en_US de_DE fr_FR es_ES it_IT pt_BR nl_NL pl_PL ru_RU uk_UA zh_CN zh_TW ko_KR; do
  if [ "${1:-all}" = all ] && ! locale -a 2>/dev/null | grep -qix "$l.utf8"; then
    $sudo localedef -i "$l" -f UTF-8 "$l.UTF-8"
  fi
done
