#!/usr/bin/env bash
# A release build signs every program, the stub too: the stub's signature is left out when it
# is packed, the setup is signed after packing (a throwaway certificate made here), and the
# signed setup verifies, keeps a good payload digest and installs like any other.
source "$(dirname "$0")/lib.sh"

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=qxpack-test \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>"$work/openssl.err" || fail "openssl: $(cat "$work/openssl.err")"
sign() { osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -in "$1" -out "$2" >"$work/sign.log" 2>&1 ||
  fail "osslsigncode sign $1: $(cat "$work/sign.log")"; }

sign "$setup_stub" "$work/signed_stub.exe"
mkdir "$work/packed" "$work/signed"
"$qxpack" --method deflate --stub "$work/signed_stub.exe" --out "$work/packed/setup.exe" \
  "$main_program=qxtarv.exe" "$service_program=qxtarvr.exe" "$help_program=qxtarvh.exe" \
  "$uninstaller_program=brnq.exe" >/dev/null 2>"$work/pack.err" || fail "qxpack: $(cat "$work/pack.err")"
grep -q "was signed; the signature was left out" "$work/pack.err" || fail "qxpack said nothing of the signature"
sign "$work/packed/setup.exe" "$work/signed/setup.exe"

osslsigncode verify -CAfile "$work/cert.pem" "$work/signed/setup.exe" >"$work/verify.log" 2>&1 ||
  fail "the signed setup does not verify: $(cat "$work/verify.log")"
current=$(sed -n 's/^Current message digest *: *//p' "$work/verify.log")
calculated=$(sed -n 's/^Calculated message digest *: *//p' "$work/verify.log")
[ -n "$current" ] && [ "$current" = "$calculated" ] || fail "the signed digest is not the file's: $(cat "$work/verify.log")"
"$qxpack" --list "$work/signed/setup.exe" >"$work/list.txt" || fail "qxpack --list"
grep -q "digest ok, checksum ok" "$work/list.txt" || fail "the listing: $(cat "$work/list.txt")"

drive setup start "$(winpath "$work/signed/setup.exe")" \
  "${accept_licence[@]}" "${accept_directories[@]}" "${installed_message[@]}" exit 0 running QXTarv.exe
check_complete_install
