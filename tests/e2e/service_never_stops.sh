#!/usr/bin/env bash
# A running service that is asked to stop and never confirms: after the question, the setup
# gives up with its 10-second message, and the machine is as before: the directory the
# dialog created goes again.
source "$(dirname "$0")/lib.sh"

snapshot before
drive setup block QXTARVR "QX Tarv Trial Edition" start "$(winpath "$setup_exe")" \
  "${accept_licence[@]}" "${accept_directories[@]}" \
  dialog "QX Tarv Setup" text message "$service_question" click button1 \
  dialog "QX Tarv Setup" \
  text message 'The Installer failed to shut down the service within 10 seconds.\r\n\r\nReboot your computer, then run Setup again immediately after reboot.' \
  click button1 exit 1603
expect_unchanged before
