#!/usr/bin/env bash
# The uninstaller end to end: an installation laid down as the setup leaves it (files,
# shortcuts, registry, Installed record, running service) is removed so that the registry
# (HKLM\Software) and the file tree are as they were before, once Windows has restarted;
# with user data and planted record entries, exactly those stay and the message names them.
set -uo pipefail
fixture=${1:?usage: uninstaller_test.sh FIXTURE.exe}
run=$QX_SOURCE_DIR/tools/wine-run
work=$QX_WINE_STATE/prefixes/$QX_WINE_TEST.work
rm -rf "$work" && mkdir -p "$work"
source "$QX_SOURCE_DIR/tools/wine-test-prefix"
export QX_WINE_PREFIX=$QX_WINE_STATE/prefixes/$QX_WINE_TEST
drive=$QX_WINE_PREFIX/drive_c
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

trap end_test_prefix EXIT

# HKLM\Software as text, and every path below C:.
snapshot() {
  "$run" reg export 'HKLM\Software' "Z:$work/$1.reg.utf16" /y >/dev/null 2>&1
  iconv -f UTF-16 -t UTF-8 "$work/$1.reg.utf16" | tr -d '\r' >"$work/$1.reg"
  (cd "$drive" && find . | sort) >"$work/$1.files"
}

# What a restart does: the session ends, and the next start carries out the pending deletions
# (in the new session, which lasts until the test ends).
restart() {
  WINEPREFIX=$QX_WINE_PREFIX wineserver -k 2>/dev/null || true
  "$run" wineboot -r >/dev/null 2>&1 || true
}

service_exists() { "$run" sc query QXTARVR >/dev/null 2>&1; }

uninstaller_name=gg2vkxkc2fo51lcl.exe  # "QX Tarv" with its zero, as the setup names it

# Runs the installed uninstaller, its dialogs answered by the fixture, into report NAME.txt,
# and expects exit code STATUS.
uninstall() {
  local name=$1 expected=$2 status=0
  "$run" "$fixture" uninstall "Z:$work/$name.txt" || status=$?
  cat "$work/$name.txt"
  # The shell sees a process's exit code in its low 8 bits only.
  [ "$status" = "$((expected % 256))" ] || fail "the uninstaller ($name) ended with $status, not $expected (mod 256)"
}

# After a restart, HKLM\Software and the files are as the snapshot "before" took them.
expect_as_before() {
  restart
  snapshot after
  diff -u "$work/before.reg" "$work/after.reg" || fail "HKLM\\Software differs after $1"
  diff -u "$work/before.files" "$work/after.files" || fail "the files differ after $1 and a restart"
}

echo "== a clean installation"
new_test_prefix
snapshot before
"$run" "$fixture" lay-down || { echo "lay-down failed"; exit 1; }
service_exists || fail "the fixture's service is not installed"
[ -f "$drive/Program Files/QX Tarv/$uninstaller_name" ] || fail "the uninstaller is not where the setup puts it"
# Renamed, the uninstaller cannot tell its product and removes nothing.
status=0
"$run" "$fixture" renamed "Z:$work/brnq.exe" "Z:$work/renamed.txt" || status=$?
cat "$work/renamed.txt"
[ "$status" = $((1603 % 256)) ] || fail "the renamed uninstaller ended with $status, not 1603 (mod 256)"
grep -q "^message: This uninstaller cannot tell which product it belongs to" "$work/renamed.txt" || fail "its message"
"$run" reg query 'HKLM\Software\QX Software\QX Tarv\Installed\Files' >/dev/null 2>&1 || fail "the renamed uninstaller removed the record"
uninstall clean 3010
grep -qx 'question: Remove QX Tarv and all of its components?' "$work/clean.txt" || fail "the question"
grep -q '^final: QX Tarv has been removed from your computer\.' "$work/clean.txt" || fail "the final message"
grep -q 'could not be removed\|were kept' "$work/clean.txt" && fail "a clean removal reports leftovers"
service_exists && fail "the service is still installed"
expect_as_before "the removal"

echo "== two uninstallers started at once"
new_test_prefix
snapshot before
"$run" "$fixture" lay-down || { echo "lay-down failed"; exit 1; }
"$run" "$fixture" uninstall-twice "Z:$work/twice.txt" || fail "the two uninstallers could not be driven"
cat "$work/twice.txt"
grep -qx 'question: Remove QX Tarv and all of its components?' "$work/twice.txt" || fail "one of them asks"
grep -qxF 'other: A setup or another uninstaller of QX Tarv is running.' "$work/twice.txt" ||
  fail "the other does not say that another uninstaller is running"
grep -qxF "other exit: 1618" "$work/twice.txt" || fail "the other did not end with 1618"
grep -q '^final: QX Tarv has been removed from your computer\.' "$work/twice.txt" || fail "the final message"
grep -qxF 'exit: 3010' "$work/twice.txt" || fail "the removal did not end with 3010"
grep -q 'could not be read\|run this uninstaller again' "$work/twice.txt" && fail "a removal that is complete is reported as unfinished"
expect_as_before "two uninstallers"

echo "== an installation with user data and planted record entries"
new_test_prefix
"$run" "$fixture" plant
snapshot before
"$run" "$fixture" lay-down --user-data || { echo "lay-down failed"; exit 1; }
# A link in the program folder (open to everyone) that leads into the Windows folder.
ln -s ../../windows "$drive/Program Files/QX Tarv/link"
"$run" reg add 'HKLM\Software\QX Software\QX Tarv\Installed\Files' /v Planted8 \
  /d 'C:\Program Files\QX Tarv\link\win.ini' /f >/dev/null
uninstall user 1603  # something not removed
for kept in 'C:\QX Tarv Data\' 'C:\Program Files\QX Tarv\'; do
  grep -qxF "  $kept" "$work/user.txt" || fail "the message does not name the kept folder $kept"
done
for refused in 'C:\windows\win.ini (not safe to remove)' '..\..\windows\system.ini (not safe to remove)' \
  '\\server\share\file.txt (not safe to remove)' 'Software\Microsoft (not safe to remove)' \
  'System\CurrentControlSet (not safe to remove)' 'Software\Classes\..\Wine (not safe to remove)' \
  'C:\ (not safe to remove)' 'C:\Program Files\QX Tarv\link\win.ini (not safe to remove)'; do
  grep -qF "$refused" "$work/user.txt" || fail "the message does not name the refused entry $refused"
done
restart
snapshot after
diff -u "$work/before.reg" "$work/after.reg" || fail "HKLM\\Software differs after the removal"
grep -q '^\[HKEY_LOCAL_MACHINE\\Software\\Classes\\.qxt2\]' "$work/after.reg" || fail "somebody else's key went"
# Only the user's files and their folders stay; the uninstaller itself went at the restart.
{ diff "$work/before.files" "$work/after.files" || true; } | sed -n 's/^> //p' >"$work/stayed.files"
printf '%s\n' './Program Files/QX Tarv' './Program Files/QX Tarv/link' './Program Files/QX Tarv/mine.txt' './QX Tarv Data' \
  './QX Tarv Data/notes.txt' | sort >"$work/expected.files"
diff -u "$work/expected.files" <(sort "$work/stayed.files") || fail "other files than the user's stayed"
{ diff "$work/before.files" "$work/after.files" || true; } | grep -q '^<' && fail "a file that was there before has gone"
[ -f "$drive/windows/win.ini" ] || fail "the planted C:\\windows\\win.ini entry removed win.ini"

echo "== the 9x road: the service program started from RunServices"
new_test_prefix
"$run" reg add 'HKCU\Software\Wine' /v Version /d win98 /f >/dev/null
"$run" reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion\RunServices' /f >/dev/null  # there on the 9x family
# and the Start menu inside the Windows folder, as the 9x family has it (Wine puts its own
# desktop folder back at every start, so the desktop stays where Wine keeps it)
"$run" reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' /v 'Common Programs' \
  /d 'C:\windows\Start Menu\Programs' /f >/dev/null
mkdir -p "$drive/windows/Start Menu/Programs"
snapshot before
"$run" "$fixture" lay-down --9x || { echo "lay-down failed"; exit 1; }
[ -f "$drive/windows/Start Menu/Programs/QX Software/QX Tarv.lnk" ] || fail "the Start menu is not inside the Windows folder"
"$run" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\RunServices' /v QXTARVR >/dev/null 2>&1 ||
  fail "the RunServices value was not laid down"
uninstall 9x 3010
grep -q 'could not be removed\|were kept' "$work/9x.txt" && fail "a clean removal reports leftovers"
expect_as_before "the removal"

echo "== a service that does not stop: the record stays, and a second run finishes"
new_test_prefix
snapshot before
"$run" "$fixture" lay-down --stuck-service || { echo "lay-down failed"; exit 1; }
uninstall stuck 1603
grep -qxF '  QX Tarv Trial Edition (the service did not stop within 10 seconds)' "$work/stuck.txt" || fail "the service's failure"
grep -qF 'The list of what remains has been kept: run this uninstaller again to finish the removal.' "$work/stuck.txt" ||
  fail "the message does not say that the record stays"
"$run" reg query 'HKLM\Software\QX Software\QX Tarv\Installed\Files' >/dev/null 2>&1 || fail "the record went"
[ -f "$drive/Program Files/QX Tarv/$uninstaller_name" ] || fail "the uninstaller is gone, with its record still there"
"$run" "$fixture" wait-no-block || fail "the stuck service stays"
uninstall again 3010
grep -q 'could not be removed\|were kept' "$work/again.txt" && fail "the second run reports leftovers"
expect_as_before "the second run"

echo "== a registry link in the record, which is open to everyone"
new_test_prefix
"$run" "$fixture" plant
"$run" "$fixture" lay-down || { echo "lay-down failed"; exit 1; }
"$run" "$fixture" link || fail "the link could not be made"
"$run" reg query 'HKLM\Software\QX Software\QX Tarv\Installed\link\sub' >/dev/null 2>&1 || fail "the link does not lead anywhere"
uninstall link 1603
grep -qxF '  HKEY_LOCAL_MACHINE\Software\QX Software\QX Tarv' "$work/link.txt" || fail "the product key is not named"
"$run" reg query 'HKLM\Software\Classes\.qxt2\sub' >/dev/null 2>&1 || fail "the key behind the link went"
"$run" reg query 'HKLM\Software\Classes\.qxt2' /ve >/dev/null 2>&1 || fail "the value behind the link went"

echo "== what cannot be read or checked is named and keeps the record, and a second run finishes"
new_test_prefix
snapshot before
"$run" "$fixture" lay-down || { echo "lay-down failed"; exit 1; }
"$run" "$fixture" unreadable || fail "the unreadable parts could not be made"
echo "the user's report" >"$drive/report.txt"  # recorded, yet in none of the product's folders
# The data folder is open to everyone: swapped for a link to a folder of somebody else's,
# which holds a file of the recorded name.
mkdir "$drive/elsewhere" && echo "somebody else's settings" >"$drive/elsewhere/settings.qxt"
mv "$drive/QX Tarv Data" "$drive/QX Tarv Data.moved" && ln -s elsewhere "$drive/QX Tarv Data"
# Held open while the uninstaller runs: a file in the program folder and a shortcut.
program='C:\Program Files\QX Tarv'
menu='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\QX Software'
"$run" "$fixture" hold "$program\busy.txt" "$menu\QX Tarv.lnk" &
holder=$!
for _ in $(seq 200); do [ -f "$drive/held" ] && break; sleep 0.1; done
[ -f "$drive/held" ] || fail "the files are not held"
uninstall unreadable 1603
touch "$drive/release" && wait $holder && rm "$drive/held" "$drive/release"
for line in '  HKEY_LOCAL_MACHINE\Software\Classes\QXTarv.Config' \
  '  Keys (an entry of the record that could not be read)' \
  '  Values (a part of the record that could not be read)' \
  '  C:\report.txt (not safe to remove)' '  C:\QX Tarv Data\settings.qxt (not safe to remove)' \
  '  C:\QX Tarv Data\ (not safe to remove)' \
  "  $program\readonly.txt" "  $menu\QX Tarv.lnk (in use)" 'The last files are removed when Windows restarts.' \
  'The list of what remains has been kept: run this uninstaller again to finish the removal.'; do
  grep -qxF "$line" "$work/unreadable.txt" || fail "the message does not say: $line"
done
[ -f "$drive/report.txt" ] || fail "the file outside the product's folders went"
# Only the product's own file in the program folder waits for the restart; a file refused
# for its rights, or one in use in another folder, does not.
"$run" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations \
  >"$work/pending.txt" 2>&1
grep -qi 'busy\.txt' "$work/pending.txt" || fail "the file in use in the program folder does not wait for the restart"
grep -qi 'readonly\.txt\|QX Tarv\.lnk' "$work/pending.txt" && fail "another file waits for the restart"
[ "$(cat "$drive/elsewhere/settings.qxt" 2>/dev/null)" = "somebody else's settings" ] ||
  fail "the file behind the link went"
"$run" reg query 'HKLM\Software\QX Software\QX Tarv\Installed\Files' >/dev/null 2>&1 || fail "the record went"
[ -f "$drive/Program Files/QX Tarv/$uninstaller_name" ] || fail "the uninstaller went, with its record still there"
[ -f "$drive/Program Files/QX Tarv/QXTarv.exe" ] && fail "what could be removed was not"
"$run" "$fixture" mend || fail "the unreadable parts could not be taken away"
chmod u+w "$drive/Program Files/QX Tarv/readonly.txt"  # Wine keeps read-only as the mode bits
rm "$drive/QX Tarv Data" "$drive/report.txt" && rm -r "$drive/elsewhere" "$drive/QX Tarv Data.moved"
uninstall mended 1603  # the entries outside the product's folders are still refused
grep -qF 'The list of what remains has been kept' "$work/mended.txt" && fail "the second run keeps the record"
expect_as_before "the second run"

if [ "$failures" != 0 ]; then echo "$failures failures"; exit 1; fi
rm -rf "$work"
echo "all passed"
