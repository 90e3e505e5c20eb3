#!/usr/bin/env bash
# What a run makes of an earlier installation's data folder: the program's own folder in
# other letter case means no separate data folder; an existing one is used and written again
# with its backslash, and opened to every user only when the record says an install made it;
# a missing one makes the earlier installation count for nothing.
source "$(dirname "$0")/lib.sh"

product_key='HKLM\Software\QX Software\QX Tarv'
reinstall() {  # log name
  drive "$1" start "$(winpath "$setup_exe")" "${accept_licence[@]}" \
    dialog "QX Tarv Setup" text message "$service_question" click button1 \
    "${installed_message[@]}" exit 0 running QXTarv.exe close QXTarv.exe
}

first_install

win reg add "$product_key" /v DataLocation /d 'c:\program files\qx tarv' /f >/dev/null
reinstall same_folder
expect_equal "DataLocation naming the program folder" 'c:\program files\qx tarv' "$(value "$product_key" DataLocation)"

mkdir -p "$drive_c/QX Data"
chmod 0755 "$drive_c/QX Data"
win reg add "$product_key" /v DataLocation /d 'C:\QX Data' /f >/dev/null
# Wine keeps of a folder's access only whether everyone may write (its mode bits).
reinstall not_recorded
expect_equal "DataLocation of its own" 'C:\QX Data\' "$(value "$product_key" DataLocation)"
[ -z "$(find "$drive_c/QX Data" -maxdepth 0 -perm -o+w)" ] || fail "a data folder no install made was opened to every user"
expect_equal "the record of a data folder made" '' "$(value "$product_key\Installed\Directories" Data)"

win reg add "$product_key\Installed\Directories" /v Data /d 'c:\qx data' /f >/dev/null
reinstall own_folder
expect_equal "DataLocation of its own" 'C:\QX Data\' "$(value "$product_key" DataLocation)"
expect_equal "Location" 'C:\Program Files\QX Tarv\' "$(value "$product_key" Location)"
# Every user may write in the data folder, and no user but the administrators in the program folder.
[ -n "$(find "$drive_c/QX Data" -maxdepth 0 -perm -o+w)" ] || fail "the data folder is closed to users"
[ -z "$(find "$drive_c/Program Files/QX Tarv" -maxdepth 0 -perm -o+w)" ] || fail "the program folder is open to every user"
expect_equal "the record of a data folder made" 'C:\QX Data\' "$(value "$product_key\Installed\Directories" Data)"

win reg add "$product_key" /v DataLocation /d 'C:\QX Gone' /f >/dev/null
drive missing_folder start "$(winpath "$setup_exe")" "${accept_licence[@]}" \
  dialog "Select Locations" text program_folder 'C:\Program Files\QX Tarv' click cancel exit 1602
