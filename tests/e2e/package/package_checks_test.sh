#!/usr/bin/env bash
# The packages against Debian's and freedesktop's checkers, their names, and the per-user
# archive unpacked into a home folder without root: a relocatable tree with no path of the
# build compiled in.
#
#   package_checks_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

build=$(realpath "$1")
source=$(realpath "$2")
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

deb=$(ls "$build"/packages/*.deb 2>/dev/null | head -n 1)
archive=$(ls "$build"/packages/*.tar.gz 2>/dev/null | head -n 1)
[ -n "$deb" ] && [ -n "$archive" ] || fail "packages missing in $build/packages"
package=$(dpkg-deb -f "$deb" Package)
version=$(dpkg-deb -f "$deb" Version)
echo "Package $package $version: $(basename "$deb"), $(basename "$archive")"
[[ "$(basename "$deb")" == "${package}_${version}_"*.deb ]] || fail "deb named $(basename "$deb")"
[[ "$(basename "$archive")" == "${package}-${version}-linux-"*.tar.gz ]] ||
  fail "archive named $(basename "$archive")"
[[ "$package" == tavlin-* ]] || fail "package $package is not named by its tenant"

# Debian's checker: no errors (warnings and notes are printed for the reader).
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"

work=$(mktemp -d /tmp/pelnor-package-checks.XXXXXX)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
for entry in "$work"/root/usr/share/applications/*.desktop; do
  desktop-file-validate "$entry" || fail "desktop-file-validate: $entry"
done
grep -q '^Categories=Education;' "$work"/root/usr/share/applications/net.*.desktop ||
  fail "no Education entry in the app menu"
grep -q '^NoDisplay=true' "$work/root/usr/share/applications/tavlin-pelnor.desktop" ||
  fail "the scheme handler's entry is visible"
for metainfo in "$work"/root/usr/share/metainfo/*.xml; do
  appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli: $metainfo"
done
for size in 16 32 48 128 256; do
  [ -f "$work/root/usr/share/icons/hicolor/${size}x${size}/apps/net.nortwise.tavlin.pelnor.png" ] ||
    fail "no ${size}px icon"
done

# The per-user archive, unpacked into a home's .local as the README says; no root needed.
home=$work/home
mkdir -p "$home/.local"
tar -xzf "$archive" -C "$home/.local" --strip-components=1
app=$home/.local/lib/pelnor
for file in pelnor tavlin-dialog tavlin-tool web-extensions/libpelnor_request_filter.so \
            resources/lang/en.json resources/lang/ar.json resources/icon.png resources/splash.png; do
  [ -f "$app/$file" ] || fail "the archive lacks lib/pelnor/$file"
done
[ "$(readlink -f "$home/.local/bin/pelnor")" = "$app/pelnor" ] || fail "bin/pelnor link"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$home/.local/bin/pelnor" --version) ||
  fail "pelnor --version from the archive failed"
grep -q "^pelnor $version" <<< "$out" || fail "version printed: $out"
if [ -e "$home/.local/bin/tavlin-demo-service" ]; then fail "the demo service is packaged"; fi

# Nothing in the installed tree points back into the build or the sources.
if grep -rlF -e "$build" -e "$source" "$work/root" "$home/.local"; then
  fail "files above name the build or source folder"
fi
echo "PASS"
