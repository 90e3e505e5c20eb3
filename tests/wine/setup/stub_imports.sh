#!/usr/bin/env bash
# stub_imports.sh OBJDUMP STUB: the setup stub imports only the libraries that every start
# needs; shell32 and ole32, which only the folder browser and the shortcuts use, are loaded
# when first needed and must not be in its import table.
set -euo pipefail
objdump=$1
stub=$2
imports=$("$objdump" -p "$stub" | sed -n 's/^\s*DLL Name: //p' | tr '[:upper:]' '[:lower:]' | sort | tr '\n' ' ')
expected="advapi32.dll comctl32.dll gdi32.dll kernel32.dll user32.dll "
if [ "$imports" != "$expected" ]; then
  echo "stub_imports: the stub imports: $imports" >&2
  echo "stub_imports: expected:         $expected" >&2
  exit 1
fi
echo "the stub imports $imports"
