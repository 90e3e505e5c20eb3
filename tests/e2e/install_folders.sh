#!/usr/bin/env bash
# The folders the setup writes into or opens, whatever planted them or spelled them: a program
# folder planted as a link, or as a folder open to everyone, is refused before anything is
# written; one planted closed, with files open to everyone in it, ends closed to ordinary
# users down to its last file; an
# earlier installation whose data folder names the program folder in another spelling, or
# the Windows or system folder, does not open them to everyone; an earlier program folder
# that is the Windows folder is refused. Wine keeps of access only whether everyone may write
# (the mode bits), so "closed" is seen as "no o+w".
source "$(dirname "$0")/lib.sh"

product_key='HKLM\Software\QX Software\QX Tarv'
program=$drive_c/Program\ Files/QX\ Tarv
# The setup's refusal of a folder, as the driver is told to expect it: the folder and why.
refusal() {
  printf '%s' "Setup cannot use the folder\r\n$1\r\nbecause $2\r\n\r\nSetup has changed nothing. Choose another folder and run Setup again."
}
open_to_everyone() { find "$1" -perm -o+w; }
expect_closed() {  # what
  local open
  open=$(open_to_everyone "$program")
  [ -z "$open" ] || fail "$1: open to every user: $open"
}

echo "== a program folder planted as a link"
mkdir -p "$drive_c/elsewhere/inner"
echo mine >"$drive_c/elsewhere/mine.txt"
chmod 0755 "$drive_c/elsewhere"
ln -s "$drive_c/elsewhere" "$program"
before=$(cd "$drive_c/elsewhere" && find . -printf '%p %m %s\n' | sort)
snapshot before_link
drive link start "$(winpath "$setup_exe")" "${accept_licence[@]}" "${accept_directories[@]}" \
  dialog "QX Tarv Setup" text message \
  "$(refusal 'C:\Program Files\QX Tarv\' 'its path leads through a junction, a symbolic link or a mount point.')" \
  click button1 exit 267
expect_equal "where the link leads" "$before" "$(cd "$drive_c/elsewhere" && find . -printf '%p %m %s\n' | sort)"
expect_unchanged before_link
rm "$program"

echo "== a program folder planted open to everyone"
mkdir -p "$program/sub"
echo planted >"$program/planted.txt"
echo planted >"$program/sub/inner.txt"
echo planted >"$program/QXTARVR.EXE"
chmod 0777 "$program" "$program/sub"
chmod 0666 "$program/planted.txt" "$program/sub/inner.txt" "$program/QXTARVR.EXE"
before=$(cd "$program" && find . -printf '%p %m %s\n' | sort)
snapshot before_open
drive open_planted start "$(winpath "$setup_exe")" "${accept_licence[@]}" "${accept_directories[@]}" \
  dialog "QX Tarv Setup" text message \
  "$(refusal 'C:\Program Files\QX Tarv\' 'it was there before and users other than administrators may change it.')" \
  click button1 exit 267
expect_equal "the planted folder" "$before" "$(cd "$program" && find . -printf '%p %m %s\n' | sort)"
expect_unchanged before_open

echo "== a program folder planted closed, with files in it open to everyone"
chmod 0755 "$program"
first_install planted
expect_closed "the planted folder"
cmp "$service_program" "$program/QXTARVR.EXE" || fail "QXTARVR.EXE was not replaced"

reinstall() {  # log name
  drive "$1" start "$(winpath "$setup_exe")" "${accept_licence[@]}" \
    dialog "QX Tarv Setup" text message "$service_question" click button1 \
    "${installed_message[@]}" exit 0 running QXTarv.exe close QXTarv.exe
}

echo "== an earlier data folder that is the program folder spelled otherwise"
n=0
for spelling in 'C:\Program Files\QX Tarv\.\' 'C:\\Program Files\\QX Tarv\' 'C:/Program Files/QX Tarv/'; do
  n=$((n + 1))
  win reg add "$product_key" /v DataLocation /d "$spelling" /f >/dev/null
  reinstall "spelling$n"
  expect_closed "with DataLocation $spelling"
  expect_equal "Location after DataLocation $spelling" 'C:\Program Files\QX Tarv\' "$(value "$product_key" Location)"
done

echo "== an earlier data folder that is the Windows or the system folder"
for folder in 'C:\windows\' 'C:\windows\system32\'; do
  n=$((n + 1))
  win reg add "$product_key" /v DataLocation /d "$folder" /f >/dev/null
  reinstall "windows$n"
  [ -z "$(find "$(unixpath "$folder")" -maxdepth 0 -perm -o+w)" ] || fail "$folder was opened to every user"
  expect_closed "with DataLocation $folder"
done

echo "== an earlier program folder that is the Windows folder"
win reg add "$product_key" /v Location /d 'C:\WINDOWS' /f >/dev/null
win reg delete "$product_key" /v DataLocation /f >/dev/null
snapshot before_windows
drive root_program start "$(winpath "$setup_exe")" "${accept_licence[@]}" \
  dialog "QX Tarv Setup" text message "$(refusal 'C:\windows\' 'it is the root of a drive or holds the Windows folder.')" \
  click button1 exit 267
expect_unchanged before_windows
[ -z "$(find "$drive_c/windows" -maxdepth 0 -perm -o+w)" ] || fail "the Windows folder was opened"

echo "== earlier folders spelt as device paths"
win reg add "$product_key" /v Location /d 'C:\Program Files\QX Tarv\' /f >/dev/null
n=0
for case in 'DataLocation|\\?\C:\windows\' 'DataLocation|\\.\C:\windows\' 'Location|\\?\C:\Program Files\QX Tarv\' \
  'Location|\\.\C:\Program Files\QX Tarv\'; do
  n=$((n + 1))
  name=${case%%|*} spelling=${case#*|}
  win reg add "$product_key" /v "$name" /d "$spelling" /f >/dev/null
  snapshot "before_device$n"
  drive "device$n" start "$(winpath "$setup_exe")" "${accept_licence[@]}" \
    dialog "QX Tarv Setup" text message "$(refusal "$spelling" 'its path is a network or device path, not a folder on a drive named by its letter.')" \
    click button1 exit 267
  expect_unchanged "before_device$n"
  [ -z "$(find "$drive_c/windows" -maxdepth 0 -perm -o+w)" ] || fail "$spelling: the Windows folder was opened"
  win reg add "$product_key" /v Location /d 'C:\Program Files\QX Tarv\' /f >/dev/null
  win reg delete "$product_key" /v DataLocation /f >/dev/null 2>&1 || true
done
