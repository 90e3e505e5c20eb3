#!/usr/bin/env bash
# Declining the licence, and cancelling the directories dialog: nothing on the disk or in the
# registry.
source "$(dirname "$0")/lib.sh"

snapshot before
drive decline start "$(winpath "$setup_exe")" dialog "User License Agreement" click cancel exit 1602
expect_unchanged before
drive cancel start "$(winpath "$setup_exe")" "${accept_licence[@]}" \
  dialog "Select Locations" text program_folder 'C:\Program Files\QX Tarv' click cancel exit 1602
expect_unchanged before
