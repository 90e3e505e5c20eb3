#!/usr/bin/env bash
# A product of a few hundred MB: its main program carries real PE code, text that codes as
# literals (work for the decoder, yet quick to pack), incompressible bytes and a long run of
# zeros. It is packed here and installed, and every program is compared byte for byte, while
# another program keeps asking the setup's window and its bar: each answer must come within a
# second, and the bar must be seen between its whole steps, within the main program's step.
#
#   large_product.sh [--method deflate|smallest]
#
# The method is qxpack's (deflate unless given). With smallest the product is smaller, LZMA being
# slow to pack, yet its main program is still several times its 32 MB dictionary, so that the
# decoder's window fills and starts again several times over within the file.
source "$(dirname "$0")/lib.sh"
take_options method=deflate
mib() { [ "$method" = deflate ] && echo $(($1 << 20)) || echo $(($2 << 20)); }  # deflate's MiB, smallest's MiB

# Real code: Wine's own PE libraries, or the toolchain's when Wine's are elsewhere.
code_dir=/usr/lib/i386-linux-gnu/wine/i386-windows
[ -d "$code_dir" ] || code_dir=$(dirname "$(i686-w64-mingw32-gcc -print-libgcc-file-name)")
large=$work/QXTarv.exe
{
  cat "$main_program"
  # head ends the reading early, which the pipe's other programs need not report.
  (set +o pipefail; find "$code_dir" -maxdepth 1 -type f \( -name '*.dll' -o -name '*.a' \) | sort |
    xargs cat 2>/dev/null | head -c $((8 << 20)))
  head -c "$(mib 96 24)" /dev/urandom | tr '\000-\377' 'A-Za-z0-9+/A-Za-z0-9+/A-Za-z0-9+/A-Za-z0-9+/'
  head -c "$(mib 32 8)" /dev/urandom
  head -c "$(mib 128 64)" /dev/zero
} >"$large"
large_setup=$work/large_setup.exe
"$qxpack" --method "$method" --stub "$setup_stub" --out "$large_setup" "$large=qxtarv.exe" "$help_program=qxtarvh.exe" \
  "$service_program=qxtarvr.exe" "$uninstaller_program=brnq.exe" >/dev/null
if [ "$method" != deflate ]; then
  "$qxpack" --list "$large_setup" | grep -Eq '^qxtarv.exe .* lzma' || fail "the main program is not LZMA: $("$qxpack" --list "$large_setup")"
fi
main_program=$large

win "$answer_watch" >"$work/watch.log" 2>&1 &
watch=$!
drive install start "$(winpath "$large_setup")" "${accept_licence[@]}" "${accept_directories[@]}" \
  "${installed_message[@]}" exit 0 running QXTarv.exe close QXTarv.exe
wait "$watch" || fail "the watch did not see the setup: $(cat "$work/watch.log")"
check_files "$(uninstaller_name)"

# answers N slowest MS copy answers N slowest MS within N lasting MS
read -r _ answers _ slowest _ _ copy_answers _ copy_slowest _ within _ lasting < <(tr -d '\r' <"$work/watch.log")
echo "watch: $(cat "$work/watch.log")"
[ "$copy_answers" -ge 5 ] || fail "the window was asked only $copy_answers times during the copy"
[ "$copy_slowest" -lt 1000 ] || fail "during the copy the window took $copy_slowest ms to answer"
# The setup answers only when it handles its messages: positions between the bar's whole steps
# were seen while the main program was being written.
[ "$within" -ge 2 ] || fail "the bar was seen within a file's step only $within times"
rm -f "$large" "$large_setup"
