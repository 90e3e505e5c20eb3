#!/usr/bin/env bash
# Install, then remove while the product's main and help programs are still running: the
# uninstaller asks them to close as the setup does and waits for them, so that only the
# uninstaller itself is left for the restart, and after it nothing of the product remains.
# A hung window of another program on the desktop does not hold the uninstaller up.
source "$(dirname "$0")/lib.sh"

snapshot before
drive first start "$(winpath "$setup_exe")" "${accept_licence[@]}" "${accept_directories[@]}" \
  "${installed_message[@]}" exit 0 running QXTarv.exe
win 'C:\Program Files\QX Tarv\QXTarvh.exe' >/dev/null 2>&1 &
u=$(uninstaller_name)
drive uninstall running QXTarvh.exe running QXTarv.exe hang "A program that does not respond" start "C:\\Program Files\\QX Tarv\\$u" \
  "${uninstall_answers[@]}" absent QXTarv.exe absent QXTarvh.exe absent QXTARVR.EXE
expect_equal "what waits for the restart" "$u" "$(ls "$drive_c/Program Files/QX Tarv")"
expect_equal "the service" missing "$(query 'HKLM\System\CurrentControlSet\Services\QXTARVR')"
win wineboot -r >/dev/null 2>&1
[ ! -e "$drive_c/Program Files/QX Tarv" ] || fail "C:\\Program Files\\QX Tarv is still there after the restart"
expect_unchanged before
