#!/usr/bin/env bash
# An uninstall entry whose key cannot be created (a key of that name that grants nobody any
# access) fails the install with the refusal and 1603, and the install is undone: on a first
# install the machine is as before the run; on a reinstall over an earlier build of other
# content, whose service runs, the earlier files are back byte for byte, with their registry
# values and the service running again.
source "$(dirname "$0")/lib.sh"
dir=$drive_c/Program\ Files/QX\ Tarv
entry='Software\Microsoft\Windows\CurrentVersion\Uninstall\QXTarv'

refused=(dialog "QX Tarv Setup" text message 'The uninstall entry cannot be created.\r\nWindows Error #5.' progress click button1
  exit 1603)

make_earlier_build

# A first install.
drive deny deny "$entry"
snapshot before
drive first start "$(winpath "$setup_exe")" "${accept_licence[@]}" "${accept_directories[@]}" "${refused[@]}"
expect_unchanged before
drive allow allow "$entry"

# A reinstall over the earlier build.
drive earlier start "$(winpath "$earlier_setup")" "${accept_licence[@]}" "${accept_directories[@]}" \
  "${installed_message[@]}" exit 0 running QXTarv.exe close QXTarv.exe
u=$(uninstaller_name)
wait_service_running
drive deny_again deny "$entry"
snapshot before
drive reinstall start "$(winpath "$setup_exe")" "${accept_licence[@]}" \
  dialog "QX Tarv Setup" text message "$service_question" click button1 "${refused[@]}"
expect_earlier_build "$dir" "$u"
wait_service_running
expect_unchanged before

# With the key open again the install completes over it.
drive allow_again allow "$entry"
drive again start "$(winpath "$setup_exe")" "${accept_licence[@]}" \
  dialog "QX Tarv Setup" text message "$service_question" click button1 \
  "${installed_message[@]}" exit 0 running QXTarv.exe close QXTarv.exe
check_complete_install
