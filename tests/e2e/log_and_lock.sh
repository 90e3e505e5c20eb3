#!/usr/bin/env bash
# The run's log and the product's lock against what an ordinary user can put in their way, for
# installs and uninstalls run as deployment tools run them: quietly, with the temporary folder
# of LocalSystem (C:\windows\temp, where every user may make files). A hard link, a symbolic
# link or a held file planted at the log's name is never written through; a log path of a
# network or a device is refused with 87; a mutex or an event made first under the old lock's
# name stops nothing, while two setups still exclude each other. One case per run, the one
# given as --case-name.
source "$(dirname "$0")/lib.sh"
take_options case_name

win reg add 'HKCU\Environment' /v TEMP /d 'C:\windows\temp' /f >/dev/null 2>&1
win reg add 'HKCU\Environment' /v TMP /d 'C:\windows\temp' /f >/dev/null 2>&1
temp=$drive_c/windows/temp
setup_folder="$drive_c/ProgramData/QX Software Setup"
target=$drive_c/users/Public/target.txt  # what the planted links lead to
old_name='Global\QX Software Setup QX Tarv'

# The Windows name of a path on drive C:.
cpath() {
  local path=${1#"$drive_c"/}
  printf 'C:\\%s' "${path//\//\\}"
}

# plant KIND PATH: a hard link or a symbolic link to the target, or a file to be held.
plant() {
  mkdir -p "$(dirname "$2")"
  case $1 in
    hard) ln "$target" "$2" ;;
    symbolic) ln -s "$target" "$2" ;;
    held) echo 'held by another program' >"$2" ;;
  esac
}

expect_target_unchanged() {
  cmp "$work/target.copy" "$target" || fail "the file the links lead to was written: $(cat "$target")"
}

# What was planted at PATH is still there as it was: the link, or the held file.
expect_planted() {  # kind, path
  case $1 in
    hard) [ "$(stat -c %i "$2")" = "$(stat -c %i "$target")" ] ;;
    symbolic) [ "$(readlink "$2")" = "$target" ] ;;
    held) grep -qx 'held by another program' "$2" ;;
  esac || fail "$2 was changed"
}

# found_log KIND PATH: the log of a run whose name PATH had KIND planted, beside it with 8
# hexadecimal digits before .log, saying so; what was planted stays as it was.
found_log() {
  local kind=$1 path=$2 beside
  expect_planted "$kind" "$path"
  beside=$(ls "${path%.log}".????????.log 2>/dev/null | head -1)
  [ -n "$beside" ] || fail "no log beside $path: $(ls "$(dirname "$path")")"
  [ -f "$beside" ] && [ ! -L "$beside" ] && [ "$(stat -c %h "$beside")" = 1 ] || fail "$beside is not a file of its own"
  log=$beside
  expect_logged "Log: $(cpath "$path") is held by another program or is not a plain file of its own; this run logs to $(cpath "$beside")"
}

expect_logged() {
  grep -qF -- "$1" "$log" || fail "the log $log does not say \"$1\":
$(cat "$log")"
}

# A quiet install and uninstall, each with KIND planted at its log's name, the default one or
# the one named by /log= in C:\windows\temp.
planted_run() {  # kind, default|option
  local kind=$1 where=$2 install_log uninstall_log option=() uninstall_option=() hold=()
  if [ "$where" = default ]; then
    install_log="$setup_folder/QX Tarv Setup.log" uninstall_log="$setup_folder/QX Tarv Uninstall.log"
    plant "$kind" "$temp/QX Tarv Setup.log"  # where the default log was before: left alone too
    plant "$kind" "$temp/QX Tarv Uninstall.log"
  else
    install_log=$temp/deploy.log uninstall_log=$temp/undeploy.log
    option=("/log=$(cpath "$install_log")") uninstall_option=("/log=$(cpath "$uninstall_log")")
  fi
  plant "$kind" "$install_log"
  plant "$kind" "$uninstall_log"
  [ "$kind" = held ] && hold=(lock "$(cpath "$install_log")")
  drive install "${hold[@]}" args "/quiet ${option[*]}" start "$(winpath "$setup_exe")" unseen 0
  check_complete_install
  expect_target_unchanged
  found_log "$kind" "$install_log"
  expect_logged 'Exit code: 0'

  command=$(value 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QXTarv' QuietUninstallString)
  [[ $command =~ ^\"([^\"]+)\"\ (.*)$ ]] || fail "QuietUninstallString: $command"
  [ "$kind" = held ] && hold=(lock "$(cpath "$uninstall_log")")
  drive uninstall "${hold[@]}" args "${BASH_REMATCH[2]} ${uninstall_option[*]}" start "${BASH_REMATCH[1]}" unseen 3010
  expect_target_unchanged
  found_log "$kind" "$uninstall_log"
  expect_logged 'Exit code: 3010'
  expect_equal "the product key" missing "$(query 'HKLM\Software\QX Software')"
  expect_equal "the service" missing "$(query 'HKLM\System\CurrentControlSet\Services\QXTARVR')"
  win wineboot -r >/dev/null 2>&1
  [ ! -e "$drive_c/Program Files/QX Tarv" ] || fail "the program folder is still there after the restart"
  if [ "$where" = default ]; then
    expect_planted "$kind" "$temp/QX Tarv Setup.log"
    expect_planted "$kind" "$temp/QX Tarv Uninstall.log"
  fi
}

mkdir -p "$(dirname "$target")"
printf 'the file the links lead to: nobody writes here\n' >"$target"
cp "$target" "$work/target.copy"
snapshot before
case $case_name in
  hard_link_default | symbolic_link_default | held_default | hard_link_option | symbolic_link_option | held_option)
    kind=${case_name%_*} kind=${kind%_link}
    planted_run "$kind" "${case_name##*_}"
    ;;
  refused_paths)
    # Network and device paths, spelt in every way, and a path through a link: 87 before
    # anything is written, for the setup and for the uninstaller.
    mkdir -p "$drive_c/elsewhere"
    ln -s "$drive_c/elsewhere" "$drive_c/Linked"
    snapshot before
    refused=('\\?\C:\x.log' '\\.\C:\x.log' '\\server\share\x.log' '//server/share/x.log' '\\.\pipe\x'
      'NUL' 'CON' 'COM1' 'nul.log' 'C:\windows\temp\con.log' 'C:\Linked\x.log')
    for path in "${refused[@]}"; do
      drive refused args "/quiet /log=$path" start "$(winpath "$setup_exe")" unseen 87
    done
    expect_unchanged before
    drive install args /quiet start "$(winpath "$setup_exe")" unseen 0
    u=$(uninstaller_name)
    for path in "${refused[@]}"; do
      drive refused_uninstall args "/quiet /log=$path" start "C:\\Program Files\\QX Tarv\\$u" unseen 87
    done
    check_complete_install
    [ -z "$(ls -A "$drive_c/elsewhere")" ] || fail "a log was written through the link"
    ;;
  squatted_lock)
    # The old lock's name made first, as a mutex and as an event: nothing waits for it.
    drive install mutex "$old_name" args /quiet start "$(winpath "$setup_exe")" unseen 0
    check_complete_install
    u=$(uninstaller_name)
    drive uninstall event "$old_name" args /quiet start "C:\\Program Files\\QX Tarv\\$u" unseen 3010
    expect_equal "the product key" missing "$(query 'HKLM\Software\QX Software')"
    drive again event "$old_name" args /quiet start "$(winpath "$setup_exe")" unseen 0
    check_complete_install
    drive uninstall_again mutex "$old_name" args /quiet start "C:\\Program Files\\QX Tarv\\$u" unseen 3010
    expect_equal "the product key" missing "$(query 'HKLM\Software\QX Software')"
    ;;
  squatted_folder)
    # The setup's folder made first by an ordinary user and open to everyone (under Wine, mode
    # 777), with a file of its own at the lock's name: set aside with what it holds, and the
    # setup's own made closed in its place.
    mkdir -p "$setup_folder"
    echo planted >"$setup_folder/QX Tarv.lock"
    chmod 777 "$setup_folder"
    log=$work/setup.log
    drive install args "/quiet /log=$(winpath "$log")" start "$(winpath "$setup_exe")" unseen 0
    check_complete_install
    aside=$(ls -d "$setup_folder".???????? 2>/dev/null | head -1)
    [ -n "$aside" ] && grep -qx planted "$aside/QX Tarv.lock" || fail "the squat was not set aside whole"
    expect_logged "Setup folder: C:\ProgramData\QX Software Setup was not closed to users; it is now $(cpath "$aside")"
    [ ! -e "$setup_folder" ] || (($(stat -c %a "$setup_folder") % 10 < 2)) || fail "the setup's folder is open"
    ;;
  two_setups)
    # Started together: one installs, the other gives way.
    pids=()
    for k in 1 2; do
      drive "setup$k" args "/quiet /log=$(winpath "$work/run$k.log")" start "$(winpath "$setup_exe")" \
        exit '0|1618' &
      pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid" || fail "a setup ended otherwise"; done
    codes=$(cat "$work/setup1.log" "$work/setup2.log" | tr -d '\r' | sed -n 's/^exit //p' | sort -n | tr '\n' ' ')
    expect_equal "the two setups' exit codes" '0 1618 ' "$codes"
    check_complete_install
    [ ! -e "$setup_folder" ] || fail "the setup's folder was left: $(ls -A "$setup_folder")"
    ;;
  *) fail "no case $case_name" ;;
esac
