#!/usr/bin/env bash
# The real-host check: Ardour 7's VST3 scanner loads the bundle, reads its factory and
# instantiates the plug-in; the cache file it writes must name the class and its vendor.
#   scripts/ardour-scan-check.sh [BUNDLE.vst3]   (default: build/Quelvarin3.vst3)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bundle="${1:-$root/build/Quelvarin3.vst3}"
scanner=/usr/lib/ardour7/ardour-vst3-scanner

if [ ! -x "$scanner" ]; then
  echo "ardour-scan-check: $scanner not found (install the ardour package)" >&2
  exit 2
fi
if [ ! -f "$bundle/Contents/x86_64-linux/Quelvarin3.so" ]; then
  echo "ardour-scan-check: no bundle at $bundle (build the Quelvarin3 target first)" >&2
  exit 2
fi
bundle="$(cd "$bundle" && pwd)"  # the scanner wants an absolute path

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if ! (cd "$work" && XDG_CACHE_HOME="$work/cache" LD_LIBRARY_PATH=/usr/lib/ardour7 \
      timeout 120 "$scanner" -v "$bundle" >"$work/scan.log" 2>&1); then
  cat "$work/scan.log" >&2
  echo "ardour-scan-check: the scanner failed on $bundle" >&2
  exit 1
fi
if grep -q '\[ERROR\]' "$work/scan.log"; then
  cat "$work/scan.log" >&2
  echo "ardour-scan-check: the scanner reported an error" >&2
  exit 1
fi

cache="$(find "$work/cache/ardour7/vst" -name '*.v3i' 2>/dev/null | head -n 1)"
if [ -z "$cache" ]; then
  cat "$work/scan.log" >&2
  echo "ardour-scan-check: the scanner wrote no .v3i cache file" >&2
  exit 1
fi

info="$(grep -o '<VST3Info [^>]*>' "$cache" || true)"
attr() { sed -n "s/.* $1=\"\([^\"]*\)\".*/\1/p" <<<"$info"; }
name="$(attr name)"
vendor="$(attr vendor)"
if [ "$name" != "Quelvarin3" ] || [ "$vendor" != "Kelmorvast" ]; then
  cat "$cache" >&2
  echo "ardour-scan-check: expected Quelvarin3 from Kelmorvast, the scanner recorded '$name' from '$vendor'" >&2
  exit 1
fi
echo "ardour-scan-check: $name from $vendor, category $(attr category), version $(attr version) ($(basename "$cache"))"
