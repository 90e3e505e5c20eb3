// What the uninstaller may remove. The Installed record lives in a key that everyone may
// write, so its entries are trusted only as far as these rules allow. Portable.
#pragma once

enum class PathVerdict {
  Removable,
  NotAbsolute,    // not "X:\..." (relative, UNC, device or "\\?\" forms)
  NotFixedDrive,  // on a removable, network or unknown drive
  DriveRoot,
  BadComponent,  // empty, ".", "..", a trailing dot or blank, or a character no file name may hold
  SystemFolder,  // the Windows folder, the system folder, or anything inside them
};

struct SystemFolders {
  const char* windowsDir;  // with or without a trailing backslash
  const char* systemDir;
  // The Start-menu programs and desktop folders. On the 9x family and NT 4.0 they lie inside
  // the Windows folder, and what lies inside them may still be removed.
  const char* const* shellFolders;
  int shellFolderCount;
};

// A file or folder path from the record (folders may end with a backslash). driveIsFixed is
// the system's answer for the path's drive. Inside the Windows folder only what lies inside
// one of the shell folders is removable, never a shell folder itself, and a shell folder that
// is the Windows or the system folder, or lies inside the system folder, counts for nothing.
PathVerdict CheckRemovablePath(const char* path, bool driveIsFixed, const SystemFolders& folders);

enum class KeyVerdict {
  Removable,
  NotBelowSoftware,  // not HKEY_LOCAL_MACHINE\Software\...
  BadComponent,      // empty, ".", ".." or a leading, trailing or doubled backslash
  SharedKey,         // a container of other programs' keys (Software\X, the Uninstall or Run lists and their parents)
  InMakersKey,       // inside Software\QX Software, which is open to everyone and removed by the uninstaller itself
  NotTheSetups,      // none of the keys or values the setup makes
};

// A key from the "Keys" category, relative to HKEY_LOCAL_MACHINE, to be deleted with its subkeys.
KeyVerdict CheckRemovableKey(const char* keyPath);

// A value from the "Values" category: key path + "\" + value name. The key must lie below
// Software and the value name must not be empty. keyLength receives the length of the key part.
KeyVerdict CheckRemovableValue(const char* valuePath, int* keyLength);

// A key from the "Keys" category, as the setup makes one: "Uninstall" names the uninstall
// entry, Software\Microsoft\Windows\CurrentVersion\Uninstall\ + one name; any other value
// name is a file type's extension or class name (both hold a dot) and names
// Software\Classes\ + itself. The key must also pass CheckRemovableKey.
KeyVerdict CheckRecordedKey(const char* valueName, const char* keyPath);

// A value from the "Values" category, as the setup makes one: "Run." + name names
// Software\Microsoft\Windows\CurrentVersion\RunServices\ + name. keyLength as above.
KeyVerdict CheckRecordedValue(const char* valueName, const char* valuePath, int* keyLength);

// Whether commandLine is the one the setup writes for the product's program name: a double
// quote, folder (which ends with a backslash), name, ".exe" and a double quote.
bool IsProductProgram(const char* commandLine, const char* folder, const char* name);

// The folders the setup puts the product's files in; each ends with a backslash, or is "" when
// unknown. They come from the record and the shell folders, and have passed CheckRemovablePath.
struct ProductFolders {
  const char* programDir;  // the record's Target
  const char* dataDir;     // the product key's data location
  const char* menuDir;     // the record's Menu: the setup's folder directly inside a Programs folder
  const char* const* desktopDirs;
  int desktopDirCount;
};

enum class ProductPlace { None, ProgramFolder, DataFolder, MenuFolder, Desktop };

// Where a recorded file lies, by the shapes the setup makes: directly inside the program or the
// data folder, or a shortcut (".lnk") directly inside the Start-menu folder or on a desktop.
ProductPlace PlaceOfFile(const char* path, const ProductFolders& folders);

// Which of the product's folders path is: the program, the data or the Start-menu folder.
ProductPlace PlaceOfFolder(const char* path, const ProductFolders& folders);

// True when path names folder itself (ASCII letters compared without case, either may end with
// a backslash); never when folder is "".
bool IsSameFolder(const char* path, const char* folder);

// True when path names an entry directly inside folder (not folder itself, nor deeper).
bool IsDirectlyInside(const char* path, const char* folder);

// A service from the "Services" category: the value name and its data both name it, and it
// holds no path separator.
bool IsPlainServiceName(const char* valueName, const char* data);

// Whether a service's program (its command line, quoted or not, without arguments) is a
// file directly inside folder (which ends with a backslash). Only such a service is deleted.
bool IsProgramInFolder(const char* commandLine, const char* folder);

// A registryName decoded from the uninstaller's own name: 1 to 60 characters, none of them
// a backslash or a control character, so that it names one key below the maker's key.
bool IsUsableRegistryName(const char* registryName);

// True when path is folder itself or lies inside it (ASCII letters compared without case;
// either may end with a backslash).
bool IsPathInside(const char* path, const char* folder);
