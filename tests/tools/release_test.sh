#!/usr/bin/env bash
# scripts/release with a deployment's settings:
# - settings a release must not ship (the defaults' placeholders, documentation and loopback
#   addresses, reserved domains, download addresses on this machine) are refused before
#   anything is built, each with a message naming the setting;
# - an accepted deployment with a fallback address (and a private server address, which only
#   warns) is built twice, in two folders of different names and depths, one after the other
#   and in different time zones: both executables must be the same bytes and both published
#   records the same text, and the settings printed at the end are the deployment's.
# The first folder (build/reproducible) is kept between runs and rebuilt incrementally, with
# ccache if the environment uses it. The second is new every time and built with ccache off:
# its objects are the compiler's own output of this run, so a difference in folder or time that
# reached the compiler's or the linker's output shows here, not hidden by a cache.
#   tests/tools/release_test.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
first=$root/build/reproducible
work=$(mktemp -d /tmp/orvx-release-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
second=$work/a/second/folder/of/another/depth
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
settings=(ORVX_DOWNLOAD_URL ORVX_DOWNLOAD_MIRRORS ORVX_INSTALLER_SHA256 ORVX_RENDEZVOUS_SERVER
  ORVX_SERVER_KEY ORVX_SUPPORT_DOMAIN ORVX_SIGN_PFX)
unset_all=()
for name in "${settings[@]}"; do unset_all+=(-u "$name"); done

# scripts/release into $1, its output in $2; further arguments go to env (options first, then
# assignments). Returns the script's exit code.
release() {
  local dir=$1 out=$2
  shift 2
  env "${unset_all[@]}" "$@" ORVX_RELEASE_DIR="$dir" scripts/release >"$out" 2>&1
}

# --- Refused settings: non-zero exit, every setting at fault named, nothing built. A case is
# the messages' beginnings (separated by ',') and the settings given.
key=T1JWWCB0ZXN0IGRlcGxveW1lbnQga2V5IDMyIGJ5dGU=
good=(ORVX_RENDEZVOUS_SERVER=85.12.40.7 ORVX_SERVER_KEY=$key ORVX_SUPPORT_DOMAIN=help.orvx-games.org)
refusals=(
  "ORVX_RENDEZVOUS_SERVER,ORVX_SERVER_KEY,ORVX_SUPPORT_DOMAIN|"
  "ORVX_RENDEZVOUS_SERVER=203.0.113.10|${good[*]} ORVX_RENDEZVOUS_SERVER=203.0.113.10"
  "ORVX_RENDEZVOUS_SERVER=127.0.0.1|${good[*]} ORVX_RENDEZVOUS_SERVER=127.0.0.1"
  "ORVX_RENDEZVOUS_SERVER=169.254.3.4|${good[*]} ORVX_RENDEZVOUS_SERVER=169.254.3.4"
  "ORVX_RENDEZVOUS_SERVER=239.1.2.3|${good[*]} ORVX_RENDEZVOUS_SERVER=239.1.2.3"
  "ORVX_SERVER_KEY|${good[*]} ORVX_SERVER_KEY=T1JWWC5TdXBwb3J0LnBsYWNlaG9sZGVyLmtleS4zMmI="
  "ORVX_SUPPORT_DOMAIN=support.orvx.example|${good[*]} ORVX_SUPPORT_DOMAIN=support.orvx.example"
  "ORVX_SUPPORT_DOMAIN=Help.Test.|${good[*]} ORVX_SUPPORT_DOMAIN=Help.Test."
  "ORVX_DOWNLOAD_URL: https://127.0.0.1:8443/rustdesk.exe|${good[*]} ORVX_DOWNLOAD_URL=https://127.0.0.1:8443/rustdesk.exe"
  "ORVX_DOWNLOAD_MIRRORS: https://LocalHost/r.exe|${good[*]} ORVX_DOWNLOAD_MIRRORS=https://mirror.orvx-games.org/r.exe;https://LocalHost/r.exe"
  "ORVX_DOWNLOAD_MIRRORS: https://[::1]:443/r.exe|${good[*]} ORVX_DOWNLOAD_MIRRORS=https://[::1]:443/r.exe"
)
for case in "${refusals[@]}"; do
  expected=${case%%|*}
  read -ra assignments <<<"${case#*|}"
  if release "$work/refused" "$work/refused.out" "${assignments[@]}"; then
    cat "$work/refused.out"
    fail "scripts/release accepted ${case#*|}"
  fi
  IFS=, read -ra messages <<<"$expected"
  for message in "${messages[@]}"; do
    grep -qF "release: $message" "$work/refused.out" ||
      { cat "$work/refused.out"; fail "no message begins '$message' for ${case#*|}"; }
  done
  grep -q "nothing was built" "$work/refused.out" || { cat "$work/refused.out"; fail "no refusal line"; }
  [ ! -e "$work/refused" ] || fail "a refused release configured or built something"
done
echo "refused settings: ok (${#refusals[@]} cases)"

# --- An accepted deployment with a fallback address, built twice.
mirror=https://downloads.orvx-games.org/rustdesk/rustdesk-1.4.9-x86_64.exe
deployment=(ORVX_RENDEZVOUS_SERVER=10.20.30.40 ORVX_SERVER_KEY=$key
  ORVX_SUPPORT_DOMAIN=help.orvx-games.org "ORVX_DOWNLOAD_MIRRORS=$mirror")
release "$first" "$work/first.out" TZ=UTC "${deployment[@]}" ||
  { cat "$work/first.out"; fail "scripts/release refused or failed an accepted deployment"; }
release "$second" "$work/second.out" -u CMAKE_CXX_COMPILER_LAUNCHER -u CMAKE_C_COMPILER_LAUNCHER \
  TZ=Asia/Kathmandu CCACHE_DISABLE=1 "${deployment[@]}" ||
  { cat "$work/second.out"; fail "the second build failed"; }

grep -q "^release: WARNING: ORVX_RENDEZVOUS_SERVER=10.20.30.40 is a private address" "$work/first.out" ||
  { cat "$work/first.out"; fail "no warning for a private server address"; }
# The settings printed after signing are the deployment's.
compiled=$(sed -n '/^release: settings compiled in$/,$p' "$work/first.out")
for value in 10.20.30.40 "$key" help.orvx-games.org "$mirror"; do
  grep -qF "\"$value\"" <<<"$compiled" || { cat "$work/first.out"; fail "$value not among the settings printed"; }
done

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
grep -qF "$mirror" "$first/dist/ORVX Support.release.txt" || fail "the record lacks the fallback address"
grep -qxF "release: SHA-256 of the unsigned executable $digest" "$work/first.out" ||
  fail "scripts/release did not print the executable's SHA-256"
echo "reproducible release: ok ($digest, two builds)"
