#!/usr/bin/env bash
# Download-and-verify of an 80 MiB body from the loopback HTTPS server: our WinHTTP + CNG
# path under Wine next to curl + sha256sum on the same body. Not a test; prints seconds.
#   bench/download/run.sh [windows build dir] [rounds]   (defaults build/windows, 5 rounds;
#                                                         needs curl: apt-get install curl)
set -euo pipefail
command -v curl >/dev/null || { echo "bench/download/run.sh needs curl: apt-get install curl" >&2; exit 2; }
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/windows}
rounds=${2:-5}
cmake --build "$build" --target bench_download add_test_ca https_test_certs >/dev/null
export WINEPREFIX=${WINEPREFIX:-$build/wine/https-prefix}
certs=$build/tests/fixtures/https/certs
work=$build/bench-download
"$root/tests/fixtures/https/with_server.sh" "$work" "$certs" \
  "$build/tests/fixtures/https/add_test_ca.exe" -- bash -c '
  set -euo pipefail
  port=$(sed -n "s/^port=//p" "$ORVX_HTTPS_INFO")
  digest=$(sed -n "s|^sha256 /body/83886080=||p" "$ORVX_HTTPS_INFO")
  url=https://localhost:$port/body/83886080
  echo "ORVX Support (WinHTTP + CNG under Wine), seconds per round:"
  "$0" "$1/bench_download.exe" "$url" "$digest" "C:\\orvx-bench" "$2"
  echo "curl + sha256sum, seconds per round:"
  for _ in $(seq "$2"); do
    start=$(date +%s.%N)
    curl -sS --cacert "$3/ca.pem" -o "$4/body.bin" "$url"
    echo "$digest  $4/body.bin" | sha256sum -c --quiet
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" "BEGIN { printf \"%.3f\\n\", b - a }"
    rm -f "$4/body.bin"
  done
' "$root/cmake/wine-run" "$build/tests/fixtures/https" "$rounds" "$certs" "$work"
