#!/usr/bin/env bash
# Fails when a source file includes a header from a folder to its right in
#   base <- setup <- ui <- app
# (a file may include from its own folder and the folders to its left), naming the file, the
# line and the include. A file in a folder outside the four is refused too.
#   tests/tools/check_layers.sh [SRC]   (default: the src folder of this checkout)
set -euo pipefail
src=$(cd "${1:-$(dirname "$0")/../../src}" && pwd)
name=$(basename "$src")
layers=(base setup ui app)
rank() {
  local i
  for i in "${!layers[@]}"; do
    [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}

status=0
while IFS= read -r -d '' file; do
  relative=${file#"$src"/}
  folder=${relative%%/*}
  own=$(rank "$folder")
  if [ "$own" -lt 0 ]; then
    echo "$name/$relative: lies outside the layer folders (${layers[*]})" >&2
    status=1
    continue
  fi
  while IFS=: read -r line header; do
    target=${header%%/*}
    [ "$target" = "$header" ] && continue  # a generated header of the build, no folder
    theirs=$(rank "$target")
    [ "$theirs" -lt 0 ] && continue  # a system or library header
    if [ "$theirs" -gt "$own" ]; then
      echo "$name/$relative:$line: includes \"$header\": $folder may include only from" \
        "${layers[*]:0:own+1}" >&2
      status=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$file" |
    sed -E 's/^([0-9]+):[^"<]*["<]([^">]+)[">].*/\1:\2/')
done < <(find "$src" -mindepth 1 -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \
  -o -name '*.in' \) -print0 | sort -z)
[ "$status" -eq 0 ] && echo "every include in $name keeps to the layers"
exit "$status"
