#!/usr/bin/env bash
# cmake/wine-run stops with the reason, and marks nothing ready, when Wine is incomplete or a
# prefix cannot be made; a test run must never go on in a half-made prefix.
set -euo pipefail
wine_run=$(cd "$(dirname "$0")/../../cmake" && pwd)/wine-run
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Runs wine-run with the given environment; its output goes to $work/out.
run() {
  if env "$@" "$wine_run" 'C:\windows\system32\hostname.exe' >"$work/out" 2>&1; then
    cat "$work/out"
    fail "wine-run succeeded with $*"
  fi
}

# A prefix path that is a file: wineboot cannot make the prefix.
touch "$work/not-a-folder"
run WINEPREFIX="$work/not-a-folder"
grep -q "could not make the Wine prefix $work/not-a-folder" "$work/out" ||
  { cat "$work/out"; fail "no reason given for a prefix that cannot be made"; }
grep -q "Not a directory" "$work/out" || { cat "$work/out"; fail "wineboot's own message is not shown"; }

# A second try does not find the prefix marked ready either.
run WINEPREFIX="$work/not-a-folder"
grep -q "could not make the Wine prefix" "$work/out" || fail "the second run did not try again"

# No wineserver on the PATH (the package wine missing): stop before touching the prefix.
mkdir "$work/bin"
for tool in bash dirname mkdir flock sed rm touch; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done
run PATH="$work/bin" WINEPREFIX="$work/prefix"
grep -q "wineserver is not on the PATH" "$work/out" || { cat "$work/out"; fail "no reason given without wineserver"; }
[ ! -e "$work/prefix" ] || fail "a prefix was started without wineserver"
echo "wine-run failures: ok"
