// The uninstaller's product, found from its own file name: the setup names it after
// registryName with MakeUninstallerName, the name's terminating zero encoded too. Portable.
#pragma once

constexpr int kRegistryNameSize = 61;  // at most 60 characters and the zero

// fileName is the file name alone (no folder), in any letter case, ending with ".exe".
// True when it decodes to a usable registryName, which is then in registryName. Needs
// InitCaseTable and BuildNameAlphabet first.
bool RegistryNameFromFileName(const char* fileName, char* registryName);
