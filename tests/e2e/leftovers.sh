#!/usr/bin/env bash
# Temporary files of the product's own form that a stopped setup left in the program folder
# (the earlier decimal form and the present one) are removed by the next setup and by the
# uninstaller; other files are left where they are.
source "$(dirname "$0")/lib.sh"

program=$drive_c/Program\ Files/QX\ Tarv
plant() {
  for name in '~qx1.tmp' '~qx100.tmp' '~qx0123abcd.tmp' '~QXFFFFFFFF.TMP'; do echo left >"$program/$name"; done
}

snapshot before
first_install
plant
echo mine >"$program/~qxnotours.tmp"
drive reinstall start "$(winpath "$setup_exe")" "${accept_licence[@]}" \
  dialog "QX Tarv Setup" text message "$service_question" click button1 \
  "${installed_message[@]}" exit 0 running QXTarv.exe close QXTarv.exe
expect_equal "what the reinstall left of the temporary files" '~qxnotours.tmp' \
  "$(cd "$program" && ls -d '~'* | sort)"
check_complete_install
rm "$program/~qxnotours.tmp"

plant
u=$(uninstaller_name)
drive uninstall start "C:\\Program Files\\QX Tarv\\$u" \
  "${uninstall_answers[@]}"
win wineboot -r >/dev/null 2>&1
expect_unchanged before
