#!/usr/bin/env bash
# A copy that fails on a file another program holds open is undone: on a first install the
# machine is as before the run; on a reinstall over an earlier build of other content, whose
# service runs, the earlier files are back byte for byte, with their registry values and the
# service running again. Each case holds another file, so that the failure comes after a
# different number of files were written. The run ends with the failure's message and 1603.
#
#   failed_copy.sh [--setup sample|lzma]     (the setup the copy runs from: sample unless given)
source "$(dirname "$0")/lib.sh"
take_options setup=sample
setup_exe=$(setup_named "$setup")

locked_message() { echo "The $1 cannot be created.\\r\\nWindows Error #32."; }
dir=$drive_c/Program\ Files/QX\ Tarv

# The earlier build: every program with bytes of its own at its end.
make_earlier_build

# First installs: the held file is the one thing in the folder before the run.
for held in QXTarv.exe QXTarvh.exe QXTARVR.EXE; do
  mkdir -p "$dir"
  touch "$dir/$held"
  snapshot before
  drive "first_$held" lock "C:\\Program Files\\QX Tarv\\$held" start "$(winpath "$setup_exe")" \
    "${accept_licence[@]}" "${accept_directories[@]}" \
    dialog "QX Tarv Setup" text message "$(locked_message "$held")" progress click button1 exit 1603
  expect_unchanged before
  rm -rf "$dir"
done

# Reinstalls over the earlier build.
drive earlier start "$(winpath "$earlier_setup")" "${accept_licence[@]}" "${accept_directories[@]}" \
  "${installed_message[@]}" exit 0 running QXTarv.exe close QXTarv.exe
u=$(uninstaller_name)
wait_service_running
snapshot before
for held in QXTarv.exe QXTarvh.exe; do
  drive "reinstall_$held" lock "C:\\Program Files\\QX Tarv\\$held" start "$(winpath "$setup_exe")" "${accept_licence[@]}" \
    dialog "QX Tarv Setup" text message "$service_question" click button1 \
    dialog "QX Tarv Setup" text message "$(locked_message "$held")" click button1 exit 1603
  expect_earlier_build "$dir" "$u" " after holding $held"
  wait_service_running
  expect_unchanged before
done

# Then the install completes over it.
drive again start "$(winpath "$setup_exe")" "${accept_licence[@]}" \
  dialog "QX Tarv Setup" text message "$service_question" click button1 \
  "${installed_message[@]}" exit 0 running QXTarv.exe close QXTarv.exe
check_complete_install
[ -z "$(cd "$dir" && ls | grep -i '\.tmp$')" ] || fail "files set aside were left: $(ls "$dir")"
