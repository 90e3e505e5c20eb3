#!/usr/bin/env bash
# The setup run again over a complete install, with the service and the product running: the
# product closes when the setup announces itself; no directories dialog; the question names
# the service by its title. Cancel changes nothing; Continue stops the service and installs
# again, and the service runs again afterwards.
source "$(dirname "$0")/lib.sh"

# The program the first install started is still running: it closes by itself when its setup
# announces that it starts, so that its files can be replaced.
drive first start "$(winpath "$setup_exe")" "${accept_licence[@]}" "${accept_directories[@]}" \
  "${installed_message[@]}" exit 0 running QXTarv.exe
snapshot before

drive cancel start "$(winpath "$setup_exe")" "${accept_licence[@]}" absent QXTarv.exe \
  dialog "QX Tarv Setup" text message "$service_question" text button1 Continue text button2 Cancel hidden button3 click button2 \
  exit 1602
expect_unchanged before
check_service_running

drive continue start "$(winpath "$setup_exe")" "${accept_licence[@]}" \
  dialog "QX Tarv Setup" text message "$service_question" click button1 \
  "${installed_message[@]}" exit 0 running QXTarv.exe
check_complete_install
