#!/bin/bash
# Runs "$@" in a private D-Bus session with a throw-away login keyring, unlocked with a
# non-empty password. The developer's own keyring is never touched, and each run gets its own
# bus, so tests may run in parallel.
set -euo pipefail
if [ "${WITH_KEYRING_INNER:-}" != 1 ]; then
  export WITH_KEYRING_INNER=1
  exec dbus-run-session -- "$0" "$@"
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Separate statements: on one line $HOME would be expanded before it is reassigned, and the
# keyring would land in the real user's data folder, whose own login keyring (with another
# password) then makes the unlock below fail silently.
export HOME="$tmp/home"
export XDG_DATA_HOME="$tmp/data"
export XDG_CONFIG_HOME="$tmp/config"
export XDG_CACHE_HOME="$tmp/cache"
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# Without a display an unlock dialog cannot appear, so a locked keyring fails at once instead of
# waiting for a click. An empty password would create no login collection at all.
unset DISPLAY WAYLAND_DISPLAY
printf '%s' "keyring-test-$$" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
# The daemon takes its bus name only after the command above has returned. A test that asked
# for the Secret Service before then would have the bus start a second daemon, whose keyring is
# locked (and which runs with the environment of the bus, not of this script), so wait for the
# name, for thirty seconds at most.
for _ in $(seq 300); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
    grep -q 'boolean true'; then
    break
  fi
  sleep 0.1
done
"$@"
