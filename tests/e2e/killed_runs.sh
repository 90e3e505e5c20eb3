#!/usr/bin/env bash
# Setups killed at exact points (a test build's kill points: QX_KILL_AT), each case against a
# snapshot of the machine taken before it.
#   --part first|reinstall: a first install, or a reinstall over an earlier build, killed at each
#     journal record from the service's first record to the commit's mark (just after the record
#     is written, and just before the next one, its step done), then the quiet
#     uninstaller, then a restart: no service, no product file, no product key; the uninstaller
#     ends 1603 where the undo left nothing installed, else 3010 (its own file goes at the restart).
#   --part commit: a reinstall killed at each step of its commit (after the mark, after each
#     set-aside file), then the setup again (cancelled at the licence, after its recovery): the
#     new build whole, byte for byte, with its registry and entry, never a mix.
source "$(dirname "$0")/lib.sh"
take_options part
dir=$drive_c/Program\ Files/QX\ Tarv
journal='HKLM\Software\QX Software\QX Tarv\Journal'

setup_stub=$kill_point_stub make_earlier_build
kill_setup=$work/kill_setup.exe
"$qxpack" --stub "$kill_point_stub" --out "$kill_setup" "$main_program=qxtarv.exe" "$help_program=qxtarvh.exe" \
  "$service_program=qxtarvr.exe" "$uninstaller_program=brnq.exe" >/dev/null

# Quiet runs log beside the case's files, not in the machine's temporary folder.
quiet_setup() {  # name, setup, exit code, kill point (empty: none)
  QX_KILL_AT=$4 drive "$1" args "/quiet /log=$(winpath "$work/$1.setup.log")" start "$(winpath "$2")" ended "$3"
}
set_aside_files() { find "$drive_c" -path "$drive_c/windows" -prune -o -name '~qxold*.tmp' -print | wc -l; }
# The journal's records left by a killed run, one "NUMBER KIND" a line (the kind's byte in hex).
journal_records() {
  win reg query "$journal" 2>/dev/null | tr -d '\r' | sed -n 's/^    \([0-9]\{8\}\)    REG_BINARY    ..\(..\).*/\1 \2/p'
}
# The first service record (stopped, created or reconfigured) and the commit's mark of a run
# killed just after its mark, when the journal holds every record of the run.
find_records() {  # setup
  quiet_setup probe "$1" 9 commit:0
  journal_records >"$work/records.txt"
  first_service=$(awk '$2 == "06" || $2 == "07" || $2 == "08" { print $1 + 0; exit }' "$work/records.txt")
  mark=$(awk '$2 == "09" { print $1 + 0 }' "$work/records.txt")
  [ -n "$first_service" ] && [ -n "$mark" ] || fail "the journal's records: $(cat "$work/records.txt")"
  echo "records $first_service to $mark"
}
check_removed() {  # when
  expect_equal "the service$1" missing "$(query 'HKLM\System\CurrentControlSet\Services\QXTARVR')"
  [ ! -e "$dir" ] || fail "product files remain$1: $(ls "$dir")"
  expect_equal "the product key$1" missing "$(query 'HKLM\Software\QX Software')"
  expect_unchanged clean
}
# The quiet uninstaller after a run killed at the kill point, then the restart.
uninstall_after_kill() {  # name, kill point, exit code
  local u
  u=$(uninstaller_name)
  drive "uninstall_$1" args "/quiet /log=$(winpath "$work/$1.uninstall.log")" start "C:\\Program Files\\QX Tarv\\$u" ended "$3"
  expect_equal "the service after the uninstall ($2)" missing "$(query 'HKLM\System\CurrentControlSet\Services\QXTARVR')"
  win wineboot -r >/dev/null 2>&1
  check_removed " ($2)"
}

snapshot clean
case $part in
  first)
    find_records "$kill_setup"
    uninstall_after_kill probe commit:0 3010  # the commit finished first, then the product removed
    for ((n = first_service; n <= mark; n++)); do
      for point in "record:$n" "noting:$((n + 1))"; do
        ((n == mark)) && [ "$point" != "record:$n" ] && break
        quiet_setup "kill_${point/:/_}" "$kill_setup" 9 "$point"
        [ "$point" = "record:$mark" ] && code=3010 || code=1603
        uninstall_after_kill "${point/:/_}" "$point" "$code"
      done
    done
    ;;
  reinstall)
    quiet_setup earlier "$earlier_setup" 0 ""
    find_records "$kill_setup"
    uninstall_after_kill probe commit:0 3010
    for ((n = first_service; n <= mark; n++)); do
      for point in "record:$n" "noting:$((n + 1))"; do
        ((n == mark)) && [ "$point" != "record:$n" ] && break
        quiet_setup "earlier_${point/:/_}" "$earlier_setup" 0 ""
        quiet_setup "kill_${point/:/_}" "$kill_setup" 9 "$point"
        uninstall_after_kill "${point/:/_}" "$point" 3010
      done
    done
    ;;
  commit)
    quiet_setup earlier "$earlier_setup" 0 ""
    quiet_setup probe "$kill_setup" 9 commit:0
    set_aside=$(journal_records | awk '$2 == "02"' | wc -l)
    ((set_aside >= 4)) || fail "the reinstall set aside only $set_aside files"
    for ((n = 0; n <= set_aside; n++)); do
      ((n == 0)) || { quiet_setup "earlier_$n" "$earlier_setup" 0 ""; quiet_setup "kill_$n" "$kill_setup" 9 "commit:$n"; }
      [ "$(set_aside_files)" = $((set_aside - n)) ] || fail "commit:$n: $(set_aside_files) set-aside files left of $set_aside"
      drive "again_$n" start "$(winpath "$kill_setup")" dialog "User License Agreement" click cancel exit 1602
      check_complete_install
      expect_equal "the journal (commit:$n)" missing "$(query "$journal")"
      [ "$(set_aside_files)" = 0 ] || fail "set-aside files were left (commit:$n)"
    done
    ;;
  *) fail "unknown part $part" ;;
esac
