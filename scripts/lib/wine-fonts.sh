# Sourced by scripts/lib/wine.sh (the test prefix) and scripts/run (the
# prefix Tarnwick runs in). Which font the dialogs' faces become under Wine
# is said once, in src/res/wine-fonts.reg, the file the zip gives users too.
# Wine's own replacements for them have no Chinese glyphs, so without it
# every caption is drawn as empty boxes.

# The registry file that maps the faces; scripts/run keeps a copy in its
# prefix to tell whether the prefix still has the current mapping.
wine_dialog_fonts_reg() {
  cat "$(dirname "${BASH_SOURCE[0]}")/../../src/res/wine-fonts.reg"
}

# Imports the mapping into $WINEPREFIX with the given Wine loader and waits
# until the registry is written to disk.
wine_map_dialog_fonts() {
  local wine=$1 reg status=0
  reg=$(mktemp "${TMPDIR:-/tmp}/tarnwick-fonts.XXXXXX") || return 1
  wine_dialog_fonts_reg >"$reg"
  timeout 60 "$wine" regedit "$reg" >/dev/null 2>&1 || status=1
  rm -f "$reg"
  timeout 60 "$(dirname "$wine")/wineserver" -w || status=1
  return "$status"
}
