#!/usr/bin/env bash
# Install, uninstall, install again, restart: the uninstall queued its own file and the folder
# for deletion at the restart; the second install drops what was queued for its folders, so
# that the restart leaves it whole.
source "$(dirname "$0")/lib.sh"

first_install
u=$(uninstaller_name)
drive uninstall start "C:\\Program Files\\QX Tarv\\$u" \
  dialog "QX Tarv Uninstall" text message "Remove QX Tarv and all of its components?" click yes \
  dialog "QX Tarv Uninstall" click ok exit 3010
pending=$(value 'HKLM\System\CurrentControlSet\Control\Session Manager' PendingFileRenameOperations)
[[ $pending == *"QX Tarv"* ]] || fail "the uninstall queued nothing for the restart: $pending"
first_install again
win wineboot -r >/dev/null 2>&1
check_complete_install
