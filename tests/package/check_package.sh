#!/usr/bin/env bash
# Installs the build into a scratch root and builds the Debian package, then checks both: the
# program folder with its links, the desktop files (validated offline), the compressed manual
# pages and the Debian documentation files, the package's contents and dependencies, that the
# installed vumoctl runs, and (when lintian is installed) that lintian finds no error and no
# warning the package does not override with a reason.
set -euo pipefail
build=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
expect_version() {
  local got
  got=$("$1" --version) || fail "$1 --version failed"
  [[ "$got" == "vumoctl 1.20 (build 3792)" ]] || fail "$1 --version printed: $got"
}

DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr >/dev/null
root=$scratch/root/usr
for f in lib/vumo-client/vumoClient lib/vumo-client/vumoScheduler lib/vumo-client/vumoctl \
         lib/vumo-client/branding.ini lib/vumo-client/kelv \
         lib/vumo-client/messages/e70b9376-7dab-4aae-b4e6-479cedeff77c/EN/welcome.htm \
         share/applications/com.quorvane.VumoClient.desktop \
         share/icons/hicolor/scalable/apps/com.quorvane.VumoClient.svg \
         share/icons/hicolor/symbolic/apps/com.quorvane.VumoClient-symbolic.svg \
         share/dbus-1/services/com.quorvane.VumoClient.service \
         share/metainfo/com.quorvane.VumoClient.metainfo.xml share/doc/vumo-client/copyright \
         share/doc/vumo-client/changelog.Debian.gz share/lintian/overrides/vumo-client; do
  [[ -e "$root/$f" ]] || fail "not installed: $f"
done
# Every manual page of the source tree, compressed without a stored name or time (gzip -n leaves
# the header's time field, bytes 4 to 7, zero), with its text intact.
for page in "$source_dir"/resources/man/*.1; do
  gz=$root/share/man/man1/$(basename "$page").gz
  [[ -f "$gz" ]] || fail "manual page not installed compressed: $gz"
  zcat "$gz" | cmp -s - "$page" || fail "$gz differs from $page"
  [[ "$(od -An -tx1 -j4 -N4 "$gz" | tr -d ' ')" == 00000000 ]] || fail "$gz stores a time"
done
for p in vumoClient vumoScheduler vumoctl; do
  [[ "$(readlink "$root/bin/$p")" == "../lib/vumo-client/$p" ]] || fail "bin/$p is not a link to the program"
done
expect_version "$root/bin/vumoctl"
desktop-file-validate "$root/share/applications/com.quorvane.VumoClient.desktop"
# The desktop entry is D-Bus activatable: the session bus starts the installed client, with the
# switch that opens the announced message, under the entry's own name.
entry=$root/share/applications/com.quorvane.VumoClient.desktop
service=$root/share/dbus-1/services/com.quorvane.VumoClient.service
grep -qx 'DBusActivatable=true' "$entry" || fail "the desktop entry is not D-Bus activatable"
grep -qx 'X-GNOME-UsesNotifications=true' "$entry" || fail "the desktop entry does not declare its notifications"
grep -qx 'Name=com.quorvane.VumoClient' "$service" || fail "the D-Bus service has another name: $(cat "$service")"
exec_line=$(grep '^Exec=' "$service")
[[ "$exec_line" == "Exec=/usr/bin/vumoClient /activated" ]] || fail "the D-Bus service starts: $exec_line"
program=${exec_line#Exec=}
[[ -x "$scratch/root${program%% *}" ]] || fail "the D-Bus service's program is not installed: $program"
appstreamcli validate --no-net "$root/share/metainfo/com.quorvane.VumoClient.metainfo.xml" >/dev/null

cpack --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >/dev/null
deb=$(ls "$scratch"/pkg/vumo-client_1.20_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for d in xdg-utils libwxgtk3.2-1 libwebkit2gtk-4.0-37 libsqlite3-0 libcurl4; do
  [[ "$depends" == *"$d"* ]] || fail "package does not depend on $d: $depends"
done
dpkg-deb -x "$deb" "$scratch/deb"
[[ -x "$scratch/deb/usr/lib/vumo-client/vumoClient" ]] || fail "package lacks the client"
expect_version "$scratch/deb/usr/bin/vumoctl"

if command -v lintian >/dev/null; then
  # Overridden findings do not count; an error or warning left, or lintian failing, fails.
  report=$(lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2>&1) ||
    { echo "$report"; fail "lintian rejects $(basename "$deb")"; }
  [[ -z "$report" ]] || echo "$report"
else
  echo "lintian is not installed: the package was not linted"
fi
echo "installation and package are complete"
