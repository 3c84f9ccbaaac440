#!/usr/bin/env bash
# Builds the Debian package, installs it with apt as on a user's machine, starts the installed
# program as an ordinary user and removes the package again; says what it finds at each step.
# Meant for a fresh machine (../shared/tools/fresh-machine ./scripts/try-package.sh): it installs
# and removes system packages and adds the user "rulmo-tester".
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -ge 2 ] 2>/dev/null || jobs=2
cmake --build build -j"$jobs" --target rulmo dsnsetup rulmo-sql rulmo-dbf rulmo-report rulmo-report-pdf rulmo-data \
  package-docs
(cd build && cpack -G DEB -B "$PWD/package")
deb=$(ls "$PWD"/build/package/rulmo_*.deb)

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q "$deb"
id rulmo-tester >/dev/null 2>&1 || useradd -m rulmo-tester
home=/home/rulmo-tester
as_user() { runuser -u rulmo-tester -- env HOME="$home" LANG=C.UTF-8 "$@"; }

echo "== rulmo --version as an ordinary user"
as_user rulmo --version
echo "== first start (offscreen, ended after 20 s)"
set +e
as_user QT_QPA_PLATFORM=offscreen timeout 20 rulmo
status=$?
set -e
[ $status -eq 124 ] || { echo "rulmo ended by itself with $status: it did not reach its main loop"; exit 1; }
for f in "$home/.local/share/rulmo/base/fuel.dbf" "$home/.local/share/rulmo/base/keytable.dbf" \
  "$home/.config/rulmo/rulmo.dsn"; do
  [ -f "$f" ] || { echo "missing after the first start: $f"; exit 1; }
done
as_user rulmo-sql "$home/.local/share/rulmo/base" "select count(*) as vehicles from trans"
echo "== the printed report from the command line (rulmo-report runs the installed rulmo-report-pdf)"
as_user rulmo-report /usr/bin --pdf "$home/report.pdf" >/dev/null
[ "$(head -c 5 "$home/report.pdf")" = "%PDF-" ] || { echo "rulmo-report --pdf wrote no PDF"; exit 1; }

echo "== removing the package"
apt-get remove -y -q rulmo
for f in /usr/bin/rulmo /usr/libexec/rulmo /usr/share/rulmo /usr/share/applications/org.rulmo.rulmo.desktop; do
  [ ! -e "$f" ] || { echo "left behind by the removal: $f"; exit 1; }
done
[ -f "$home/.local/share/rulmo/base/fuel.dbf" ] || { echo "the removal took the user's data"; exit 1; }
echo "try-package: installed, started as an ordinary user, removed; the user's data kept"
