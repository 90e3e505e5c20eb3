#!/usr/bin/env bash
# A copy that fails on a file another program holds open. On a first install the product key
# and its Installed record stay, without "Location", so the next run asks for the directories
# again. On a reinstall the earlier "Location" is not written again.
source "$(dirname "$0")/lib.sh"

locked_message() { echo "The $1 cannot be created.\\r\\nWindows Error #32."; }

mkdir -p "$drive_c/QX Tarv"
touch "$drive_c/QX Tarv/QXTarv.exe"
drive first lock 'C:\QX Tarv\QXTarv.exe' start "$(winpath "$setup_exe")" \
  "${accept_licence[@]}" "${accept_directories[@]}" \
  dialog "QX Tarv Setup" text 12 "$(locked_message QXTarv.exe)" progress click 101 exit 1603
u=$(uninstaller_name)
expect_equal "the product key after the failed copy" "HKEY_LOCAL_MACHINE\\Software\\QX Software\\QX Tarv
HKEY_LOCAL_MACHINE\\Software\\QX Software\\QX Tarv\\Installed
HKEY_LOCAL_MACHINE\\Software\\QX Software\\QX Tarv\\Installed\\Files
    $u    REG_SZ    C:\\QX Tarv\\$u
    QXTarv.exe    REG_SZ    C:\\QX Tarv\\QXTarv.exe" "$(query 'HKLM\Software\QX Software')"
expect_equal "the uninstall entry" missing "$(query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QXTarv')"
[ ! -e "$(unixpath "$menu")" ] || fail "shortcuts were made"

drive again start "$(winpath "$setup_exe")" "${accept_licence[@]}" "${accept_directories[@]}" \
  "${installed_message[@]}" exit 0 running QXTarv.exe close QXTarv.exe

# A "Location" the setup would write with its backslash shows whether it was written again.
win reg add 'HKLM\Software\QX Software\QX Tarv' /v Location /d 'C:\QX Tarv' /f >/dev/null
drive reinstall lock 'C:\QX Tarv\QXTarvh.exe' start "$(winpath "$setup_exe")" "${accept_licence[@]}" \
  dialog "QX Tarv Setup" text 12 "$service_question" click 101 \
  dialog "QX Tarv Setup" text 12 "$(locked_message QXTarvh.exe)" click 101 exit 1603
expect_equal "Location after the failed reinstall" 'C:\QX Tarv' "$(value 'HKLM\Software\QX Software\QX Tarv' Location)"
