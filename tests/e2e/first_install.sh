#!/usr/bin/env bash
# A first install accepting everything, announced to the programs that watch for it, then the
# machine looked at: the registry, the files, the shortcuts, the Add/Remove Programs list and
# the service.
#
#   first_install.sh [--setup sample|lzma]     (the setup installed: sample unless given)
source "$(dirname "$0")/lib.sh"
take_options setup=sample
setup_exe=$(setup_named "$setup")

drive setup watch "QX Tarv" start "$(winpath "$setup_exe")" \
  "${accept_licence[@]}" announced yes "${accept_directories[@]}" \
  dialog "QX Tarv Setup" text message "QX Tarv Trial Edition successfully installed." progress click button1 \
  exit 0 running QXTarv.exe
check_complete_install
win uninstaller --list | tr -d '\r' >"$work/programs.txt"
grep -qxF 'QXTarv|||QX Tarv' "$work/programs.txt" || fail "Add/Remove Programs: $(cat "$work/programs.txt")"
