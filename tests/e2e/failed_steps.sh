#!/usr/bin/env bash
# The steps after the copy that the system can refuse: the shortcuts, the product's values and
# the file type. Each refusal, made real by an obstacle that is there before the run, fails the
# install with its own message and 1603, and the install is undone: on a first install (also a
# quiet one, whose log tells the refusal and the undo) the machine is as before the run; on a
# reinstall over an earlier build of other content, whose service runs, the earlier files are
# back byte for byte, with their registry values and the service running again. With the
# obstacles gone the install completes.
#
#   failed_steps.sh --kind shortcuts|values|file_type     (the step refused)
source "$(dirname "$0")/lib.sh"
take_options kind
dir=$drive_c/Program\ Files/QX\ Tarv
log=$work/setup.log
folder=${menu%\\}

# kind | install | obstacle | where | progress (the refusal comes after the copy) | the message
# (The product key itself refused: Wine still lets the run's journal be made below it.)
table=(
  "shortcuts|first|file|$folder|progress|The Start menu folder $folder cannot be created.\\r\\nWindows Error #183."
  "shortcuts|first|folder|${menu}QX Tarv Help.lnk|progress|The shortcut ${menu}QX Tarv Help.lnk cannot be created.\\r\\nWindows Error #5."
  "shortcuts|reinstall|held|${desktop}QX Tarv.lnk|progress|The shortcut ${desktop}QX Tarv.lnk cannot be created.\\r\\nWindows Error #32."
  "shortcuts|reinstall|held|${menu}Uninstall QX Tarv.lnk|progress|The shortcut ${menu}Uninstall QX Tarv.lnk cannot be created.\\r\\nWindows Error #32."
  "values|first|denied|Software\\QX Software\\QX Tarv|-|The product's registry values cannot be written.\\r\\nWindows Error #5."
  "values|first|denied|Software\\QX Software\\QX Tarv\\Installed\\Files|progress|The product's registry values cannot be written.\\r\\nWindows Error #5."
  "values|first|denied|Software\\QX Software\\QX Tarv\\Installed|-|The product's registry values cannot be written.\\r\\nWindows Error #5."
  "values|reinstall|denied|Software\\QX Software\\QX Tarv\\Installed|-|The product's registry values cannot be written.\\r\\nWindows Error #5."
  "values|reinstall|denied|Software\\QX Software\\QX Tarv\\Installed\\Files|progress|The product's registry values cannot be written.\\r\\nWindows Error #5."
  "values|reinstall|denied|Software\\QX Software\\QX Tarv\\Installed\\Keys|progress|The product's registry values cannot be written.\\r\\nWindows Error #5."
  "file_type|first|denied|Software\\Classes\\QXTarv.Config|progress|The file type QXTarv.Config cannot be registered.\\r\\nWindows Error #5."
  "file_type|first|denied|Software\\Classes\\.qxt|progress|The file type QXTarv.Config cannot be registered.\\r\\nWindows Error #5."
  "file_type|reinstall|denied|Software\\Classes\\QXTarv.Config|progress|The file type QXTarv.Config cannot be registered.\\r\\nWindows Error #5."
)

# obstacle plant|clear KIND WHERE NAME: a file where a folder must be made, a folder where a
# shortcut file must be written (with the folder it is in, made for it), a file another
# program holds open (the driver's arguments for that, in held_args), or a key that grants
# nobody access.
held_args=()
obstacle() {
  local verb=$1 type=$2 where=$3 name=$4
  case $type/$verb in
    file/plant) touch "$(unixpath "$where")" ;;
    file/clear) rm "$(unixpath "$where")" ;;
    folder/plant) mkdir -p "$(unixpath "$where")" ;;
    folder/clear) rmdir "$(unixpath "$where")" "$(dirname "$(unixpath "$where")")" ;;
    held/plant) held_args=(lock "$where") ;;
    held/clear) held_args=() ;;
    denied/plant) drive "$name" deny "$where" ;;
    denied/clear) drive "$name" allow "$where" ;;
  esac
}

# The refusal's dialog and the end, for a message that comes after the progress dialog or not.
refusal() {  # message, progress
  refused=(dialog "QX Tarv Setup" text message "$1")
  [ "$2" = progress ] && refused+=(progress)
  refused+=(click button1 exit 1603)
}

rows=0
# First installs, each also run quietly.
for row in "${table[@]}"; do
  IFS='|' read -r row_kind install type where progress message <<<"$row"
  [ "$row_kind" = "$kind" ] && [ "$install" = first ] || continue
  rows=$((rows + 1))
  name=first_$rows
  echo "$name: $type $where"
  obstacle plant "$type" "$where" "${name}_plant"
  snapshot before
  refusal "$message" "$progress"
  drive "$name" "${held_args[@]}" start "$(winpath "$setup_exe")" "${accept_licence[@]}" "${accept_directories[@]}" \
    "${refused[@]}"
  expect_unchanged before

  rm -f "$log"
  drive "${name}_quiet" "${held_args[@]}" args "/quiet /log=$(winpath "$log")" start "$(winpath "$setup_exe")" \
    unseen 1603
  expect_unchanged before
  for line in "Message: ${message//\\r\\n/ }" "Undo: the install was undone" "Exit code: 1603"; do
    grep -qF -- "$line" "$log" || fail "$name: the log does not say \"$line\":
$(cat "$log")"
  done
  obstacle clear "$type" "$where" "${name}_clear"
done

# Reinstalls over the earlier build.
make_earlier_build
drive earlier start "$(winpath "$earlier_setup")" "${accept_licence[@]}" "${accept_directories[@]}" \
  "${installed_message[@]}" exit 0 running QXTarv.exe close QXTarv.exe
u=$(uninstaller_name)
wait_service_running
for row in "${table[@]}"; do
  IFS='|' read -r row_kind install type where progress message <<<"$row"
  [ "$row_kind" = "$kind" ] && [ "$install" = reinstall ] || continue
  rows=$((rows + 1))
  name=reinstall_$rows
  echo "$name: $type $where"
  obstacle plant "$type" "$where" "${name}_plant"
  snapshot before
  refusal "$message" "$progress"
  drive "$name" "${held_args[@]}" start "$(winpath "$setup_exe")" "${accept_licence[@]}" \
    dialog "QX Tarv Setup" text message "$service_question" click button1 "${refused[@]}"
  expect_earlier_build "$dir" "$u" " ($name)"
  wait_service_running
  expect_unchanged before
  obstacle clear "$type" "$where" "${name}_clear"
done
[ "$rows" -gt 0 ] || fail "no case of the kind $kind"

# Without the obstacles the install completes over the earlier build.
drive again start "$(winpath "$setup_exe")" "${accept_licence[@]}" \
  dialog "QX Tarv Setup" text message "$service_question" click button1 \
  "${installed_message[@]}" exit 0 running QXTarv.exe close QXTarv.exe
check_complete_install
