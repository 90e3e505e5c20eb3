#!/usr/bin/env bash
# A service the service manager refuses to create or reconfigure (another service already
# bears its display name) fails the install with the refusal and 1603, and the install is
# undone: on a first install the machine is as before the run; on a reinstall over an earlier
# build of other content, whose service runs, the earlier files are back byte for byte, with
# their registry values and the service running again.
source "$(dirname "$0")/lib.sh"
dir=$drive_c/Program\ Files/QX\ Tarv

refused=(dialog "QX Tarv Setup" text message
  'The QX Tarv Trial Edition service cannot be installed.\r\nWindows Error #1078.' progress click button1 exit 1603)
# Another program's service under the display name the product's service is given.
take_display_name() {
  win sc create QXOTHER binPath= 'C:\other\other.exe' DisplayName= "QX Tarv Trial Edition" >/dev/null ||
    fail "the other service was not created"
}

make_earlier_build

# A first install.
take_display_name
snapshot before
drive first start "$(winpath "$setup_exe")" "${accept_licence[@]}" "${accept_directories[@]}" "${refused[@]}"
expect_unchanged before
win sc delete QXOTHER >/dev/null

# A reinstall over the earlier build, whose service goes by another display name now.
drive earlier start "$(winpath "$earlier_setup")" "${accept_licence[@]}" "${accept_directories[@]}" \
  "${installed_message[@]}" exit 0 running QXTarv.exe close QXTarv.exe
u=$(uninstaller_name)
wait_service_running
drive rename rename QXTARVR "QX Tarv Earlier Edition"
take_display_name
snapshot before
drive reinstall start "$(winpath "$setup_exe")" "${accept_licence[@]}" \
  dialog "QX Tarv Setup" text message "$service_question" click button1 "${refused[@]}"
expect_earlier_build "$dir" "$u"
# Running again under its earlier display name, which the snapshot holds.
for _ in $(seq 100); do
  win sc query QXTARVR 2>/dev/null | tr -d '\r' | grep -q 'STATE *: 4 *RUNNING' && break
  sleep 0.2
done
win sc query QXTARVR | tr -d '\r' | grep -q 'STATE *: 4 *RUNNING' || fail "the earlier service is not running again"
expect_unchanged before

# Without the other service the install completes over it.
win sc delete QXOTHER >/dev/null
drive again start "$(winpath "$setup_exe")" "${accept_licence[@]}" \
  dialog "QX Tarv Setup" text message "$service_question" click button1 \
  "${installed_message[@]}" exit 0 running QXTarv.exe close QXTarv.exe
check_complete_install
