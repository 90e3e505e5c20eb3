#!/usr/bin/env bash
# Products with other flags, packed with the same programs: with flags 0 the final message is
# one sentence and only the uninstaller gets a shortcut; with ProgramShortcuts alone the
# message tells how to start the program, which gets its Start-menu and desktop shortcuts.
# Neither starts the program.
#
#   other_flags.sh --setup plain|desktop --title TITLE --flags FLAGS     (the product's setup, title, flags)
source "$(dirname "$0")/lib.sh"
take_options setup title flags
product_setup=$(setup_named "$setup")

message="$title successfully installed."
[ "$flags" = 2 ] && message+='\r\n\r\nYou can start QX Tarv by double-clicking\r\non the QX Tarv icon on your desktop.'
drive setup start "$(winpath "$product_setup")" \
  dialog "User License Agreement" text licence "A licence for testing." click accept "${accept_directories[@]}" \
  dialog "QX Tarv Setup" text message "$message" click button1 exit 0 absent QXTarv.exe

u=$(uninstaller_name)
check_shortcut "${menu}Uninstall QX Tarv.lnk" "C:\\Program Files\\QX Tarv\\$u" 'Uninstall QX Tarv'
[ ! -e "$(unixpath "${menu}QX Tarv Help.lnk")" ] || fail "a help shortcut was made"
if [ "$flags" = 2 ]; then
  check_shortcut "${menu}QX Tarv.lnk" 'C:\Program Files\QX Tarv\QXTarv.exe' 'QX Tarv'
  check_shortcut "${desktop}QX Tarv.lnk" 'C:\Program Files\QX Tarv\QXTarv.exe' 'QX Tarv'
else
  [ ! -e "$(unixpath "${menu}QX Tarv.lnk")" ] && [ ! -e "$(unixpath "${desktop}QX Tarv.lnk")" ] ||
    fail "program shortcuts were made"
fi
