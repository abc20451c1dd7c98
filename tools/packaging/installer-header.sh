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

# The unpack folder of this run; the folders it made and the files it placed, one a line, for
# taking them back when the installation fails.
work=''
made=''
placed=''
cleanup() { [ -n "$work" ] && rm -rf "$work"; work=''; }
trap cleanup EXIT
trap 'fail' HUP INT TERM

# Removes from <folder> the entries <prefix><process id>[.<anything>] that runs killed before
# their own cleanup left there: those whose process has ended (or is this one, which has made none
# yet).
remove_stale() {
  for stale in "$1/$2"*; do
    [ -e "$stale" ] || [ -L "$stale" ] || continue
    pid=${stale#"$1/$2"}
    pid=${pid%%.*}
    case $pid in '' | *[!0-9]*) continue ;; esac
    [ "$pid" != "$$" ] && [ -d "/proc/$pid" ] && continue
    rm -rf "$stale"
  done
}

# Unpacks the launcher and its icon into a new folder in <folder>, on the file system of the
# target, so that the launcher reaches its place by a rename; first removes what killed runs left
# there.
unpack() {
  remove_stale "$1" .quelmarin-setup-
  work=$(mktemp -d "$1/.quelmarin-setup-$$.XXXXXX") || return 1
  tail -n +"$PAYLOAD_LINE" "$0" | gzip -dc | tar -x -m -o -f - -C "$work"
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

# Moves <file> next to its place <folder>/<name> as a hidden sibling with <mode>, flushed to disk.
# Sets `failed` to the place.
stage() {
  file=$1 folder=$2 name=$3 mode=$4
  failed="$folder/$name"
  temp="$folder/.$name.new-$$"
  remove_stale "$folder" ".$name.new-"
  remove_stale "$folder" ".$name.old-"
  if mv -f -T "$file" "$temp" 2>/dev/null && chmod "$mode" "$temp" && sync "$temp" 2>/dev/null
  then
    return 0
  fi
  rm -f "$temp"
  return 1
}

# Renames the staged sibling over <folder>/<name>, so the name always holds a whole file; the file
# it replaces stays linked as a second sibling until the installation is complete. Sets `failed`.
commit() {
  folder=$1 name=$2
  failed="$folder/$name"
  if [ -f "$failed" ] || [ -L "$failed" ]; then
    ln -f -P "$failed" "$folder/.$name.old-$$" 2>/dev/null || return 1
  fi
  mv -f -T "$folder/.$name.new-$$" "$failed" 2>/dev/null || return 1
  placed="$placed$folder/$name
"
  sync "$folder" 2>/dev/null || true
}

# Removes the siblings that stage and commit made for <folder>/<name>.
remove_siblings() { rm -f "$1/.$2.new-$$" "$1/.$2.old-$$"; }

# Takes back what this run did: each placed file gives way to the one it replaced (or goes), the
# siblings and the unpack folder go, and so do the folders this run made.
undo() {
  printf '%s' "$placed" | while IFS= read -r target; do
    old="${target%/*}/.${target##*/}.old-$$"
    if [ -f "$old" ] || [ -L "$old" ]; then mv -f -T "$old" "$target"; else rm -f "$target"; fi
  done
  placed=''
  if [ -n "${dest:-}" ]; then
    remove_siblings "$dest" "$LAUNCHER"
    remove_siblings "$icons" "$APP_ID.png"
    remove_siblings "$apps" "$APP_ID.desktop"
  fi
  cleanup
  printf '%s' "$made" | tac | while IFS= read -r folder; do rmdir "$folder" 2>/dev/null; done
  made=''
}

# Ends the run with exit status 1 after printing its arguments, one a line, and taking back what
# it did.
fail() {
  [ $# -eq 0 ] || printf '%s\n' "$@" >&2
  undo
  exit 1
}

# Makes <folder> and any missing parent, noting each folder made.
make_folder() {
  [ -d "$1" ] && return 0
  make_folder "$(dirname "$1")" || return 1
  mkdir "$1" 2>/dev/null || return 1
  made="$made$1
"
}

update() {
  folder=$1
  [ -d "$folder" ] && [ -w "$folder" ] || exit 1
  unpack "$folder" || exit 1
  [ -z "$(missing_packages "$work/$LAUNCHER")" ] || exit 1
  stage "$work/$LAUNCHER" "$folder" "$LAUNCHER" 755 || exit 1
  if ! mv -f -T "$folder/.$LAUNCHER.new-$$" "$folder/$LAUNCHER"; then
    remove_siblings "$folder" "$LAUNCHER"
    exit 1
  fi
  sync "$folder" 2>/dev/null || true
  exit 0
}

# A value for the desktop entry's Exec key: the path in double quotes with ", `, $ and \ escaped,
# every \ doubled again as the key's string value wants, and % written as %%.
exec_value() {
  printf '%s' "$1" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g' -e 's/^/"/' -e 's/$/"/'
}

install_for_user() {
  [ -n "${HOME:-}" ] && [ "${HOME#/}" != "$HOME" ] || fail "Не задана домашняя папка (HOME)"
  data=${XDG_DATA_HOME:-}
  [ "${data#/}" != "$data" ] || data="$HOME/.local/share"
  opt="$HOME/.local/opt"
  dest="$opt/quelmarin-launcher"
  apps="$data/applications"
  icons="$data/icons/hicolor/32x32/apps"

  make_folder "$opt" || fail "Не удалось создать папку $opt. Ничего не изменено."
  unpack "$opt" || fail "Не удалось распаковать $PRODUCT"
  missing=$(missing_packages "$work/$LAUNCHER")
  if [ -n "$missing" ]; then
    fail "Для $PRODUCT не хватает библиотек. Установите пакеты и запустите установку снова:" \
      "  sudo apt install $(echo $missing)" "Ничего не изменено."
  fi

  for folder in "$dest" "$apps" "$icons"; do
    make_folder "$folder" || fail "Не удалось создать папку $folder. Ничего не изменено."
  done
  # printf, not echo: echo may read the backslashes of the Exec value as escapes.
  printf '%s\n' '[Desktop Entry]' 'Type=Application' "Name=$PRODUCT" \
    "Exec=$(exec_value "$dest/$LAUNCHER")" "Icon=$APP_ID" 'Terminal=false' 'Categories=Game;' \
    > "$work/$APP_ID.desktop" || fail "Не удалось распаковать $PRODUCT"

  # All three files or none: each is first written beside its place, then all are renamed.
  { stage "$work/$LAUNCHER" "$dest" "$LAUNCHER" 755 &&
    stage "$work/icon.png" "$icons" "$APP_ID.png" 644 &&
    stage "$work/$APP_ID.desktop" "$apps" "$APP_ID.desktop" 644 &&
    commit "$dest" "$LAUNCHER" &&
    commit "$icons" "$APP_ID.png" &&
    commit "$apps" "$APP_ID.desktop"; } || fail "Не удалось записать $failed. Ничего не изменено."
  remove_siblings "$dest" "$LAUNCHER"
  remove_siblings "$icons" "$APP_ID.png"
  remove_siblings "$apps" "$APP_ID.desktop"
  printf '%s\n' "$PRODUCT установлен:" "  $dest/$LAUNCHER" "  $apps/$APP_ID.desktop" \
    "  $icons/$APP_ID.png"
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
