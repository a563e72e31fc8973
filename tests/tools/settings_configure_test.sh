#!/usr/bin/env bash
# The configure step checks the fallback addresses: one that is not https stops it with a
# message naming ORVX_DOWNLOAD_MIRRORS; good ones are compiled in, in their order.
#   settings_configure_test.sh SOURCE_DIR WORK_DIR
set -uo pipefail
source_dir=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
status=0

configure() {  # configure <build dir> <mirrors>
  cmake -S "$source_dir" -B "$1" -G Ninja -DORVX_TESTS=OFF -DCMAKE_CXX_COMPILER=g++ \
    -DCMAKE_C_COMPILER=gcc "-DORVX_DOWNLOAD_MIRRORS=$2" >"$1.out" 2>&1
}

if configure "$work/plain" "https://a.example/x.exe;http://b.example/x.exe"; then
  echo "FAIL: a mirror over http was accepted" >&2
  status=1
# CMake wraps its messages: the words are looked for in the output joined into one line.
elif ! tr -s ' \n' '  ' <"$work/plain.out" | grep -q "ORVX_DOWNLOAD_MIRRORS.*'http://b.example/x.exe'"; then
  echo "FAIL: the refusal does not name ORVX_DOWNLOAD_MIRRORS and the address:" >&2
  cat "$work/plain.out" >&2
  status=1
fi

if ! configure "$work/good" "https://a.example/x.exe;https://b.example/y.exe"; then
  echo "FAIL: two https mirrors were refused:" >&2
  cat "$work/good.out" >&2
  status=1
elif ! grep -qF '"https://a.example/x.exe", "https://b.example/y.exe"' \
    "$work/good/generated/product/orvx_settings.h"; then
  echo "FAIL: the mirrors were not compiled in as given:" >&2
  cat "$work/good/generated/product/orvx_settings.h" >&2
  status=1
fi

[ $status -eq 0 ] && echo "ok"
exit $status
