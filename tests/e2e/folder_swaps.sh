#!/usr/bin/env bash
# The program folder swapped for a link while the setup works in it (as soon as it is made,
# once its first file is in place, once the service's program is in place): no file of the
# product lands where the link leads and the service is never installed from there. Then the
# data folder swapped for a link while a reinstall closes the program folder: what the link
# leads to keeps its access. Wine follows a Unix link as Windows does a junction, and keeps of
# access only whether everyone may write (the mode bits).
source "$(dirname "$0")/lib.sh"

program=$drive_c/Program\ Files/QX\ Tarv
target=$drive_c/target
mode_of() { stat -c %a "$1"; }

# In the background: once the trigger holds, the program folder is renamed and a link to the
# target put in its place.
swap_program_when() {  # trigger: folder, first_file or service
  local trigger=$1
  (
    end=$((SECONDS + 60))
    while [ $SECONDS -lt $end ]; do
      case $trigger in
        folder) [ -d "$program" ] ;;
        first_file) compgen -G "$program/*.exe" >/dev/null ;;
        service) [ -e "$program/QXTARVR.EXE" ] ;;
      esac && break
    done
    mv "$program" "$program.moved" && ln -s "$target" "$program"
  ) &
  watcher=$!
}

for moment in folder first_file service; do
  echo "== the program folder swapped for a link: $moment"
  rm -rf "$program" "$program.moved" "$target"
  mkdir "$target"
  chmod 0755 "$target"
  swap_program_when "$moment"
  # Refused as a folder (267) or as a failed copy (1603), by when the swap lands; undone either way.
  drive "swap_$moment" start "$(winpath "$setup_exe")" "${accept_licence[@]}" "${accept_directories[@]}" \
    dialog "QX Tarv Setup" click button1 exit '267|1603'
  wait "$watcher"
  [ -L "$program" ] || fail "$moment: the folder was not swapped"
  expect_equal "$moment: where the link leads" "" "$(ls -A "$target")"
  expect_equal "$moment: the access where the link leads" 755 "$(mode_of "$target")"
  expect_equal "$moment: the service" "missing" "$(query 'HKLM\System\CurrentControlSet\Services\QXTARVR')"
  rm "$program"
done

echo "== the data folder swapped for a link while a reinstall closes the program folder"
rm -rf "$program" "$program.moved" "$target"
first_install
data=$drive_c/QX\ Data
mkdir "$data" "$target"
chmod 0755 "$data" "$target"
win reg add 'HKLM\Software\QX Software\QX Tarv' /v DataLocation /d 'C:\QX Data' /f >/dev/null
# Closing the program folder sets each file's access again, which changes its status time.
before=$(stat -c %z "$program/QXTARVR.EXE")
(
  end=$((SECONDS + 60))
  while [ $SECONDS -lt $end ] && [ "$(stat -c %z "$program/QXTARVR.EXE")" = "$before" ]; do :; done
  mv "$data" "$data.moved" && ln -s "$target" "$data"
) &
watcher=$!
drive data_swap start "$(winpath "$setup_exe")" "${accept_licence[@]}" \
  dialog "QX Tarv Setup" text message "$service_question" click button1 \
  "${installed_message[@]}" exit 0 running QXTarv.exe close QXTarv.exe
wait "$watcher"
[ -L "$data" ] || fail "the data folder was not swapped"
expect_equal "the access where the data folder's link leads" 755 "$(mode_of "$target")"
