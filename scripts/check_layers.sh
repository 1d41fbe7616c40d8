#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Checks every #include "..." and #include <pdffilter/...> line of production code (all but tests/,
# bench/, fuzz/, examples/) against the layers below and prints each one that
# runs against them as FILE:LINE: message. Exits 1 when there is any.
#
# A layered unit may include itself and any unit of a lower layer; two units
# of one layer never include each other, except that every unit may include
# the public headers (include/pdffilter/), which include only each other. A host-side unit may include itself
# and exactly what its line names ("0" stands for every unit of layer 0).
# A file belongs to the longest unit that is a prefix of its path; a unit
# ending in "/" is a folder, any other is one file.
set -euo pipefail
cd "$(dirname "$0")/.."

# unit                          layer   host side: what it may include
layer_table='
include/pdffilter/              0
base/                           0
platform/                       0
dsc/                            1
pdfcrypt/                       1
companions/codecs/              1
pdfread/                        2
pdfwrite/                       3
render/                         3
filter/                         4
kernel/                         host    0 companions/codecs/
companions/fax/                 host    0 companions/codecs/
companions/compress/            host    0 companions/codecs/
host/                           host    0 kernel/ dsc/
cli/                            host    0 kernel/ dsc/ host/
python/                         host    0 kernel/ dsc/ host/
loadworker/                     host    0 kernel/
'

if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  all_files=$(git ls-files --cached --others --exclude-standard)
else
  all_files=$(find . -path ./build -prune -o -type f -print | sed 's|^\./||')
fi
sources=$(grep -E '\.(h|hh|hpp|c|cc|cpp|cxx|inc)$' <<< "$all_files" |
  grep -vE '^(tests|bench|fuzz|examples|build)/' || true)

{
  printf '%s\n' "$layer_table" | sed 's/^/T /'
  printf '%s\n' "$all_files" | sed 's/^/F /'
  if [ -n "$sources" ]; then
    printf '%s\n' "$sources" | sed 's/^/S /'
    # grep gives 1 for a file without quoted includes: not a failure here.
    printf '%s\n' "$sources" | tr '\n' '\0' |
      { xargs -0 grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*("|<pdffilter/)' || true; } | sed 's/^/I /'
  fi
} | awk '
function normal(path,    parts, n, i, out, k, stack) {
  n = split(path, parts, "/"); k = 0
  for (i = 1; i <= n; i++) {
    if (parts[i] == "" || parts[i] == ".") continue
    if (parts[i] == ".." && k > 0 && stack[k] != "..") { k--; continue }
    stack[++k] = parts[i]
  }
  out = ""
  for (i = 1; i <= k; i++) out = out (i > 1 ? "/" : "") stack[i]
  return out
}
function unit_of(path,    u, best) {
  best = ""
  for (u in layer) {
    if (length(u) <= length(best)) continue
    if (u ~ /\/$/ ? substr(path, 1, length(u)) == u : path == u) best = u
  }
  return best
}
function allowed(from, to,    i, n, names) {
  if (from == to || to == "include/pdffilter/") return 1
  if (layer[from] != "host") return layer[to] != "host" && layer[to] + 0 < layer[from] + 0
  n = split(may[from], names, " ")
  for (i = 1; i <= n; i++)
    if (names[i] == to || (names[i] == "0" && layer[to] == "0")) return 1
  return 0
}
function rule(from,    r, i, n, names) {
  if (from == "include/pdffilter/") return from " may include only itself"
  if (layer[from] != "host") return from " (layer " layer[from] ") may include only itself and layers below " layer[from]
  n = split(may[from], names, " "); r = ""
  for (i = 1; i <= n; i++) r = r ", " (names[i] == "0" ? "layer 0" : names[i])
  return from " may include only itself" r
}
$1 == "T" && NF >= 3 {
  layer[$2] = $3; may[$2] = ""
  for (i = 4; i <= NF; i++) may[$2] = may[$2] $i " "
  next
}
$1 == "F" { exists[substr($0, 3)] = 1; used[unit_of(substr($0, 3))] = 1; next }
$1 == "S" {
  file = substr($0, 3)
  if (unit_of(file) == "") { print file ": is in no unit of the layer table in scripts/check_layers.sh"; bad++ }
  next
}
$1 == "I" {
  rest = substr($0, 3)
  file = rest; sub(/:.*/, "", file); rest = substr(rest, length(file) + 2)
  line = rest; sub(/:.*/, "", line); text = substr(rest, length(line) + 2)
  if (text ~ /<pdffilter\//) {
    # A public header, as hosts include it: include/ is on the include path.
    target = text; sub(/^[^<]*</, "", target); sub(/>.*/, "", target)
    resolved = normal("include/" target)
  } else {
    target = text; sub(/^[^"]*"/, "", target); sub(/".*/, "", target)
    resolved = normal(target)
  }
  if (!(resolved in exists)) {
    dir = file; if (!sub(/\/[^\/]*$/, "", dir)) dir = ""
    local = normal(dir "/" target)
    if (local in exists) resolved = local
  }
  from = unit_of(file); to = unit_of(resolved)
  if (from == "") next
  if (to == "") {
    printf "%s:%s: includes \"%s\", which is in no unit of the layer table\n", file, line, target; bad++
  } else if (!allowed(from, to)) {
    printf "%s:%s: includes \"%s\" (%s): %s\n", file, line, target, to, rule(from); bad++
  }
}
END {
  for (u in layer) if (!(u in used)) { print u ": a row of the layer table in scripts/check_layers.sh that no file belongs to"; bad++ }
  if (bad) { printf "check_layers: %d finding(s): includes against the layers or rows out of step\n", bad; exit 1 }
}'
