#!/usr/bin/env bash
# Install, then remove with the installed uninstaller: once Windows has restarted (the
# uninstaller's own file goes then), the machine is as it was before, and the service is gone.
source "$(dirname "$0")/lib.sh"

snapshot before
first_install
u=$(uninstaller_name)
drive uninstall start "C:\\Program Files\\QX Tarv\\$u" \
  "${uninstall_answers[@]}"
expect_equal "the service" missing "$(query 'HKLM\System\CurrentControlSet\Services\QXTARVR')"
win wineboot -r >/dev/null 2>&1
expect_unchanged before
