#!/usr/bin/env bash
# The service's shared block made first by somebody else (no owner named, as an ordinary
# user's would be): the setup does not take it for the running service (no question, nothing
# written into it), installs, and the service, which cannot have the name, does not run.
source "$(dirname "$0")/lib.sh"

drive setup foreign QXTARVR "QX Tarv Trial Edition" start "$(winpath "$setup_exe")" \
  "${accept_licence[@]}" "${accept_directories[@]}" \
  "${installed_message[@]}" exit 0 running QXTarv.exe close QXTarv.exe
win sc query QXTARVR | tr -d '\r' >"$work/sc.txt"
if grep -q 'STATE *: 4 *RUNNING' "$work/sc.txt"; then fail "the service runs beside somebody else's block"; fi
