#!/usr/bin/env bash
# A complete install with Wine playing the Windows version given as --version (win98, nt40,
# win2k, winxp or win10). On the 9x family the service program becomes a RunServices entry,
# recorded under "Values" and started at once, and no service is created.
source "$(dirname "$0")/lib.sh"
take_options version

win reg add 'HKCU\Software\Wine' /v Version /d "$version" /f >/dev/null
drive setup start "$(winpath "$setup_exe")" "${accept_licence[@]}" "${accept_directories[@]}" \
  "${installed_message[@]}" exit 0 running QXTarv.exe

u=$(uninstaller_name)
check_files "$u"
check_shortcuts "$u"
if [ "$version" != win98 ]; then
  check_registry_layout "$u"
  check_service_running
  exit 0
fi

run_key='Software\Microsoft\Windows\CurrentVersion\RunServices'
expect_equal "the RunServices entry" '"C:\Program Files\QX Tarv\QXTARVR.exe"' "$(value "HKLM\\$run_key" QXTARVR)"
expect_equal "the recorded run entry" "HKEY_LOCAL_MACHINE\\Software\\QX Software\\QX Tarv\\Installed\\Values
    Run.QXTARVR    REG_SZ    $run_key\\QXTARVR" "$(query 'HKLM\Software\QX Software\QX Tarv\Installed\Values')"
expect_equal "the recorded services" missing "$(query 'HKLM\Software\QX Software\QX Tarv\Installed\Services')"
expect_equal "the service" missing "$(query 'HKLM\System\CurrentControlSet\Services\QXTARVR')"
drive started running QXTARVR.exe
