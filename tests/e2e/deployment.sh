#!/usr/bin/env bash
# Deployment without a person: the quiet and passive installs, the exit code of every outcome,
# the log, the uninstall entry and the quiet uninstall. One case per run, each in a prefix of
# its own, the one given as --case-name.
source "$(dirname "$0")/lib.sh"
take_options case_name

log=$work/setup.log
log_option="/log=$(winpath "$log")"  # on drive Q:, outside what the snapshots look at

# The setup run with these arguments must end with the code without ever showing a window.
quiet_run() {  # name, code, arguments...
  local name=$1 code=$2
  shift 2
  drive "$name" args "$*" start "$(winpath "$setup_exe")" unseen "$code"
}

expect_logged() {  # text the log must hold (fixed, on one line)
  [ -f "$log" ] || fail "no log was written"
  grep -qF -- "$1" "$log" || fail "the log does not say \"$1\":
$(cat "$log")"
}

expect_exit_logged() { expect_logged "Exit code: $1"; }

# Everything a complete install into another folder leaves, checked as for C:\Program Files\QX Tarv with
# that folder's name in its place.
check_install_in() {  # Windows folder with its backslash
  local dir=$1 u rel
  rel=$(unixpath "$dir")
  u=$(cd "$rel" && ls | grep -E '^[a-z0-5]{16}\.exe$') || fail "no uninstaller in $dir"
  local from='C:\\Program Files\\QX Tarv\\' to=${dir//\\/\\\\}
  expect_equal "the product key" "$(expected_product_key "$u" | sed "s/$from/$to/g")" \
    "$(query 'HKLM\Software\QX Software')"
  expect_equal "the uninstall entry" "$(expected_uninstall_entry "$u" "$dir")" \
    "$(query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QXTarv')"
  cmp "$main_program" "$rel/QXTarv.exe" && cmp "$help_program" "$rel/QXTarvh.exe" &&
    cmp "$service_program" "$rel/QXTARVR.EXE" && cmp "$uninstaller_program" "$rel/$u" || fail "a file differs"
  check_shortcut "${menu}QX Tarv.lnk" "${dir}QXTarv.exe" 'QX Tarv'
  check_shortcut "${desktop}QX Tarv.lnk" "${dir}QXTarv.exe" 'QX Tarv'
  check_shortcut "${menu}QX Tarv Help.lnk" "${dir}QXTarvh.exe" 'QX Tarv Help'
  check_shortcut "${menu}Uninstall QX Tarv.lnk" "${dir}$u" 'Uninstall QX Tarv'
  expect_equal "the service's program" "\"${dir}QXTARVR.exe\"" \
    "$(value 'HKLM\System\CurrentControlSet\Services\QXTARVR' ImagePath)"
  win sc query QXTARVR | tr -d '\r' | grep -q 'STATE *: 4 *RUNNING' || fail "QXTARVR is not running"
}

# Every file, value and shortcut of the uninstaller's record is named in the log.
check_log_names_record() {
  query 'HKLM\Software\QX Software\QX Tarv\Installed' | sed -n 's/^    .*    REG_SZ    //p' >"$work/record.txt"
  [ -s "$work/record.txt" ] || fail "no record"
  while IFS= read -r data; do expect_logged "$data"; done <"$work/record.txt"
}

snapshot before
case $case_name in
  quiet_install)
    quiet_run quiet 0 '/quiet /dir="C:\Deploy Here"' "$log_option"
    check_install_in 'C:\Deploy Here\'
    check_log_names_record
    for line in 'Mode: quiet' 'Administrator: yes' 'Program folder: C:\Deploy Here (command line)' \
      'Licence: accepted' 'Service installed: QXTARVR' 'Service QXTARVR started' \
      'Message: QX Tarv Trial Edition successfully installed.' 'Result: installed'; do
      expect_logged "$line"
    done
    expect_exit_logged 0
    drive absent absent QXTarv.exe  # an unattended install starts nothing
    ;;
  quiet_default_log)
    # /S, and the log in the setup's own folder of the common application data, under the
    # product's name.
    quiet_run quiet 0 /S
    check_complete_install
    log="$drive_c/ProgramData/QX Software Setup/QX Tarv Setup.log"
    expect_logged 'Program folder: C:\Program Files\QX Tarv (default)'
    expect_exit_logged 0
    ;;
  quiet_reinstall)
    # Over a running product and service: both are stopped without a question, and the
    # service runs again afterwards.
    drive first start "$(winpath "$setup_exe")" "${accept_licence[@]}" "${accept_directories[@]}" \
      "${installed_message[@]}" exit 0 running QXTarv.exe
    quiet_run again 0 /quiet "$log_option"
    check_complete_install
    expect_logged 'Program folder: C:\Program Files\QX Tarv\ (earlier installation)'
    expect_logged 'Service stopped: QXTARVR'
    ;;
  passive)
    drive passive args "/passive $log_option" start "$(winpath "$setup_exe")" exit 0 absent QXTarv.exe
    grep -q '^dialog' "$work/passive.log" && fail "a dialog waited for an answer"
    check_complete_install
    expect_logged 'Mode: passive'
    ;;
  corrupt)
    python3 - "$setup_exe" "$work/corrupt.exe" <<'PY'
import struct, sys
image = bytearray(open(sys.argv[1], "rb").read())
pe = struct.unpack_from("<I", image, 0x3C)[0]
count, optional = struct.unpack_from("<H", image, pe + 6)[0], struct.unpack_from("<H", image, pe + 20)[0]
for i in range(count):
    name, _, _, _, raw = struct.unpack_from("<8sIIII", image, pe + 24 + optional + 40 * i)
    if name.rstrip(b"\0") == b".data1":
        image[raw + 20 + struct.unpack_from("<I", image, raw)[0] - 1] ^= 1  # the payload's last byte
open(sys.argv[2], "wb").write(image)
PY
    drive corrupt args "/quiet $log_option" start "$(winpath "$work/corrupt.exe")" unseen 1620
    expect_logged 'Message: The file has been corrupted in transfer. Redownload the installer.'
    expect_exit_logged 1620
    expect_unchanged before
    ;;
  bare_stub)
    cp "$setup_stub" "$work/bare.exe"
    drive bare args "/quiet $log_option" start "$(winpath "$work/bare.exe")" unseen 1620
    expect_logged 'Message: Cannot Access Source Files.'
    expect_unchanged before
    ;;
  unknown_option)
    quiet_run unknown 87 /quiet /frobnicate "$log_option"
    expect_logged 'Setup does not understand the option /frobnicate'
    expect_exit_logged 87
    expect_unchanged before
    quiet_run malformed 87 /dir= /quiet "$log_option"  # told quietly, whatever the order
    expect_logged 'Setup does not understand the option /dir='
    drive interactive args /frobnicate start "$(winpath "$setup_exe")" dialog "QX Tarv Setup" \
      text message 'Setup does not understand the option\r\n/frobnicate\r\n\r\nRun Setup /? for the list of its options.' \
      click button1 exit 87
    expect_unchanged before
    ;;
  log_refused)
    # A log that cannot be created: refused before anything is written.
    drive log args '/quiet /log=C:\no\such\folder\setup.log' start "$(winpath "$setup_exe")" unseen 87
    expect_unchanged before
    ;;
  folder_link)
    mkdir -p "$drive_c/elsewhere"
    ln -s "$drive_c/elsewhere" "$drive_c/Linked"
    snapshot before
    quiet_run link 267 /quiet '/dir=C:\Linked' "$log_option"
    expect_logged 'Message: Setup cannot use the folder C:\Linked\'
    expect_exit_logged 267
    [ -z "$(ls -A "$drive_c/elsewhere")" ] || fail "files were written through the link"
    expect_unchanged before
    ;;
  second_setup)
    # A setup waiting in its licence dialog holds the product's mutex: a second setup and the
    # uninstaller give way, each with 1618, quietly without a window, and without a change.
    quiet_run install 0 /quiet
    u=$(uninstaller_name)
    snapshot installed
    drive first start "$(winpath "$setup_exe")" dialog "User License Agreement" await "$(winpath "$work/go")" \
      click cancel exit 1602 &
    first=$!
    for _ in $(seq 600); do
      grep -q '^dialog "User License Agreement"' "$work/first.log" 2>/dev/null && break
      sleep 0.1
    done
    quiet_run second 1618 /quiet "$log_option"
    expect_logged 'Message: Another setup or the uninstaller of QX Tarv is running.'
    expect_exit_logged 1618
    drive uninstaller args "/quiet /log=$(winpath "$work/uninstall.log")" start "C:\\Program Files\\QX Tarv\\$u" \
      unseen 1618
    log=$work/uninstall.log expect_logged 'Message: A setup or another uninstaller of QX Tarv is running.'
    # An interactive second setup says so.
    running='Another setup or the uninstaller of QX Tarv is running.'
    drive told start "$(winpath "$setup_exe")" dialog "QX Tarv Setup" \
      text message "$running\\r\\nWait until it has finished, then run Setup again." click button1 ended 1618
    touch "$work/go"
    wait "$first" || fail "the first setup did not end as expected"
    expect_unchanged installed
    ;;
  full_disk)
    # A drive F: where the uninstaller, written first, fits and the main program does not: the
    # uninstaller's pages and 16 KB more.
    full=$work/full
    mkdir -p "$full"
    size=$((($(stat -c %s "$uninstaller_program") + 4095) / 4096 * 4 + 16))
    mount -t tmpfs -o size=${size}k qxfull "$full" || fail "cannot mount a small file system here (root needed)"
    trap 'status=$?; umount -l "$full" 2>/dev/null; (exit $status); finish' EXIT
    ln -s "$full" "$WINEPREFIX/dosdevices/f:"
    quiet_run full 1603 /quiet '/dir="F:\QX Tarv"' "$log_option"
    expect_logged 'The QXTarv.exe cannot be copied. Windows Error #112.'
    expect_logged "F:\\QX Tarv\\QXTarv.exe: $(stat -c %s "$main_program") bytes, failed, Windows error 112"
    expect_exit_logged 1603
    ;;
  declined)
    drive decline start "$(winpath "$setup_exe")" dialog "User License Agreement" click cancel exit 1602
    expect_unchanged before
    ;;
  interactive)
    first_install
    check_complete_install
    ;;
  help)
    drive help args /? start "$(winpath "$setup_exe")" dialog "QX Tarv Setup" click button1 exit 0
    grep -q 'Setup takes these options' "$work/help.log" || fail "the box does not list the options"
    expect_unchanged before
    ;;
  quiet_uninstall)
    quiet_run install 0 /quiet "$log_option"
    command=$(value 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QXTarv' QuietUninstallString)
    [[ $command =~ ^\"([^\"]+)\"\ (.*)$ ]] || fail "QuietUninstallString: $command"
    program=${BASH_REMATCH[1]} arguments=${BASH_REMATCH[2]}
    drive uninstall args "$arguments /log=$(winpath "$work/uninstall.log")" start "$program" unseen 3010
    log=$work/uninstall.log
    expect_logged 'Exit code: 3010'
    expect_equal "the service" missing "$(query 'HKLM\System\CurrentControlSet\Services\QXTARVR')"
    win wineboot -r >/dev/null 2>&1
    expect_unchanged before
    ;;
  *) fail "no case $case_name" ;;
esac
