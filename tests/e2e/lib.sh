# What every end-to-end case shares. A case is a bash script run by ctest; the build's
# programs come by name from e2e_paths.sh in the build folder (the setups sample_setup,
# lzma_setup, plain_setup, desktop_setup and addon_setup; driver and answer_watch; the four
# programs packed into the setups, main_program, help_program, service_program and
# uninstaller_program; setup_stub and qxpack), and its own options, if any, through
# take_options. It gets a Wine prefix of its own, copied from the run's base prefix, in which
# all its programs run.
set -euo pipefail
source "$QX_BINARY_DIR/e2e_paths.sh"
setup_exe=$sample_setup  # the setup a case installs, unless it chooses another
case_options=("$@")

wine_run=$QX_SOURCE_DIR/tools/wine-run
# No menu entries of the host are made for the shortcuts that the programs create.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
source "$QX_SOURCE_DIR/tools/wine-test-prefix"

# The prefix sees the build directory as drive Q:, not Z:, and as a network drive, so that
# C: is the one fixed drive and the setup proposes C:\ + the product name on every machine.
# Written before Wine starts, which reads the drive types once.
map_build_drive() {
  rm "$WINEPREFIX/dosdevices/z:"
  ln -s "$QX_BINARY_DIR" "$WINEPREFIX/dosdevices/q:"
  printf '\n[Software\\\\Wine\\\\Drives] 1700000000\n"q:"="network"\n' >>"$WINEPREFIX/system.reg"
}
new_test_prefix map_build_drive
work=$QX_BINARY_DIR/e2e/$QX_WINE_TEST
rm -rf "$work"
mkdir -p "$work"
drive_c=$WINEPREFIX/drive_c

finish() {
  local status=$?
  end_test_prefix
  if [ "$status" = 0 ]; then rm -rf "$WINEPREFIX" "$work"; else echo "case failed; its files are in $work" >&2; fi
}
trap finish EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# take_options NAME[=DEFAULT]...: the case's options, "--NAME VALUE" each (a dash in the option
# for each underscore of the name), as the variables NAME. One without a default must be given;
# any option not named is refused.
take_options() {
  local declared name i
  local -A taken=()
  for declared in "$@"; do
    name=${declared%%=*}
    taken[$name]=1
    if [[ $declared == *=* ]]; then printf -v "$name" '%s' "${declared#*=}"; else unset "$name"; fi
  done
  for ((i = 0; i < ${#case_options[@]}; i += 2)); do
    name=${case_options[i]#--}
    name=${name//-/_}
    [[ ${case_options[i]} == --* && -n ${taken[$name]:-} ]] || fail "unknown option ${case_options[i]}"
    ((i + 1 < ${#case_options[@]})) || fail "no value for ${case_options[i]}"
    printf -v "$name" '%s' "${case_options[i + 1]}"
  done
  for declared in "$@"; do
    name=${declared%%=*}
    [ -n "${!name+given}" ] || fail "no option --${name//_/-}"
  done
}

# The path of a setup the build packs, by its name in e2e_paths.sh: sample, lzma, plain, ...
setup_named() {
  local variable=${1}_setup
  [ -n "${!variable:-}" ] || fail "no setup is named $1"
  printf '%s' "${!variable}"
}

win() { "$wine_run" "$@"; }

# The Windows name of a Linux path below the build directory, which is drive Q: here.
winpath() {
  case $1 in
    "$QX_BINARY_DIR"/*) local path=${1#"$QX_BINARY_DIR"}; printf 'Q:%s' "${path//\//\\}" ;;
    *) fail "$1 is outside the build directory" ;;
  esac
}

# The Linux path of a Windows path on drive C:.
unixpath() {
  local path=${1#C:\\}
  printf '%s/%s' "$drive_c" "${path//\\//}"
}

# Runs the driver with its commands; its log is $work/NAME.log.
drive() {
  local name=$1
  shift
  if ! win "$driver" "$@" >"$work/$name.log" 2>"$work/$name.err"; then
    cat "$work/$name.log" "$work/$name.err" >&2
    fail "$name: the driver stopped"
  fi
}

# The dialogs of an install that is accepted all the way, up to the progress dialog.
accept_licence=(dialog "User License Agreement" click accept)
accept_directories=(dialog "Select Locations" text program_folder 'C:\Program Files\QX Tarv' click ok)

# `reg query /s` of a key, without Wine's CRs and blank lines; "missing" when absent.
query() {
  win reg query "$1" /s >"$work/query.out" 2>/dev/null || { echo missing; return; }
  tr -d '\r' <"$work/query.out" | sed '/^$/d'
}

# One value's data; empty when missing.
value() {
  win reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^    $2    REG_[A-Z_]*    //p"
}

expect_equal() {  # what, expected, actual
  [ "$2" = "$3" ] || fail "$1: expected
$2
but saw
$3"
}

# A registry export as text, without what the system changes by itself: the settings Wine
# keeps while programs run, and the count of the system's starts.
export_key() {  # key, output file
  win regedit /E "$(winpath "$work/export.reg")" "$1" >/dev/null 2>&1
  iconv -f UTF-16LE -t UTF-8 "$work/export.reg" | tr -d '\r' |
    awk '/^\[/ { skip = index($0, "\\Software\\Wine\\Temporary System Parameters") > 0 ||
                      $0 == "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\ServiceCurrent]" }
         !skip' >"$2"
}

# The prefix's state that an install may change: the machine's and the user's software
# settings, the services, and every file below C: outside the Windows folder (where Wine keeps
# its own).
snapshot() {
  local name=$1
  export_key 'HKEY_LOCAL_MACHINE\Software' "$work/$name.hklm"
  export_key 'HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services' "$work/$name.system"
  export_key 'HKEY_CURRENT_USER\Software' "$work/$name.hkcu"
  (cd "$drive_c" && find . -path ./windows -prune -o -print | sort) >"$work/$name.files"
}

menu='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\QX Software\'
desktop='C:\users\Public\Desktop\'

# The uninstaller's name: the one program of C:\Program Files\QX Tarv named in the uninstaller alphabet.
uninstaller_name() {
  (cd "$drive_c/Program Files/QX Tarv" && ls | grep -E '^[a-z0-5]{16}\.exe$') || fail "no uninstaller in C:\\Program Files\\QX Tarv"
}

# The product key with its Installed record after a complete install into C:\Program Files\QX Tarv
# (on the NT family: the service is recorded, no run entry).
expected_product_key() {
  local u=$1
  cat <<END
HKEY_LOCAL_MACHINE\\Software\\QX Software\\QX Tarv
    Location    REG_SZ    C:\\Program Files\\QX Tarv\\
HKEY_LOCAL_MACHINE\\Software\\QX Software\\QX Tarv\\Installed
HKEY_LOCAL_MACHINE\\Software\\QX Software\\QX Tarv\\Installed\\Directories
    Menu    REG_SZ    ${menu}
    Target    REG_SZ    C:\\Program Files\\QX Tarv\\
HKEY_LOCAL_MACHINE\\Software\\QX Software\\QX Tarv\\Installed\\Files
    Application    REG_SZ    ${menu}QX Tarv.lnk
    $u    REG_SZ    C:\\Program Files\\QX Tarv\\$u
    Help    REG_SZ    ${menu}QX Tarv Help.lnk
    Icon    REG_SZ    ${desktop}QX Tarv.lnk
    QXTarv.exe    REG_SZ    C:\\Program Files\\QX Tarv\\QXTarv.exe
    QXTarvh.exe    REG_SZ    C:\\Program Files\\QX Tarv\\QXTarvh.exe
    QXTARVR.EXE    REG_SZ    C:\\Program Files\\QX Tarv\\QXTARVR.EXE
    Uninstaller    REG_SZ    ${menu}Uninstall QX Tarv.lnk
HKEY_LOCAL_MACHINE\\Software\\QX Software\\QX Tarv\\Installed\\Keys
    .qxt    REG_SZ    Software\\Classes\\.qxt
    QXTarv.Config    REG_SZ    Software\\Classes\\QXTarv.Config
    Uninstall    REG_SZ    Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QXTarv
HKEY_LOCAL_MACHINE\\Software\\QX Software\\QX Tarv\\Installed\\Services
    QXTARVR    REG_SZ    QXTARVR
END
}

# The uninstall entry of a complete install into the folder (default C:\Program Files\QX Tarv\): what the
# list of programs and deployment tools read. Its size is that of the four programs, in KB.
expected_uninstall_entry() {  # uninstaller name, folder
  local u=$1 dir=${2:-'C:\Program Files\QX Tarv\'} bytes
  bytes=$(($(stat -c %s "$main_program") + $(stat -c %s "$help_program") + $(stat -c %s "$service_program") +
    $(stat -c %s "$uninstaller_program")))
  cat <<END
HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QXTarv
    DisplayIcon    REG_SZ    ${dir}QXTarv.exe
    DisplayName    REG_SZ    QX Tarv
    DisplayVersion    REG_SZ    1.0.0.6
    EstimatedSize    REG_DWORD    $(printf '0x%x' $(((bytes + 1023) / 1024)))
    InstallDate    REG_SZ    $(date +%Y%m%d)
    InstallLocation    REG_SZ    ${dir}
    NoModify    REG_DWORD    0x1
    NoRepair    REG_DWORD    0x1
    Publisher    REG_SZ    QX Software
    QuietUninstallString    REG_SZ    "${dir}$u" /quiet
    UninstallString    REG_SZ    "${dir}$u"
END
}

check_registry_layout() {
  local u=$1
  expect_equal "the product key" "$(expected_product_key "$u")" "$(query 'HKLM\Software\QX Software')"
  expect_equal "the uninstall entry" "$(expected_uninstall_entry "$u")" \
    "$(query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QXTarv')"
  expect_equal "the extension" 'HKEY_LOCAL_MACHINE\Software\Classes\.qxt
    (Default)    REG_SZ    QXTarv.Config' "$(query 'HKLM\Software\Classes\.qxt')"
  expect_equal "the file type" 'HKEY_LOCAL_MACHINE\Software\Classes\QXTarv.Config
    (Default)    REG_SZ    QX Tarv Configuration File
HKEY_LOCAL_MACHINE\Software\Classes\QXTarv.Config\DefaultIcon
    (Default)    REG_SZ    C:\Program Files\QX Tarv\QXTarv.exe,0' "$(query 'HKLM\Software\Classes\QXTarv.Config')"
}

# The four programs in C:\Program Files\QX Tarv are the ones packed into the setup, byte for byte.
check_files() {
  local u=$1 dir=$drive_c/Program\ Files/QX\ Tarv
  cmp "$main_program" "$dir/QXTarv.exe" || fail "QXTarv.exe differs"
  cmp "$help_program" "$dir/QXTarvh.exe" || fail "QXTarvh.exe differs"
  cmp "$service_program" "$dir/QXTARVR.EXE" || fail "QXTARVR.EXE differs"
  cmp "$uninstaller_program" "$dir/$u" || fail "the uninstaller differs"
}

# A shortcut file as lnkinfo reads it: its target and its description.
check_shortcut() {  # windows path of the .lnk, target, description
  local file
  file=$(unixpath "$1")
  [ -f "$file" ] || fail "no shortcut $1"
  lnkinfo "$file" >"$work/lnk.txt" || fail "lnkinfo cannot read $1"
  grep -qxF "	Local path			: $2" "$work/lnk.txt" || fail "$1 does not start $2: $(cat "$work/lnk.txt")"
  grep -qxF "	Description			: $3" "$work/lnk.txt" || fail "$1 is not described as $3"
}

check_shortcuts() {
  local u=$1
  check_shortcut "${menu}QX Tarv.lnk" 'C:\Program Files\QX Tarv\QXTarv.exe' 'QX Tarv'
  check_shortcut "${desktop}QX Tarv.lnk" 'C:\Program Files\QX Tarv\QXTarv.exe' 'QX Tarv'
  check_shortcut "${menu}QX Tarv Help.lnk" 'C:\Program Files\QX Tarv\QXTarvh.exe' 'QX Tarv Help'
  check_shortcut "${menu}Uninstall QX Tarv.lnk" "C:\\Program Files\\QX Tarv\\$u" 'Uninstall QX Tarv'
}

# The service QXTARVR as the service manager keeps it (Wine's sc shows no configuration), and
# running.
check_service_running() {
  expect_equal "the service" 'HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\QXTARVR
    Description    REG_SZ    SMTP through HTTP gateway.
    DisplayName    REG_SZ    QX Tarv Trial Edition
    ErrorControl    REG_DWORD    0x0
    ImagePath    REG_SZ    "C:\Program Files\QX Tarv\QXTARVR.exe"
    ObjectName    REG_SZ    LocalSystem
    Start    REG_DWORD    0x2
    Type    REG_DWORD    0x10' "$(query 'HKLM\System\CurrentControlSet\Services\QXTARVR' | grep -v PreshutdownTimeout)"
  win sc query QXTARVR | tr -d '\r' >"$work/sc.txt"
  grep -q 'STATE *: 4 *RUNNING' "$work/sc.txt" || fail "QXTARVR is not running: $(cat "$work/sc.txt")"
}

# A service just started may still be starting: waited for up to 20 seconds, then checked.
wait_service_running() {
  local tries
  for tries in $(seq 100); do
    win sc query QXTARVR 2>/dev/null | tr -d '\r' | grep -q 'STATE *: 4 *RUNNING' && break
    sleep 0.2
  done
  check_service_running
}

# Everything a complete install of the sample product leaves behind.
check_complete_install() {
  local u
  u=$(uninstaller_name)
  check_registry_layout "$u"
  check_files "$u"
  check_shortcuts "$u"
  check_service_running
}

installed_message=(dialog "QX Tarv Setup" text message "QX Tarv Trial Edition successfully installed." progress click button1)
# The uninstaller answered as a person would: Yes to its question, then OK to its message that
# the last files go at the restart, with which it ends 3010.
uninstall_answers=(dialog "QX Tarv Uninstall" text message "Remove QX Tarv and all of its components?" click yes
  dialog "QX Tarv Uninstall"
  text message 'QX Tarv has been removed from your computer.\r\n\r\nThe last files are removed when Windows restarts.'
  click ok exit 3010)

# A complete first install, accepting everything; the program it starts is closed again, as
# a person does before running the setup once more (the running program's file cannot be
# replaced).
first_install() {
  drive "${1:-first}" start "$(winpath "$setup_exe")" "${accept_licence[@]}" "${accept_directories[@]}" \
    "${installed_message[@]}" exit 0 running QXTarv.exe close QXTarv.exe
}

service_question='The QX Tarv Trial Edition Service is currently running.\r\n\r\nThe Installer must shut this service down in order to continue.'

expect_unchanged() {  # the snapshot taken before
  snapshot after
  for part in hklm system hkcu files; do
    diff -u "$work/$1.$part" "$work/after.$part" >&2 || fail "the machine changed ($part)"
  done
}

# An earlier build of the product in $earlier, each program with bytes of its own at its end,
# packed into the setup $earlier_setup with the build's stub.
make_earlier_build() {
  local program
  earlier=$work/earlier
  mkdir -p "$earlier"
  for program in "$main_program" "$help_program" "$service_program"; do
    { cat "$program"; printf 'earlier build %s\n' "$(basename "$program")"; } >"$earlier/$(basename "$program")"
  done
  earlier_setup=$work/earlier_setup.exe
  "$qxpack" --stub "$setup_stub" --out "$earlier_setup" "$earlier/$(basename "$main_program")=qxtarv.exe" \
    "$earlier/$(basename "$help_program")=qxtarvh.exe" "$earlier/$(basename "$service_program")=qxtarvr.exe" \
    "$uninstaller_program=brnq.exe" >/dev/null
}

# expect_earlier_build FOLDER UNINSTALLER [WHEN]: the programs in FOLDER are the earlier build's
# (make_earlier_build), byte for byte, beside the uninstaller.
expect_earlier_build() {
  local dir=$1 u=$2 when=${3:-} program name installed
  for program in "$main_program" "$help_program" "$service_program"; do
    name=$(basename "$program")
    [ "$name" = qxtarvr.exe ] && installed=QXTARVR.EXE || installed=${name/qxtarv/QXTarv}
    cmp "$earlier/$name" "$dir/$installed" || fail "$installed is not the earlier build's$when"
  done
  cmp "$uninstaller_program" "$dir/$u" || fail "the uninstaller differs$when"
}
