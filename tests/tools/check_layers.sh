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
declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

status=0
while IFS= read -r -d '' file; do
  folder=${file%%/*}
  if [ -z "${rank[$folder]+set}" ] || [ "$folder" = "$file" ]; then
    echo "$name/$file: lies outside the layer folders (${layers[*]})" >&2
    status=1
  fi
done < <(cd "$src" && find . -mindepth 1 -type f -printf '%P\0')

while IFS=: read -r file line header; do
  folder=${file%%/*}
  target=${header%%/*}
  [ "$target" = "$header" ] && continue  # a generated header of the build, no folder
  [ -n "${rank[$target]+set}" ] && [ -n "${rank[$folder]+set}" ] || continue
  if [ "${rank[$target]}" -gt "${rank[$folder]}" ]; then
    echo "$name/$file:$line: includes \"$header\": $folder may include only from" \
      "${layers[*]:0:${rank[$folder]}+1}" >&2
    status=1
  fi
done < <(cd "$src" && grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' . |
  sed -E 's#^\./##; s/^([^:]+):([0-9]+):[^"<]*["<]([^">]+)[">].*/\1:\2:\3/')
[ "$status" -eq 0 ] && echo "every include in $name keeps to the layers"
exit "$status"
