#!/bin/sh
# Builds the self-contained installer: the header script with its values filled in, followed by a
# gzip-compressed tar of the stripped launcher and its icon. The launcher's debug information goes
# to a file of its own, which the stripped launcher names (GNU debuglink), so a crash address from a
# player's machine can still be resolved here.
#
#   make-installer.sh HEADER LAUNCHER ICON APP_ID PRODUCT_NAME OUTPUT STRIPPED DEBUG
#                     [LOADED_SONAME...]
#
# STRIPPED receives a copy of the launcher as packed, DEBUG its debug information.
# LOADED_SONAME: a library the launcher loads while it runs rather than links; the installer checks
# for it beside the linked ones.
#
# The same inputs give the same bytes: the archive holds no time but SOURCE_DATE_EPOCH (0 when
# unset), no owner, and its members in a fixed order; gzip stores no name or time.
set -eu
header=$1 launcher=$2 icon=$3 app_id=$4 product=$5 output=$6 stripped=$7 debug=$8
shift 8
loaded="$*"
epoch=${SOURCE_DATE_EPOCH:-0}

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
# The debug link holds the debug file's name and checksum, so the file is made under its final name.
debug_name=$(basename "$debug")
objcopy --only-keep-debug "$launcher" "$stage/$debug_name"
objcopy --strip-all --add-gnu-debuglink="$stage/$debug_name" "$launcher" \
  "$stage/pelvan-server-launcher"
cp "$icon" "$stage/icon.png"
chmod 755 "$stage/pelvan-server-launcher"
chmod 644 "$stage/icon.png" "$stage/$debug_name"

# The loader's cache: "name (flags) => path" lines.
ldconfig_cache() {
  for ldconfig in ldconfig /sbin/ldconfig /usr/sbin/ldconfig; do
    "$ldconfig" -p 2>/dev/null && return 0
  done
  return 1
}

# Every library the launcher links or loads: "name path" lines.
libraries=$( {
  ldd "$launcher" | awk '$2 == "=>" && $3 ~ /^\// { print $1, $3 }'
  for name in $loaded; do
    path=$(ldconfig_cache | awk -v n="$name" '$1 == n && /x86-64/ { print $NF; exit }')
    if [ -n "$path" ]; then printf '%s %s\n' "$name" "$path"; fi
  done
})
# A library's file as dpkg may know it: its path, the same below /usr, the file a link leads to.
candidates() { printf '%s\n' "$1" "/usr$1" "$(readlink -f "$1")"; }
# "number name candidate" lines, in the order the candidates are tried.
tried=$(printf '%s\n' "$libraries" | awk '{ print NR, $0 }' | while read -r number name path; do
  candidates "$path" | while read -r file; do printf '%s %s %s\n' "$number" "$name" "$file"; done
done)
# "package: path" for every candidate, from one dpkg query (each query reads dpkg's whole
# database).
owners=$(printf '%s\n' "$tried" | awk '{ print $3 }' | sort -u | xargs -r dpkg -S 2>/dev/null || true)
# Every library with the Debian package that holds it on this build machine: the owner of its
# first candidate that has one, matched in one pass (an awk per candidate cost half a minute for the
# launcher's 170 libraries).
packages=$( { printf '%s\n' "$owners" | sed 's/^/owner /'; printf '%s\n' "$tried" | sed 's/^/tried /'; } |
  awk '
    $1 == "owner" { line = substr($0, 7); i = index(line, ": ")
      if (i) { p = substr(line, 1, i - 1); sub(/[:,].*/, "", p); f = substr(line, i + 2)
               if (!(f in owner)) owner[f] = p }
      next }
    $1 == "tried" && NF == 4 && !($2 in done) && ($4 in owner) {
      done[$2] = 1; order[++n] = $3 " " owner[$4] }
    END { for (k = 1; k <= n; k++) print order[k] }')

# The header's own line count decides where the payload starts.
script=$(awk -v packages="$packages" -v app="$app_id" -v product="$product" -v loaded="$loaded" '
  { gsub(/@APP_ID@/, app); gsub(/@PRODUCT_NAME@/, product); gsub(/@LOADED@/, loaded)
    if ($0 ~ /@PACKAGES@/) { sub(/@PACKAGES@/, packages) }
    print }' "$header")
lines=$(printf '%s\n' "$script" | wc -l)
printf '%s\n' "$script" | sed "s/@PAYLOAD_LINE@/$((lines + 1))/" > "$output.tmp"
tar -c -f - -C "$stage" --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner \
  --format=gnu pelvan-server-launcher icon.png | gzip -n -9 >> "$output.tmp"
chmod 755 "$output.tmp"
cp "$stage/pelvan-server-launcher" "$stripped.tmp"
cp "$stage/$debug_name" "$debug.tmp"
mv -f "$stripped.tmp" "$stripped"
mv -f "$debug.tmp" "$debug"
mv -f "$output.tmp" "$output"
