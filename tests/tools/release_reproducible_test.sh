#!/usr/bin/env bash
# Builds the release executable twice through scripts/release, in two folders of different
# names and depths, one after the other and in different time zones, and checks that both are
# the same bytes and that the two published records are the same text.
# The first folder (build/reproducible) is kept between runs and rebuilt incrementally, with
# ccache if the environment uses it. The second is new every time and built with ccache off:
# its objects are the compiler's own output of this run, so a difference in folder or time that
# reached the compiler's or the linker's output shows here, not hidden by a cache.
#   tests/tools/release_reproducible_test.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
first=$root/build/reproducible
work=$(mktemp -d /tmp/orvx-reproducible.XXXXXX)
trap 'rm -rf "$work"' EXIT
second=$work/a/second/folder/of/another/depth
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# One release build into $1 with the default settings, unsigned, its output in $2; further
# arguments go to env (options first, then assignments).
release() {
  local dir=$1 out=$2
  shift 2
  env -u ORVX_SIGN_PFX -u ORVX_DOWNLOAD_URL -u ORVX_INSTALLER_SHA256 -u ORVX_RENDEZVOUS_SERVER \
    -u ORVX_SERVER_KEY -u ORVX_SUPPORT_DOMAIN "$@" ORVX_RELEASE_DIR="$dir" scripts/release \
    >"$out" 2>&1 || { cat "$out"; fail "scripts/release into $dir failed"; }
}

release "$first" "$work/first.out" TZ=UTC
release "$second" "$work/second.out" -u CMAKE_CXX_COMPILER_LAUNCHER -u CMAKE_C_COMPILER_LAUNCHER \
  TZ=Asia/Kathmandu CCACHE_DISABLE=1

a="$first/dist/ORVX Support.exe"
b="$second/dist/ORVX Support.exe"
if ! cmp -s "$a" "$b"; then
  echo "differing bytes (offset, octal values):" >&2
  cmp -l "$a" "$b" | head -20 >&2 || true
  fail "two builds of the same commit differ"
fi
cmp -s "$first/dist/ORVX Support.release.txt" "$second/dist/ORVX Support.release.txt" ||
  { diff "$first/dist/ORVX Support.release.txt" "$second/dist/ORVX Support.release.txt" >&2;
    fail "the two records differ"; }
digest=$(sha256sum "$a" | cut -d' ' -f1)
grep -qxF "SHA-256 unsigned: $digest" "$first/dist/ORVX Support.release.txt" ||
  fail "the record does not give the executable's SHA-256"
grep -qxF "release: SHA-256 of the unsigned executable $digest" "$work/first.out" ||
  fail "scripts/release did not print the executable's SHA-256"
echo "reproducible release: ok ($digest, two builds)"
