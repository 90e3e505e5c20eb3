#!/usr/bin/env bash
# A copy that runs out of disk space is undone like any failed copy. The program folder is
# D:\QX Tarv on a small file system of its own, filled beforehand so that a chosen file meets
# the full disk part-way through its writes (or finds no room for one more file): on a first
# install the machine is as before the run; on a reinstall over an earlier build of other
# content, whose service runs, the earlier files are back byte for byte, with their registry
# values and the service running again. The run ends with the copy failure's message and
# 1603, and leaves no temporary file on D:.
#
# The small file system is mounted in a mount namespace of the script's own, so that no mount
# outlives the script however it ends; on every ordinary exit the trap below unmounts it.
[ -n "${QX_OWN_MOUNTS:-}" ] || QX_OWN_MOUNTS=1 exec unshare --mount --propagation private bash "$0" "$@"
source "$(dirname "$0")/lib.sh"

disk=$work/disk
mkdir -p "$disk"
mount -t tmpfs -o size=24m qxdisk "$disk" || fail "cannot mount a small file system here (root needed)"
inodes=$(stat -f -c %c "$disk")  # how many files and folders it holds
trap 'status=$?; umount -l "$disk" 2>/dev/null; (exit $status); finish' EXIT
ln -s "$disk" "$WINEPREFIX/dosdevices/d:"
dir=$disk/QX\ Tarv
accept_directories=(dialog "Select Locations" text program_folder 'D:\QX Tarv' click ok)
folder_option=(args '/dir="D:\QX Tarv"')

# A main program of a few MB, so that the disk fills during one of its many writes; packed
# once with Deflate and once the smallest way, which is LZMA for it (its second half repeats
# at a distance beyond Deflate's reach): the two are written by different code.
large=$work/QXTarv.exe
head -c $((1 << 18)) /dev/urandom >"$work/repeated"
{
  cat "$main_program"
  head -c $((3 << 19)) /dev/urandom | tr '\000-\377' 'A-Za-z0-9+/A-Za-z0-9+/A-Za-z0-9+/A-Za-z0-9+/'
  for _ in 1 2 3 4 5 6; do cat "$work/repeated"; done
} >"$large"
main_program=$large
declare -A setups=([deflate]=$work/deflate_setup.exe [smallest]=$work/smallest_setup.exe)
for method in deflate smallest; do
  "$qxpack" --method "$method" --stub "$setup_stub" --out "${setups[$method]}" "$large=qxtarv.exe" \
    "$help_program=qxtarvh.exe" "$service_program=qxtarvr.exe" "$uninstaller_program=brnq.exe" >/dev/null
done
make_earlier_build
# With or without the x86 filter (a near tie for this file): the LZMA decoder writes it either way.
"$qxpack" --list "${setups[smallest]}" | grep -E '^qxtarv\.exe .* lzma(-x86)? ' >/dev/null ||
  fail "the main program is not packed with LZMA"

# The message of a file that meets the full disk: while it is written (room: a per cent of it
# fits), or when it is to be created (room "name": there is room for its data but not for one
# more file).
message_for() {  # file, room
  local step=copied
  [ "$2" = name ] && step=created
  echo "The $1 cannot be $step.\\r\\nWindows Error #112."
}
pages() { echo $((($(stat -c %s "$1") + 4095) / 4096 * 4096)); }  # what a file takes there
declare -A written=([QXTarv.exe]=$main_program [QXTarvh.exe]=$help_program [QXTARVR.EXE]=$service_program)

# Leaves exactly BYTES free on D: with a filler file beside the product's folder.
leave_free() {
  local free
  rm -f "$disk/filler"
  free=$(($(stat -f -c '%a * %S' "$disk")))
  ((free >= $1)) || fail "D: has only $free bytes free, not $1"
  head -c $((free - $1)) /dev/zero >"$disk/filler"
  free=$(($(stat -f -c '%a * %S' "$disk")))
  expect_equal "the bytes free on D:" "$1" "$free"
}

# Leaves room for COUNT more files and folders on D:; without COUNT, for as many as at first.
leave_files() {
  local limit=$inodes
  [ $# = 0 ] || limit=$(($(stat -f -c '%c - %d' "$disk") + $1))
  mount -o remount,nr_inodes="$limit" "$disk" || fail "cannot limit the files of D: to $limit"
}

# D: as the copy will reach FILE, in the order of the copy: room for the files before it and
# ROOM per cent of its own pages; or with ROOM "name", room for all their data but no name left
# for FILE. The service's heartbeat file goes when the service stops, before the copy.
make_room() {  # file, room
  local bytes names name heartbeat=0
  leave_files
  [ -f "$dir/qxtarvr.heartbeat" ] && heartbeat=1
  bytes=$(pages "$uninstaller_program")
  names=1
  [ -d "$dir" ] || names=2  # the folder, which a first install makes
  for name in QXTarv.exe QXTarvh.exe QXTARVR.EXE; do
    [ "$name" = "$1" ] && break
    bytes=$((bytes + $(pages "${written[$name]}")))
    names=$((names + 1))
  done
  if [ "$2" = name ]; then
    rm -f "$disk/filler"
    leave_files $((names - heartbeat))
  else
    ((heartbeat)) && bytes=$((bytes - $(pages "$dir/qxtarvr.heartbeat")))
    leave_free $((bytes + $(pages "${written[$1]}") * $2 / 100 / 4096 * 4096))
  fi
}

# The state of D: beside the snapshot of C: and the registry: every path, each file's size, and
# the digest of each but the service's heartbeat, which it rewrites while it runs.
snapshot_d() {
  (cd "$disk" && find . -type f -printf '%p %s\n' \( -name '*.heartbeat' -o -exec md5sum {} + \) -o -printf '%p\n' |
    sort) >"$work/$1.disk"
}
expect_d_unchanged() {
  snapshot_d after
  diff -u "$work/$1.disk" "$work/after.disk" >&2 || fail "D: changed$2"
  [ -z "$(find "$disk" -iname '~qx*.tmp')" ] || fail "temporary files were left on D:$2"
}

# The service runs again (waited for up to 20 seconds).
wait_running() {
  for _ in $(seq 100); do
    win sc query QXTARVR 2>/dev/null | tr -d '\r' | grep -q 'STATE *: 4 *RUNNING' && return
    sleep 0.2
  done
  fail "QXTARVR is not running$1"
}

# First installs: the method of the setup, the file that meets the full disk, and the room
# left for it (make_room). With no folder there before, the folder goes too.
first_cases=(deflate QXTarv.exe 50  deflate QXTarvh.exe 50  deflate QXTARVR.EXE 50  smallest QXTarv.exe 60
  deflate QXTarv.exe name)
for ((i = 0; i < ${#first_cases[@]}; i += 3)); do
  method=${first_cases[i]} file=${first_cases[i + 1]} room=${first_cases[i + 2]}
  make_room "$file" "$room"
  snapshot before
  snapshot_d before
  drive "first_${method}_${file}_$room" "${folder_option[@]}" start "$(winpath "${setups[$method]}")" \
    "${accept_licence[@]}" "${accept_directories[@]}" \
    dialog "QX Tarv Setup" text message "$(message_for "$file" "$room")" progress click button1 exit 1603
  expect_unchanged before
  expect_d_unchanged before " after the first install that filled it at $file ($method, $room)"
done

# Reinstalls over the earlier build. The first case fills the disk with the new uninstaller
# exactly: the earlier one is set aside and the new one put in place on a full disk, and the
# main program's first write finds no room at all. In the last, the new uninstaller takes the
# last name the disk has.
leave_files
rm -f "$disk/filler"
drive earlier "${folder_option[@]}" start "$(winpath "$earlier_setup")" "${accept_licence[@]}" \
  "${accept_directories[@]}" "${installed_message[@]}" exit 0 running QXTarv.exe close QXTarv.exe
u=$(cd "$dir" && ls | grep -E '^[a-z0-5]{16}\.exe$') || fail "no uninstaller in D:\\QX Tarv"
wait_running " after the earlier build's install"
reinstall_cases=(deflate QXTarv.exe 0  smallest QXTarv.exe 50  deflate QXTarvh.exe 50  smallest QXTARVR.EXE 50
  smallest QXTarv.exe name)
for ((i = 0; i < ${#reinstall_cases[@]}; i += 3)); do
  method=${reinstall_cases[i]} file=${reinstall_cases[i + 1]} room=${reinstall_cases[i + 2]}
  make_room "$file" "$room"
  snapshot before
  snapshot_d before
  when=" after the reinstall that filled D: at $file ($method, $room)"
  drive "reinstall_${method}_${file}_$room" start "$(winpath "${setups[$method]}")" "${accept_licence[@]}" \
    dialog "QX Tarv Setup" text message "$service_question" click button1 \
    dialog "QX Tarv Setup" text message "$(message_for "$file" "$room")" click button1 exit 1603
  expect_earlier_build "$dir" "$u" "$when"
  wait_running "$when"
  expect_unchanged before
  expect_d_unchanged before "$when"
done

# With room again, the install completes over it and keeps nothing of the failed runs.
rm -f "$disk/filler"
leave_files
drive again start "$(winpath "${setups[smallest]}")" "${accept_licence[@]}" \
  dialog "QX Tarv Setup" text message "$service_question" click button1 \
  "${installed_message[@]}" exit 0 running QXTarv.exe close QXTarv.exe
cmp "$large" "$dir/QXTarv.exe" && cmp "$help_program" "$dir/QXTarvh.exe" &&
  cmp "$service_program" "$dir/QXTARVR.EXE" && cmp "$uninstaller_program" "$dir/$u" || fail "a file differs"
expect_equal "the journal" missing "$(query 'HKLM\Software\QX Software\QX Tarv\Journal')"
[ -z "$(find "$disk" -iname '~qx*.tmp')" ] || fail "temporary or set-aside files were left: $(ls "$dir")"
wait_running " after the complete install"
expect_equal "the service's program" '"D:\QX Tarv\QXTARVR.exe"' \
  "$(value 'HKLM\System\CurrentControlSet\Services\QXTARVR' ImagePath)"
