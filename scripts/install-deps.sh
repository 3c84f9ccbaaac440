#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing rulmo need, when missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev qt6-translations-l10n
  libsqlite3-dev libzip-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-dbf python3-dbfread python3-icalendar python3-dbus python3-gi dbus dbus-daemon poppler-utils fonts-dejavu-core
  desktop-file-utils appstream dpkg-dev file lintian
  clang clang-tidy
)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
updated=no
install_missing() {
  local missing=()
  for p in "$@"; do
    installed "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if [ "$updated" = no ]; then
    "${sudo_cmd[@]}" apt-get update -q
    updated=yes
  fi
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

install_missing "${packages[@]}"

# The fuzz harnesses (tests/fuzz) need clang's libFuzzer and sanitizer runtimes, which come in a
# package of their own for clang 14 and later.
if command -v clang >/dev/null 2>&1; then
  runtime="libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"
  if ! installed "$runtime" && apt-cache show "$runtime" >/dev/null 2>&1; then
    install_missing "$runtime"
  fi
fi
