# Sourced by scripts/run and by the scripts that check or picture what it
# shows: the Wine prefix Tarnwick runs in. It is Tarnwick's own, kept between
# runs, and never the user's default prefix, which we must not change.

# shellcheck source=wine-fonts.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine-fonts.sh"

RUN_WINE64=/usr/lib/wine/wine64

# TARNWICK_WINEPREFIX when set, else a folder in the user's data folder.
run_prefix_dir() {
  printf '%s\n' "${TARNWICK_WINEPREFIX:-${XDG_DATA_HOME:-$HOME/.local/share}/tarnwick/wine}"
}

# Makes the prefix ready: created and given the dialog font mapping on first
# use, the mapping imported again when it has changed since; otherwise
# nothing. A copy of the imported mapping, written last, marks it done, so an
# interrupted preparation is redone on the next start.
run_prefix_ready() {
  local prefix=$1
  local stamp="$prefix/tarnwick-fonts.reg"
  if [ -f "$stamp" ] && cmp -s "$stamp" <(wine_dialog_fonts_reg); then
    return 0
  fi
  if [ -f "$stamp" ]; then
    echo "run: updating the font mapping of Tarnwick's Wine prefix in $prefix" >&2
  else
    echo "run: preparing Tarnwick's own Wine prefix in $prefix" >&2
    echo "     (first start only; this takes a minute)" >&2
  fi
  mkdir -p "$prefix" || return 1
  # No Mono or Gecko: Tarnwick needs neither, and their installers would ask.
  # What wineboot says is kept, and shown only when it fails.
  local said status=0
  said=$(WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
         timeout 300 "$RUN_WINE64" wineboot -i 2>&1) || status=$?
  if [ "$status" -ne 0 ]; then
    echo "run: the Wine prefix in $prefix could not be created (wineboot ended with $status)" >&2
    [ -z "$said" ] || tail -n 20 <<<"$said" | sed 's/^/     /' >&2
    return 1
  fi
  if ! WINEPREFIX=$prefix WINEDEBUG=-all wine_map_dialog_fonts "$RUN_WINE64"; then
    echo "run: the dialog fonts could not be mapped in $prefix" >&2
    return 1
  fi
  wine_dialog_fonts_reg >"$stamp"
}
