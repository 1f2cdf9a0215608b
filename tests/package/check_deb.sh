#!/usr/bin/env bash
# Builds the .deb of a build folder with cpack and checks what Debian's tools see in it: its name,
# its declared clash with Debian's own splash package, its files, and lintian with no error or
# warning. Exit 77 (skipped) without dpkg-deb or lintian.
#   check_deb.sh BUILD_DIR
set -euo pipefail
BUILD=$1
for tool in dpkg-deb lintian; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool (scripts/setup installs it)"; exit 77; }
done
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$OUT" >"$OUT/cpack.log" 2>&1 || { cat "$OUT/cpack.log"; exit 1; }
DEB=$(ls "$OUT"/*.deb)
fail=0
expect() { # what, got, wanted
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: got '$2', want '$3'"
    fail=1
  fi
}
expect "package name" "$(dpkg-deb -f "$DEB" Package)" splash-launcher
expect "conflicts" "$(dpkg-deb -f "$DEB" Conflicts)" splash
# zlib is opened with dlopen (damaged pictures, writing), which shlibdeps cannot see.
expect "zlib among the dependencies" "$(dpkg-deb -f "$DEB" Depends | tr -d ' ' | tr ',' '\n' | grep -qx zlib1g && echo yes)" yes
description=$(dpkg-deb -f "$DEB" Description)
expect "extended description lines" "$([ "$(wc -l <<<"$description")" -ge 3 ] && echo yes)" yes
contents=$(dpkg-deb -c "$DEB" | awk '{print $6}')
for f in ./usr/bin/splash ./usr/share/man/man1/splash.1.gz ./usr/share/doc/splash-launcher/copyright \
  ./usr/share/doc/splash-launcher/changelog.gz; do
  expect "$f in the package" "$(grep -qx -- "$f" <<<"$contents" && echo yes)" yes
done
# The changelog's newest entry is this version of this package.
dpkg-deb -x "$DEB" "$OUT/root"
head=$(gzip -dc "$OUT/root/usr/share/doc/splash-launcher/changelog.gz" | head -n1)
expect "changelog's newest entry" "${head%%;*}" "splash-launcher ($(dpkg-deb -f "$DEB" Version)) unstable"
if ! lintian --fail-on error,warning "$DEB" >"$OUT/lintian.txt" 2>&1; then
  echo "FAIL: lintian:"
  cat "$OUT/lintian.txt"
  fail=1
fi
[ "$fail" = 0 ] && echo "ok: $(basename "$DEB")"
exit "$fail"
