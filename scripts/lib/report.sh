# Sourced by the scripts that check things one by one (check-exe,
# check-consumer, release): one line per check, the result first, padded to
# eight columns, then what was checked:
#
#   ok      imports only DLLs that a bare Windows XP has
#   FAILED  Tarnwick.exe is stripped
#   skipped the zip's tarnwick-cli.exe: 32-bit Wine does not start here
#
# tools/check_exe.py prints its lines in the same form.

# How many FAILED lines have been reported.
REPORT_FAILURES=0

#   report ok|FAILED|skipped WHAT...
report() {
  local result=$1
  shift
  case $result in
    ok | skipped) ;;
    FAILED) REPORT_FAILURES=$((REPORT_FAILURES + 1)) ;;
    *)
      echo "report: unknown result '$result'" >&2
      return 2
      ;;
  esac
  printf '%-8s%s\n' "$result" "$*"
}
