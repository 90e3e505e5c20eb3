#!/usr/bin/env bash
# A large product's copy stopped part-way, on a first install and on a reinstall whose service
# runs: cancelled at several moments (the question, then 1602 and the machine as before), a
# close request and a log-off (both refused: the install completes), and the setup killed at
# ten random moments (the next run undoes what the killed one did, then installs; nothing of
# the killed runs remains).
source "$(dirname "$0")/lib.sh"
dir=$drive_c/Program\ Files/QX\ Tarv

code_dir=/usr/lib/i386-linux-gnu/wine/i386-windows
[ -d "$code_dir" ] || code_dir=$(dirname "$(i686-w64-mingw32-gcc -print-libgcc-file-name)")
large=$work/QXTarv.exe
{
  cat "$main_program"
  (set +o pipefail; find "$code_dir" -maxdepth 1 -type f \( -name '*.dll' -o -name '*.a' \) | sort |
    xargs cat 2>/dev/null | head -c $((8 << 20)))
  head -c $((96 << 20)) /dev/urandom | tr '\000-\377' 'A-Za-z0-9+/A-Za-z0-9+/A-Za-z0-9+/A-Za-z0-9+/'
  head -c $((64 << 20)) /dev/urandom
  head -c $((128 << 20)) /dev/zero
} >"$large"
large_setup=$work/large_setup.exe
"$qxpack" --stub "$setup_stub" --out "$large_setup" "$large=qxtarv.exe" "$help_program=qxtarvh.exe" \
  "$service_program=qxtarvr.exe" "$uninstaller_program=brnq.exe" >/dev/null
main_program=$large
setup=$(winpath "$large_setup")

cancel_question='Do you want to cancel the installation?\r\n\r\nEverything installed so far will be removed.'
cancelled=(dialog "QX Tarv Setup" text message "$cancel_question" click button1 exit 1602)
# The run's journal and whatever a stopped run left in the folder.
check_no_leftovers() {
  expect_equal "the journal" missing "$(query 'HKLM\Software\QX Software\QX Tarv\Journal')"
  [ -z "$(cd "$dir" && ls | grep -i '\.tmp$')" ] || fail "temporary or set-aside files were left: $(ls "$dir")"
}
copy_ms() { tr -d '\r' <"$work/$1.log" | sed -n 's/^copy \([0-9]*\) ms$/\1/p' | head -1; }
# A random moment of the main program's copy, which moves the bar from 3/7 to 4/7 of its
# length: the uninstaller is written by then, and much is left to do.
within_main_program() { echo "bar:$((430 + RANDOM % 140))"; }
kill_during() {  # name, moment, the driver's commands up to the progress dialog
  local name=$1 moment=$2
  shift 2
  echo "$name: killed at $moment"
  drive "$name" "$@" during "$moment" kill
}

# A first install, cancelled soon after its copy starts, and one killed then: the next run
# undoes it and, there being no earlier installation, asks for the directories again.
snapshot clean
drive first_cancel start "$setup" "${accept_licence[@]}" "${accept_directories[@]}" during bar:450 cancel "${cancelled[@]}"
expect_unchanged clean
kill_during first_kill "$(within_main_program)" start "$setup" "${accept_licence[@]}" "${accept_directories[@]}"
[ -d "$dir" ] || fail "the killed run had not begun to copy"
drive after_kill start "$setup" "${accept_licence[@]}" dialog "Select Locations" click cancel exit 1602
expect_unchanged clean
# The uninstaller of a killed first install undoes it too; its own file and the folder go at
# the restart.
kill_during first_kill_again "$(within_main_program)" start "$setup" "${accept_licence[@]}" "${accept_directories[@]}"
drive uninstall_killed start "C:\\Program Files\\QX Tarv\\$(uninstaller_name)" \
  dialog "QX Tarv Uninstall" text message "QX Tarv is not installed on this computer, or it has been removed already." \
  click ok exit 1603
win wineboot -r >/dev/null 2>&1
expect_unchanged clean

# The whole install, which tells how long its copy takes.
drive install start "$setup" "${accept_licence[@]}" "${accept_directories[@]}" \
  "${installed_message[@]}" exit 0 running QXTarv.exe close QXTarv.exe
copy=$(copy_ms install)
echo "the copy took $copy ms"
check_complete_install
snapshot installed

reinstall=(start "$setup" "${accept_licence[@]}" dialog "QX Tarv Setup" text message "$service_question" click button1)
# The main program's copy moves the bar from 3/7 to 4/7 of its length.
for moment in 435 500 565; do
  drive "cancel_$moment" "${reinstall[@]}" during "bar:$moment" cancel "${cancelled[@]}"
  wait_service_running
  check_files "$(uninstaller_name)"
  expect_unchanged installed
done

# A close request and a log-off during the copy are refused; the install completes in time.
for action in close logoff; do
  drive "$action" "${reinstall[@]}" during bar:460 "$action" \
    "${installed_message[@]}" exit 0 running QXTarv.exe close QXTarv.exe
  check_complete_install
  check_no_leftovers
done

# Killed at random moments of the copy; each next run first undoes the killed one.
for run in 1 2 3 4 5 6 7; do
  # Half of them within the main program's copy, half at any time of a run's copy.
  if ((run % 2)); then moment=$(within_main_program); else moment=$((RANDOM % copy)); fi
  kill_during "kill_$run" "$moment" "${reinstall[@]}"
  drive "after_kill_$run" "${reinstall[@]}" "${installed_message[@]}" exit 0 running QXTarv.exe close QXTarv.exe
  check_complete_install
  check_no_leftovers
done
# The uninstaller after a killed reinstall: it undoes the killed run first, then removes the
# product; after the restart the machine is as it was before the first install.
kill_during last_kill "$(within_main_program)" "${reinstall[@]}"
drive uninstall start "C:\\Program Files\\QX Tarv\\$(uninstaller_name)" \
  dialog "QX Tarv Uninstall" text message "Remove QX Tarv and all of its components?" click yes \
  dialog "QX Tarv Uninstall" click ok exit 3010
win wineboot -r >/dev/null 2>&1
expect_unchanged clean
rm -f "$large" "$large_setup"
