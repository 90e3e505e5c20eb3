#!/usr/bin/env bash
# The data folder is the product's own only when an install made it. A folder that was there
# before, however empty (another product's plug-in folder, the all-users Startup folder,
# whose programs every user's logon starts), given as /datadir or proposed in the folders
# dialog, is used as it is: never opened to every user (Wine shows such a grant as o+w) and
# still there after the uninstall. The folder an install makes is opened, opened again by a
# reinstall (its record says it is the product's) and removed by the uninstall. Each case ends,
# after the uninstall and a restart, with the machine as it was before. One case per run, the
# one given as --case-name.
source "$(dirname "$0")/lib.sh"
take_options case_name

product_key='HKLM\Software\QX Software\QX Tarv'
startup='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\StartUp'
plugins='C:\Program Files\Other Product\Plug-ins'
own='C:\QX Tarv Data'
log=$work/run.log
log_option="/log=$(winpath "$log")"  # on drive Q:, outside what the snapshots look at

opened() { [ -n "$(find "$(unixpath "$1")" -maxdepth 0 -perm -o+w)" ]; }

expect_foreign_kept() {  # folder, when
  [ -d "$(unixpath "$1")" ] || fail "$1 is gone $2"
  ! opened "$1" || fail "$1 was opened to every user $2"
}

expect_data_record() {  # the data folder, the record expected of it ("" for none)
  expect_equal "DataLocation" "$1\\" "$(value "$product_key" DataLocation)"
  expect_equal "the record of a data folder made" "$2" "$(value "$product_key\\Installed\\Directories" Data)"
}

quiet_install() {  # name, data folder
  drive "$1" args "/quiet /datadir=\"$2\" $log_option" start "$(winpath "$setup_exe")" unseen 0
}

uninstall_and_restart() {  # name
  local u
  u=$(uninstaller_name)
  drive "$1" args "/quiet $log_option" start "C:\\Program Files\\QX Tarv\\$u" unseen 3010
  win wineboot -r >/dev/null 2>&1
}

mkdir -p "$(unixpath "$plugins")"
[ -d "$(unixpath "$startup")" ] || fail "the prefix has no all-users Startup folder"
chmod 0755 "$(unixpath "$startup")" "$(unixpath "$plugins")"

case $case_name in
  foreign_quiet)
    snapshot before
    for folder in "$startup" "$plugins"; do
      echo "== /datadir=$folder"
      quiet_install "install_${folder##*\\}" "$folder"
      check_files "$(uninstaller_name)" && check_service_running
      expect_foreign_kept "$folder" "after the install"
      expect_data_record "$folder" ""
      grep -qF "Data folder: $folder\\ was there before: used as it is, not opened to every user" "$log" ||
        fail "the log does not say that $folder was used as it is: $(cat "$log")"
      uninstall_and_restart "uninstall_${folder##*\\}"
      expect_foreign_kept "$folder" "after the uninstall"
      expect_unchanged before
    done
    ;;
  foreign_dialog)
    # The folder proposed in the dialog and confirmed there, then the uninstaller as a person runs it.
    snapshot before
    drive install args "/datadir=\"$startup\"" start "$(winpath "$setup_exe")" "${accept_licence[@]}" \
      dialog "Select Locations" text program_folder 'C:\Program Files\QX Tarv' text data_folder "$startup" click ok \
      "${installed_message[@]}" exit 0 running QXTarv.exe close QXTarv.exe
    expect_foreign_kept "$startup" "after the install"
    expect_data_record "$startup" ""
    u=$(uninstaller_name)
    drive uninstall start "C:\\Program Files\\QX Tarv\\$u" \
      "${uninstall_answers[@]}"
    win wineboot -r >/dev/null 2>&1
    expect_foreign_kept "$startup" "after the uninstall"
    expect_unchanged before
    ;;
  own_folder)
    snapshot before
    quiet_install install "$own"
    check_files "$(uninstaller_name)" && check_service_running
    opened "$own" || fail "the data folder the install made was not opened to every user"
    expect_data_record "$own" "$own\\"
    # Closed by hand: only a reinstall that takes the folder for the product's own opens it again.
    chmod 0755 "$(unixpath "$own")"
    quiet_install reinstall "$own"
    opened "$own" || fail "the reinstall did not open the product's own data folder again"
    expect_data_record "$own" "$own\\"
    uninstall_and_restart uninstall
    [ ! -e "$(unixpath "$own")" ] || fail "the uninstall left the data folder the install made"
    expect_unchanged before
    ;;
  *) fail "no case $case_name" ;;
esac
