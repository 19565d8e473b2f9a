# Sourced by scripts: cleanup that adds to what the caller set up instead of
# replacing it. A plain `trap CMD EXIT` drops the caller's own handler, so a
# helper that sets one would leave the caller's temporary folders behind.

#   trap_add COMMAND [SIGNAL]
#
# Adds COMMAND to the handler of SIGNAL (EXIT when not given), after what was
# there already: the caller's own cleanup runs first, as it did before the
# helper came (check-fonts stops the Wine of a prefix that uses the display
# before wine_env_stop ends the display). What was there runs with set -e
# suspended, so that a step of it failing under set -e cannot skip COMMAND.
trap_add() {
  local command=$1 signal=${2:-EXIT} current=""
  # trap -p prints `trap -- 'HANDLER' SIGNAL`, quoted for the shell.
  local printed
  printed=$(trap -p "$signal")
  if [ -n "$printed" ]; then
    eval "set -- $printed"
    current=$3
  fi
  if [ -n "$current" ]; then
    # The newline ends a comment the handler may end with.
    trap -- "{ $current
} || true; $command" "$signal"
  else
    trap -- "$command" "$signal"
  fi
}
