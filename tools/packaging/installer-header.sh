#!/bin/sh
# @PRODUCT_NAME@ installer for Linux (x86-64). A compressed copy of the launcher follows this
# script; nothing is downloaded.
#
#   (no argument)           installs for the current user: the launcher into
#                           ~/.local/opt/quelmarin-launcher/, a desktop entry and an icon
#   /S /UPDATE /D=<folder>  replaces the launcher in <folder> (the launcher's own update)
#
# Exit status: 0 on success, 1 when the installation failed, 2 for any other arguments.
set -u
umask 022

PAYLOAD_LINE=@PAYLOAD_LINE@
APP_ID='@APP_ID@'
PRODUCT='@PRODUCT_NAME@'
LAUNCHER='pelvan-server-launcher'
# The Debian packages that hold the libraries the launcher links or loads, one "library package" a
# line.
PACKAGES='@PACKAGES@'
# The libraries the launcher loads while it runs rather than links (ldd does not list them).
LOADED='@LOADED@'

work=''
cleanup() { [ -n "$work" ] && rm -rf "$work"; }
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

unpack() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/quelmarin-setup.XXXXXX") || return 1
  tail -n +"$PAYLOAD_LINE" "$0" | gzip -dc | tar -x -f - -C "$work"
}

# The loader's cache: "name (flags) => path" lines.
ldconfig_cache() {
  for ldconfig in ldconfig /sbin/ldconfig /usr/sbin/ldconfig; do
    "$ldconfig" -p 2>/dev/null && return 0
  done
  return 1
}

# The libraries the launcher links that the loader cannot find, and those it loads that are not in
# the loader's cache.
missing_libraries() {
  ldd "$1" 2>/dev/null | awk '/=> not found/ { print $1 }'
  [ -n "$LOADED" ] || return 0
  cache=$(ldconfig_cache) || return 0
  for library in $LOADED; do
    printf '%s\n' "$cache" | awk -v l="$library" '$1 == l && /x86-64/ { found = 1 } END { exit !found }' ||
      printf '%s\n' "$library"
  done
}

# The packages (or, for a library no package is known for, its name) the launcher still lacks.
missing_packages() {
  missing_libraries "$1" | while read -r library; do
    package=$(printf '%s\n' "$PACKAGES" | awk -v l="$library" '$1 == l { print $2; exit }')
    printf '%s\n' "${package:-$library}"
  done | sort -u
}

# Replaces <folder>/<name> by a copy of <file> so that the name always holds a whole file: a new
# sibling is written, flushed and renamed over it, and the folder is flushed after the rename.
place() {
  file=$1 folder=$2 name=$3 mode=$4
  temp="$folder/.$name.new-$$"
  if cp "$file" "$temp" && chmod "$mode" "$temp" && sync "$temp" && mv -f "$temp" "$folder/$name"
  then
    sync "$folder" 2>/dev/null || true
    return 0
  fi
  rm -f "$temp"
  return 1
}

update() {
  folder=$1
  [ -d "$folder" ] && [ -w "$folder" ] || exit 1
  unpack || exit 1
  [ -z "$(missing_packages "$work/$LAUNCHER")" ] || exit 1
  place "$work/$LAUNCHER" "$folder" "$LAUNCHER" 755 || exit 1
  exit 0
}

# A value for the desktop entry's Exec key: the path in double quotes with ", `, $ and \ escaped,
# every \ doubled again as the key's string value wants, and % written as %%.
exec_value() {
  printf '%s' "$1" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g' -e 's/^/"/' -e 's/$/"/'
}

install_for_user() {
  [ -n "${HOME:-}" ] && [ "${HOME#/}" != "$HOME" ] || { echo "HOME is not set" >&2; exit 1; }
  data=${XDG_DATA_HOME:-}
  [ "${data#/}" != "$data" ] || data="$HOME/.local/share"
  dest="$HOME/.local/opt/quelmarin-launcher"
  apps="$data/applications"
  icons="$data/icons/hicolor/32x32/apps"

  unpack || { echo "Не удалось распаковать $PRODUCT" >&2; exit 1; }
  missing=$(missing_packages "$work/$LAUNCHER")
  if [ -n "$missing" ]; then
    echo "Для $PRODUCT не хватает библиотек. Установите пакеты и запустите установку снова:" >&2
    echo "  sudo apt install $(echo $missing)" >&2
    echo "Ничего не изменено." >&2
    exit 1
  fi

  mkdir -p "$dest" "$apps" "$icons" || exit 1
  {
    echo '[Desktop Entry]'
    echo 'Type=Application'
    echo "Name=$PRODUCT"
    echo "Exec=$(exec_value "$dest/$LAUNCHER")"
    echo "Icon=$APP_ID"
    echo 'Terminal=false'
    echo 'Categories=Game;'
  } > "$work/$APP_ID.desktop" || exit 1
  place "$work/$LAUNCHER" "$dest" "$LAUNCHER" 755 || exit 1
  place "$work/icon.png" "$icons" "$APP_ID.png" 644 || exit 1
  place "$work/$APP_ID.desktop" "$apps" "$APP_ID.desktop" 644 || exit 1
  echo "$PRODUCT установлен:"
  echo "  $dest/$LAUNCHER"
  echo "  $apps/$APP_ID.desktop"
  echo "  $icons/$APP_ID.png"
  exit 0
}

if [ $# -eq 0 ]; then
  install_for_user
elif [ $# -eq 3 ] && [ "$1" = /S ] && [ "$2" = /UPDATE ]; then
  case $3 in
    /D=?*) update "${3#/D=}" ;;
  esac
fi
exit 2
