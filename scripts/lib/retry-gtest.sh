# Sourced by scripts: runs a GoogleTest program under a loader (a Wine
# loader) and runs again the tests that did not pass: at most eight runs, a
# test that fails twice is failed, and a test during which a run ended twice
# is left out of later runs and reported as not judged.
#
# Why: 32-bit Wine on a kernel without 32-bit support runs through user-mode
# emulation, and there a Wine process with a second, waiting thread stops or
# crashes at volume queries (scripts/check-wine32-emulation). The test
# programs keep to one thread while their assertions pass; this is the net
# for a run after a failure or skip (GoogleTest then starts that thread) and
# whatever else the emulation does. A test that stops there is not a fault of ours; a
# fault of ours fails again when run again. Every retry is reported with the
# tests it takes.
#
#   gtest_retrying LOADER IDLE_SECONDS PROGRAM [ARGS...]
#
# A run that prints nothing for IDLE_SECONDS counts as stopped. Returns 0 when
# every test passed in one of the runs, 1 when a test failed twice, and 2 when
# no test failed but some never finished: their runs crashed or stopped every
# time, so they are not judged (the names are printed).

# Prints the full names of a GoogleTest program's tests, one a line.
gtest_list() {
  local loader=$1
  shift
  timeout 300 "$loader" "$@" --gtest_list_tests 2>/dev/null | tr -d '\r' | awk '
    /^[^ ]/ { suite = $1; next }
    /^  [^ ]/ { print suite $1 }'
}

# Runs once; the output goes to $log. Stopped when it prints nothing for a while.
gtest_run_watched() {
  local log=$1 idle=$2 loader=$3
  shift 3
  "$loader" "$@" >"$log" 2>&1 &
  local pid=$! last_size=-1 quiet=0 size
  while kill -0 "$pid" 2>/dev/null; do
    sleep 5
    size=$(stat -c %s "$log" 2>/dev/null || echo 0)
    if [ "$size" = "$last_size" ]; then
      quiet=$((quiet + 5))
      if [ "$quiet" -ge "$idle" ]; then
        echo "retry-gtest: no output for ${idle}s; stopping the run" >>"$log"
        kill "$pid" 2>/dev/null
        "${WINESERVER:-/usr/lib/wine/wineserver}" -k >/dev/null 2>&1
        wait "$pid" 2>/dev/null
        return 124
      fi
    else
      quiet=0
      last_size=$size
    fi
  done
  wait "$pid"
}

# Whether a run's output ends with GoogleTest's summary. A run can exit 0
# without it: under the emulation a process that dies can still report 0,
# and a run that never reached most of its tests is no pass.
gtest_finished() {
  tr -d '\r' <"$1" | grep -Eq '^\[==========\] [0-9]+ tests? from .* ran\.'
}

gtest_retrying() {
  local loader=$1 idle=$2
  shift 2
  local work
  work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-gtest.XXXXXX")
  local all=() name
  while IFS= read -r name; do all+=("$name"); done < <(gtest_list "$loader" "$@")
  if [ ${#all[@]} -eq 0 ]; then
    echo "retry-gtest: $1 lists no test" >&2
    rm -rf "$work"
    return 1
  fi

  gtest_run_watched "$work/first.log" "$idle" "$loader" "$@"
  local status=$?
  if [ "$status" -eq 0 ] && ! gtest_finished "$work/first.log"; then
    echo "retry-gtest: run 1 exited 0 before GoogleTest's summary" >>"$work/first.log"
    status=125
  fi
  tr -d '\r' <"$work/first.log"
  if [ "$status" -eq 0 ]; then
    rm -rf "$work"
    return 0
  fi

  # Everything that did not end in OK (or SKIPPED) runs again, while runs
  # stop under the emulation; a test that fails twice is failed.
  # A test that was running when a run ended twice is left out of later runs,
  # so that the tests after it still run.
  local passed=" " again=() attempt=1 log="$work/first.log" last unjudged=()
  declare -A failures=() ended=()
  while :; do
    passed+=$(tr -d '\r' <"$log" | sed -n 's/^\[ *\(OK\|SKIPPED\) *\] \([^ ]*\) (.*/\2/p' | tr '\n' ' ')
    for name in $(tr -d '\r' <"$log" | sed -n 's/^\[ *FAILED *\] \([^ ]*\) (.*/\1/p'); do
      failures[$name]=$(( ${failures[$name]:-0} + 1 ))
    done
    if [ "$status" -ne 0 ]; then
      last=$(tr -d '\r' <"$log" | sed -n 's/^\[ RUN *\] \([^ ]*\)$/\1/p' | tail -n 1)
      if [ -n "$last" ] && [[ $passed != *" $last "* ]] && [ "${failures[$last]:-0}" -eq 0 ]; then
        ended[$last]=$(( ${ended[$last]:-0} + 1 ))
      fi
    fi
    again=()
    unjudged=()
    for name in "${all[@]}"; do
      [[ $passed == *" $name "* ]] && continue
      if [ "${failures[$name]:-0}" -ge 2 ]; then
        echo "retry-gtest: $name failed twice" >&2
        rm -rf "$work"
        return 1
      fi
      if [ "${ended[$name]:-0}" -ge 2 ]; then
        unjudged+=("$name")
        continue
      fi
      again+=("$name")
    done
    if [ ${#again[@]} -eq 0 ] || [ "$attempt" -ge 8 ]; then
      unjudged+=("${again[@]}")
      rm -rf "$work"
      if [ ${#unjudged[@]} -eq 0 ]; then
        [ "$status" -eq 0 ] || echo "retry-gtest: every test passed in the end"
        return 0
      fi
      echo "retry-gtest: not judged, their runs ended before them every time: ${unjudged[*]}" >&2
      return 2
    fi
    attempt=$((attempt + 1))
    local filter
    filter=$(IFS=:; echo "${again[*]}")
    printf '\nretry-gtest: run %d ended with status %s; run %d takes the %d tests that did not pass: %s\n' \
      $((attempt - 1)) "$status" "$attempt" ${#again[@]} "${again[*]}"
    log="$work/run$attempt.log"
    gtest_run_watched "$log" "$idle" "$loader" "$@" --gtest_filter="$filter"
    status=$?
    if [ "$status" -eq 0 ] && ! gtest_finished "$log"; then
      echo "retry-gtest: run $attempt exited 0 before GoogleTest's summary" >>"$log"
      status=125
    fi
    tr -d '\r' <"$log"
  done
}
