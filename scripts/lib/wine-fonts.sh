# Sourced by scripts/lib/wine.sh (the test prefix) and scripts/run (the
# prefix Tarnwick runs in): the one place that says which font the dialogs'
# faces become under Wine. Wine's own replacements for them have no Chinese
# glyphs, so without this every caption is drawn as empty boxes.

WINE_DIALOG_FONT="WenQuanYi Micro Hei"
WINE_DIALOG_FACES=("MS Shell Dlg" "MS Shell Dlg 2" "Tahoma" "SimSun")

# The registry file that maps the faces; scripts/run keeps a copy in its
# prefix to tell whether the prefix still has the current mapping.
wine_dialog_fonts_reg() {
  printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
  local face
  for face in "${WINE_DIALOG_FACES[@]}"; do
    printf '"%s"="%s"\r\n' "$face" "$WINE_DIALOG_FONT"
  done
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
