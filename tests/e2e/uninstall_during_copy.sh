#!/usr/bin/env bash
# The uninstaller started while a reinstall copies gives way to the setup: quietly with 1618
# and its message in its log, and without touching the product, which the setup then
# completes.
source "$(dirname "$0")/lib.sh"

# A main program large enough that the copy lasts while another program runs. The uninstaller
# comes first, so that its own file is written before it runs: a file in use cannot be
# replaced, and under Wine a program's file stays in use a moment after its process ended.
large=$work/QXTarv.exe
{
  cat "$main_program"
  head -c $((256 << 20)) /dev/urandom | tr '\000-\377' 'A-Za-z0-9+/A-Za-z0-9+/A-Za-z0-9+/A-Za-z0-9+/'
  head -c $((32 << 20)) /dev/urandom
} >"$large"
large_setup=$work/large_setup.exe
"$qxpack" --method deflate --stub "$setup_stub" --out "$large_setup" "$uninstaller_program=brnq.exe" "$large=qxtarv.exe" \
  "$help_program=qxtarvh.exe" "$service_program=qxtarvr.exe" >/dev/null
main_program=$large
setup=$(winpath "$large_setup")

drive install start "$setup" "${accept_licence[@]}" "${accept_directories[@]}" \
  "${installed_message[@]}" exit 0 running QXTarv.exe close QXTarv.exe
check_complete_install
u=$(uninstaller_name)

uninstall_log=$work/uninstall.log
drive reinstall start "$setup" "${accept_licence[@]}" dialog "QX Tarv Setup" text message "$service_question" click button1 \
  during bar:30 "run:\"C:\\Program Files\\QX Tarv\\$u\" /quiet /log=$(winpath "$uninstall_log")" \
  "${installed_message[@]}" exit 0 running QXTarv.exe close QXTarv.exe
grep -q '^ran during the copy: exit code 1618,' "$work/reinstall.log" ||
  fail "the uninstaller did not give way with 1618: $(grep '^ran during' "$work/reinstall.log")"
grep -qF 'Message: A setup or another uninstaller of QX Tarv is running.' "$uninstall_log" ||
  fail "the uninstaller's log does not say why it gave way: $(cat "$uninstall_log" 2>&1)"
check_complete_install
# Nothing of the uninstaller's is waiting for the restart either.
win wineboot -r >/dev/null 2>&1
check_complete_install
