#!/usr/bin/env bash
# An add-on product (flags AddOn), packed with the same programs. Without its base product it
# says what is missing and writes nothing. Over an install of the base product it asks no
# directories, makes no announcement, and writes no uninstall entry of its own: the base
# product's entry stays as it was and the Uninstall key itself gets no values.
source "$(dirname "$0")/lib.sh"

snapshot before
drive alone watch "QX Tarv" start "$(winpath "$addon_setup")" \
  dialog "QX Tarv Setup" text message 'You must have QX Tarv installed on your computer\r\nto install QX Tarv Add-on' click button1 \
  exit 1603 announced no
expect_unchanged before

first_install
drive addon watch "QX Tarv" start "$(winpath "$addon_setup")" \
  dialog "User License Agreement" click accept announced no \
  dialog "QX Tarv Setup" text message "QX Tarv Add-on successfully installed." progress click button1 exit 0

u=$(uninstaller_name)
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
expect_equal "the Uninstall key's own entry" "" "$(value "$uninstall_key" UninstallString)$(value "$uninstall_key" DisplayName)"
expect_equal "the base product's entry" "\"C:\\Program Files\\QX Tarv\\$u\"" "$(value "$uninstall_key\\QXTarv" UninstallString)"
expect_equal "the recorded uninstall entry" 'Software\Microsoft\Windows\CurrentVersion\Uninstall\QXTarv' \
  "$(value 'HKLM\Software\QX Software\QX Tarv\Installed\Keys' Uninstall)"
check_shortcut "${menu}Uninstall QX Tarv.lnk" "C:\\Program Files\\QX Tarv\\$u" 'Uninstall QX Tarv'
