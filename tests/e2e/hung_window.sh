#!/usr/bin/env bash
# Another program's window on the desktop has stopped reading its messages: the setup run
# again over a complete install still shows its licence within a few seconds, and the
# product's running programs still close when it announces itself.
source "$(dirname "$0")/lib.sh"

drive first start "$(winpath "$setup_exe")" "${accept_licence[@]}" "${accept_directories[@]}" \
  "${installed_message[@]}" exit 0 running QXTarv.exe
win 'C:\Program Files\QX Tarv\QXTarvh.exe' >/dev/null 2>&1 &

# The hung window is new, so the system does not yet know it as hung: the setup waits for it
# as long as it waits for any window.
drive again running QXTarvh.exe hang "A program that does not respond" watch "QX Tarv" \
  start "$(winpath "$setup_exe")" within 10000 dialog "User License Agreement" announced yes \
  absent QXTarv.exe absent QXTarvh.exe click accept \
  dialog "QX Tarv Setup" text message "$service_question" click button1 \
  "${installed_message[@]}" exit 0 running QXTarv.exe
grep -F 'shown' "$work/again.log"  # how long the licence took
check_complete_install
