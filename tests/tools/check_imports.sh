#!/usr/bin/env bash
# Fails when the executable imports a DLL outside Windows' KnownDLLs list: any other DLL could
# be planted beside the executable in the Downloads folder and loaded instead of the system's.
set -euo pipefail
exe=$1
allowed="kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll msvcrt.dll"
objdump=x86_64-w64-mingw32-objdump
dlls=$($objdump -p "$exe" | awk '/DLL Name:/ {print tolower($3)}' | sort -u)
[ -n "$dlls" ] || { echo "no import table found in $exe" >&2; exit 1; }
status=0
for dll in $dlls; do
  case " $allowed " in
    *" $dll "*) echo "ok: $dll" ;;
    *) echo "NOT ALLOWED: $dll" >&2; status=1 ;;
  esac
done
exit $status
