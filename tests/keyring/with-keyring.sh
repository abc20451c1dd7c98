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
daemon=
# The keyring daemon writes under $tmp until it ends, so it is ended and waited for before the
# folder goes.
finish() {
  if [ -n "$daemon" ]; then
    kill "$daemon" 2>/dev/null || true
    wait "$daemon" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap finish EXIT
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
# In the foreground the daemon stays a child of this script, which can then wait for its end.
printf '%s' "keyring-test-$$" |
  gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
daemon=$!
# The daemon takes its bus name some time after it starts. A test that asked for the Secret
# Service before then would have the bus start a second daemon, whose keyring is locked (and
# which runs with the environment of the bus, not of this script), so wait for the name, for the
# tests' patience bound (kPatience in tests/support/wait.h) at most.
if ! gdbus wait --session --timeout 240 org.freedesktop.secrets; then
  echo "with-keyring: the keyring daemon never took its bus name" >&2
  exit 1
fi
"$@"
