# Sourced by scripts/lib/wine.sh (the test environment) and scripts/screenshot:
# a private virtual display, on a number Xvfb picks itself so that it never
# takes one already in use.

#   xvfb_start DIR SCREEN
#
# Starts Xvfb with one screen of SCREEN (e.g. 1280x1024x24), without TCP,
# and exports DISPLAY for it; XVFB_PID is its process, for the caller to end.
# DIR is a folder of the caller's where a fifo is made for a moment. Returns
# 1 when no display came up within 20 seconds (Xvfb is then ended).
xvfb_start() {
  local dir=$1 screen=$2
  local fifo="$dir/display" number
  mkfifo "$fifo" || return 1
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  if ! read -r -t 20 number <"$fifo"; then
    kill "$XVFB_PID" >/dev/null 2>&1 || true
    XVFB_PID=""
    rm -f "$fifo"
    return 1
  fi
  # The display number is read; the fifo is not needed any more.
  rm -f "$fifo"
  export DISPLAY=":$number"
}
