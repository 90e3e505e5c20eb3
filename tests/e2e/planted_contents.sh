#!/usr/bin/env bash
# A program folder planted closed, with what it holds open to everyone: a file that is also
# named outside the folder (a hard link) stops the install before anything is written, and
# the file outside keeps its access; names outside the system's code page and a path longer
# than MAX_PATH are closed like any other entry. Wine keeps of access only whether everyone
# may write (the mode bits).
source "$(dirname "$0")/lib.sh"

program=$drive_c/Program\ Files/QX\ Tarv

echo "== a file also named outside the folder"
mkdir -p "$program"
chmod 0755 "$program"
echo outside >"$drive_c/outside.txt"
chmod 0600 "$drive_c/outside.txt"
ln "$drive_c/outside.txt" "$program/linked.txt"
drive hard_link start "$(winpath "$setup_exe")" "${accept_licence[@]}" "${accept_directories[@]}" \
  dialog "QX Tarv Setup" text message 'Setup cannot close the folder\r\nC:\Program Files\QX Tarv\\r\nto users other than administrators: it cannot change\r\nlinked.txt\r\n\r\nRemove it, or choose another folder, and run Setup again.' \
  click button1 exit 267
expect_equal "the file outside" "600 outside" "$(stat -c %a "$drive_c/outside.txt") $(cat "$drive_c/outside.txt")"
expect_equal "the folder after the refusal" "linked.txt" "$(ls "$program")"
expect_equal "the product key" "missing" "$(query 'HKLM\Software\QX Software\QX Tarv')"
rm "$program/linked.txt"

echo "== names outside the code page and a path longer than MAX_PATH"
mkdir -p "$program/папка"
echo planted >"$program/файл.txt"
echo planted >"$program/папка/внутри.txt"
deep=$program
for part in 1 2 3 4 5 6; do deep=$deep/$(printf 'level%s-%040d' "$part" 0); done
mkdir -p "$deep"
echo planted >"$deep/bottom.txt"
[ ${#deep} -gt 300 ] || fail "the deep path is too short: ${#deep}"
find "$program" -mindepth 1 -type d -exec chmod 0777 {} +
find "$program" -type f -exec chmod 0666 {} +
first_install
open=$(find "$program" -perm -o+w)
[ -z "$open" ] || fail "open to every user after the install: $open"
check_complete_install
