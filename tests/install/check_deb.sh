#!/usr/bin/env bash
# check_deb.sh BUILD_FOLDER OUTPUT_FOLDER: makes the Debian package with cpack and checks its
# file list and control fields, and that Debian's own checker (lintian) finds no error and no
# warning in it.
set -euo pipefail
build=$1
out=$2
rm -rf "$out" && mkdir -p "$out"
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/rulmo_*.deb)
files=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')

fail=0
expect() { grep -qx -- "$1" <<<"$files" || { echo "missing from the package: $1"; fail=1; }; }
for program in rulmo dsnsetup rulmo-sql rulmo-dbf rulmo-report rulmo-data; do
  expect "/usr/bin/$program"
  expect "/usr/share/man/man1/$program.1.gz"
done
expect /usr/share/rulmo/rulmo.dsn
expect /usr/share/rulmo/images/splash.png
expect /usr/share/rulmo/help/index.html
expect /usr/share/rulmo/reports/main.frf
expect /usr/share/applications/org.rulmo.rulmo.desktop
expect /usr/share/metainfo/org.rulmo.rulmo.metainfo.xml
expect /usr/share/icons/hicolor/scalable/apps/org.rulmo.rulmo.svg
for size in 16 22 24 32 48 64 128 256; do
  expect "/usr/share/icons/hicolor/${size}x${size}/apps/org.rulmo.rulmo.png"
done
expect /usr/share/doc/rulmo/copyright
expect /usr/share/doc/rulmo/changelog.gz
# The copyright file refers to the licence texts Debian ships instead of holding them.
copyright=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/rulmo/copyright)
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' <<<"$copyright" \
  || { echo "the copyright file is not in the machine-readable format"; fail=1; }
grep -q '/usr/share/common-licenses/GPL-3' <<<"$copyright" \
  || { echo "the copyright file does not refer to /usr/share/common-licenses/GPL-3"; fail=1; }

# A user's data is made by the program in the user's home, never shipped.
if grep -E '(^|/)base(/|$)|rulmo\.ini$|\.dbf$|\.dbt$' <<<"$files"; then
  echo "the package carries user data (above)"
  fail=1
fi
# Nothing outside /usr.
if grep -vE '^/usr(/|$)|^/$' <<<"$files"; then
  echo "the package installs outside /usr (above)"
  fail=1
fi

depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libqt6charts6 libqt6printsupport6 libsqlite3-0 libzip4 qt6-qpa-plugins; do
  grep -q "$needed" <<<"$depends" || { echo "Depends lacks $needed: $depends"; fail=1; }
done
[ "$(dpkg-deb -f "$deb" Package)" = rulmo ] || { echo "package name"; fail=1; }
[ "$(dpkg-deb -f "$deb" Version)" = 0.0.3.1 ] || { echo "package version"; fail=1; }
# The change log's latest entry is this version.
changelog=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/rulmo/changelog.gz | gzip -dc | head -n 1)
grep -q '^rulmo (0\.0\.3\.1) ' <<<"$changelog" || { echo "changelog.gz begins: $changelog"; fail=1; }

# Lintian's errors and warnings (its information and pedantic notes are not asked for).
if ! command -v lintian >/dev/null 2>&1; then
  echo "lintian is not installed (scripts/install-deps.sh installs it)"
  exit 1
fi
lintian_out=$(lintian --fail-on none "$deb" 2>/dev/null) || { echo "lintian did not run: $lintian_out"; exit 1; }
if grep -E '^[EW]: ' <<<"$lintian_out"; then
  echo "lintian finds errors or warnings in the package (above)"
  fail=1
fi
exit $fail
