# Sourced by scripts: a private Xvfb display and a private Wine prefix for
# running the Windows builds, torn down on exit.

# shellcheck source=wine-fonts.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine-fonts.sh"
# shellcheck source=xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
# shellcheck source=trap.sh
source "$(dirname "${BASH_SOURCE[0]}")/trap.sh"

WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

# Makes the environment and exports WINEPREFIX, WINEDEBUG, WINEDLLOVERRIDES
# and DISPLAY for it. Its teardown, wine_env_stop, is added to the caller's
# EXIT trap: a trap the caller set before still runs.
wine_env_start() {
  WINE_ENV_DIR=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-wine.XXXXXX")
  trap_add wine_env_stop EXIT
  export WINEPREFIX="$WINE_ENV_DIR/prefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="

  if ! xvfb_start "$WINE_ENV_DIR" 1280x1024x24; then
    echo "wine: Xvfb did not start" >&2
    return 1
  fi

  timeout 120 "$WINE64" wineboot -i >/dev/null 2>&1 || { echo "wine: prefix did not initialise" >&2; return 1; }
  wine_map_dialog_fonts "$WINE64" || { echo "wine: the dialog fonts could not be mapped" >&2; return 1; }
  return 0
}

# Safe under set -e: the server may have ended on its own already.
wine_env_stop() {
  if [ -n "${WINEPREFIX:-}" ]; then "$WINESERVER" -k >/dev/null 2>&1 || true; fi
  if [ -n "${XVFB_PID:-}" ]; then kill "$XVFB_PID" >/dev/null 2>&1 || true; fi
  if [ -n "${WINE_ENV_DIR:-}" ]; then rm -rf "$WINE_ENV_DIR"; fi
  return 0
}

# Runs a Windows program with a time limit; its exit status is passed on.
wine_run() {
  local limit=$1
  shift
  timeout "$limit" "$WINE64" "$@"
}

# --- 32-bit Wine ----------------------------------------------------------
# The shipped exe is 32-bit. The prefix made above is a 64-bit one, which runs
# 32-bit programs as 64-bit Windows does, through /usr/lib/wine/wine (the
# 32-bit loader; scripts/setup installs it and, on a kernel that cannot run
# 32-bit code, the user-mode emulation it needs).
WINE32=/usr/lib/wine/wine

# Is 32-bit Wine there and able to start a program?
wine32_ready() {
  [ -x "$WINE32" ] || return 1
  timeout 120 "$WINE32" cmd /c exit 0 >/dev/null 2>&1
}

# Runs a 32-bit Windows program with a time limit; its exit status is passed on.
wine32_run() {
  local limit=$1
  shift
  timeout "$limit" "$WINE32" "$@"
}
