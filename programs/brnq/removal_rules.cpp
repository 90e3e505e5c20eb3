#include "programs/brnq/removal_rules.h"

#include "core/maker.h"

namespace {
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

int Length(const char* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

// Length of s without trailing separators.
int TrimmedLength(const char* s) {
  int n = Length(s);
  while (n > 0 && IsSeparator(s[n - 1])) --n;
  return n;
}

// Compares n characters without looking for a terminator, so n must not reach past the end of the
// text in b; a shorter a fails at its terminator.
bool SameTextPrefix(const char* a, const char* b, int n) {
  for (int i = 0; i < n; ++i)
    if (Lower(a[i]) != Lower(b[i]) && !(IsSeparator(a[i]) && IsSeparator(b[i]))) return false;
  return true;
}

bool IsForbiddenFileCharacter(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u < 32 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|';
}

// Walks the components of text[0, end) separated by separator characters; false when one
// is empty or fails the test.
template <typename Test>
bool EveryComponent(const char* text, int end, bool (*isSeparator)(char), Test test) {
  int start = 0;
  // i runs up to end itself so that the last component, which no separator follows, is tested too.
  // A doubled, leading or trailing separator gives i == start and fails, as does empty text.
  for (int i = 0; i <= end; ++i) {
    if (i < end && !isSeparator(text[i])) continue;
    if (i == start || !test(text + start, i - start)) return false;
    start = i + 1;
  }
  return true;
}

bool IsKeySeparator(char c) { return c == '\\'; }

bool IsPlainFileComponent(const char* s, int n) {
  for (int i = 0; i < n; ++i)
    if (IsForbiddenFileCharacter(s[i])) return false;
  // Reading s[n - 1] needs n > 0, which EveryComponent guarantees by refusing empty components
  // before it calls the test.
  return s[n - 1] != '.' && s[n - 1] != ' ';  // also refuses "." and "..", which Windows folds away
}

bool IsPlainKeyComponent(const char* s, int n) {
  if ((n == 1 && s[0] == '.') || (n == 2 && s[0] == '.' && s[1] == '.')) return false;
  for (int i = 0; i < n; ++i)
    if (static_cast<unsigned char>(s[i]) < 32) return false;
  return true;
}

// Keys under which other programs keep theirs: neither they nor their parents are ever deleted.
const char* const kSharedKeys[] = {
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
};

int ComponentCount(const char* keyPath, int n) {
  int count = 1;
  for (int i = 0; i < n; ++i)
    if (keyPath[i] == '\\') ++count;
  return count;
}

KeyVerdict CheckKeyPart(const char* keyPath, int n) {
  if (n == 0 || !EveryComponent(keyPath, n, IsKeySeparator, IsPlainKeyComponent)) return KeyVerdict::BadComponent;
  static const char kSoftware[] = "Software\\";
  if (n < 9 || !SameTextPrefix(keyPath, kSoftware, 9)) return KeyVerdict::NotBelowSoftware;
  static const char kMakersKey[] = QX_MAKER_KEY "\\";
  constexpr int kMakersKeyLength = sizeof kMakersKey - 1;
  if (n >= kMakersKeyLength && SameTextPrefix(keyPath, kMakersKey, kMakersKeyLength)) return KeyVerdict::InMakersKey;
  return KeyVerdict::Removable;
}
}  // namespace

// A folder counts as inside itself, and an empty folder contains nothing. The character after the
// prefix must be a separator: "C:\Apple" is not inside "C:\App", because 'l' follows the six
// matching characters.
bool IsPathInside(const char* path, const char* folder) {
  int folderLength = TrimmedLength(folder), pathLength = TrimmedLength(path);
  if (folderLength == 0 || pathLength < folderLength || !SameTextPrefix(path, folder, folderLength)) return false;
  return pathLength == folderLength || IsSeparator(path[folderLength]);
}

namespace {
bool IsStrictlyInside(const char* path, const char* folder) {
  return IsPathInside(path, folder) && TrimmedLength(path) > TrimmedLength(folder);
}

// A shell folder lifts the ban on the Windows folder, so it must not be a drive root, hold the
// Windows folder or lie in the system folder; otherwise it would open up far more than shortcuts.
bool IsUsableShellFolder(const char* folder, const SystemFolders& folders) {
  return folder && TrimmedLength(folder) > 3 && !IsPathInside(folders.windowsDir, folder) &&
         !IsPathInside(folder, folders.systemDir);
}
}  // namespace

PathVerdict CheckRemovablePath(const char* path, bool driveIsFixed, const SystemFolders& folders) {
  char letter = Lower(path[0]);
  if (letter < 'a' || letter > 'z' || path[1] != ':' || path[2] != '\\') return PathVerdict::NotAbsolute;
  int end = TrimmedLength(path);
  if (end <= 3) return PathVerdict::DriveRoot;
  // The test starts after "C:\" and stops before trailing separators, so "C:\App\" passes while
  // "C:\App\\x" fails.
  if (!EveryComponent(path + 3, end - 3, IsSeparator, IsPlainFileComponent)) return PathVerdict::BadComponent;
  if (!driveIsFixed) return PathVerdict::NotFixedDrive;
  bool inSystemFolder = IsPathInside(path, folders.systemDir);
  if (!inSystemFolder && !IsPathInside(path, folders.windowsDir)) return PathVerdict::Removable;
  // Shell folders may lie below the Windows folder. With "C:\Windows\Desktop" as one,
  // "C:\Windows\Desktop\App.lnk" is removable, but that folder does not make itself removable. The
  // system folder gets no such exception.
  if (!inSystemFolder)
    for (int i = 0; i < folders.shellFolderCount; ++i)
      if (IsUsableShellFolder(folders.shellFolders[i], folders) && IsStrictlyInside(path, folders.shellFolders[i]))
        return PathVerdict::Removable;
  return PathVerdict::SystemFolder;
}

KeyVerdict CheckRemovableKey(const char* keyPath) {
  int n = Length(keyPath);
  KeyVerdict verdict = CheckKeyPart(keyPath, n);
  if (verdict != KeyVerdict::Removable) return verdict;
  if (ComponentCount(keyPath, n) < 3) return KeyVerdict::SharedKey;  // Software\Classes, Software\Microsoft...
  for (const char* shared : kSharedKeys) {
    int sharedLength = Length(shared);
    // "Software\Microsoft\Windows" has 26 characters and shared[26] is a backslash, so it is an
    // ancestor and refused. A key below a shared one is longer than it and passes.
    bool ancestorOrSelf =
        n <= sharedLength && SameTextPrefix(keyPath, shared, n) && (n == sharedLength || shared[n] == '\\');
    if (ancestorOrSelf) return KeyVerdict::SharedKey;
  }
  return KeyVerdict::Removable;
}

// Splits at the last backslash: "Software\Acme\Dir" gives keyLength 13. The shared keys are not
// consulted, since deleting a value leaves its key in place. keyLength stays unset when there is
// no value name.
KeyVerdict CheckRemovableValue(const char* valuePath, int* keyLength) {
  int n = Length(valuePath), split = n - 1;
  while (split >= 0 && valuePath[split] != '\\') --split;
  if (split < 0 || split == n - 1) return KeyVerdict::BadComponent;  // no value name
  *keyLength = split;
  return CheckKeyPart(valuePath, split);
}

// Name and data must match byte for byte, case included, and hold 1 to 256 characters.
bool IsPlainServiceName(const char* valueName, const char* data) {
  int n = Length(valueName);
  if (n == 0 || n > 256 || n != Length(data)) return false;
  for (int i = 0; i < n; ++i)
    if (valueName[i] != data[i] || IsSeparator(valueName[i]) || static_cast<unsigned char>(valueName[i]) < 32)
      return false;
  return true;
}

// With quotes, just the text between them is judged and arguments after it are ignored; without
// quotes the whole line is taken as the path, so a slash in an argument makes it fail.
bool IsProgramInFolder(const char* commandLine, const char* folder) {
  const char* start = commandLine;
  int n;
  if (*start == '"') {
    ++start;
    n = 0;
    while (start[n] && start[n] != '"') ++n;
    if (!start[n]) return false;  // an unclosed quote
  } else {
    n = Length(start);
  }
  int folderLength = TrimmedLength(folder);
  if (folderLength == 0 || n <= folderLength + 1 || !SameTextPrefix(start, folder, folderLength) ||
      !IsSeparator(start[folderLength]))
    return false;
  for (int i = folderLength + 1; i < n; ++i)
    if (IsSeparator(start[i])) return false;  // not directly inside
  return true;
}

bool IsUsableRegistryName(const char* registryName) {
  int n = Length(registryName);
  if (n == 0 || n > 60) return false;
  for (int i = 0; i < n; ++i)
    if (registryName[i] == '\\' || static_cast<unsigned char>(registryName[i]) < 32) return false;
  return true;
}

namespace {
// Whether text starts with prefix, ASCII letters compared without case and separators exact
// (a slash is a plain character in a key name).
bool StartsWithKeyText(const char* text, const char* prefix) {
  for (int i = 0; prefix[i]; ++i)
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  return true;
}

bool SameKeyText(const char* a, const char* b) { return Length(a) == Length(b) && StartsWithKeyText(a, b); }

bool HoldsKeySeparator(const char* s) {
  for (int i = 0; s[i]; ++i)
    if (s[i] == '\\') return true;
  return false;
}

bool HoldsDot(const char* s) {
  for (int i = 0; s[i]; ++i)
    if (s[i] == '.') return true;
  return false;
}

// keyPath is prefix + one key name; that name, or "" when it is not.
const char* OneNameBelow(const char* keyPath, const char* prefix) {
  // The result points into keyPath and lives no longer than it. A path equal to the prefix also
  // gives "", so callers test the first character.
  if (!StartsWithKeyText(keyPath, prefix)) return "";
  const char* name = keyPath + Length(prefix);
  return HoldsKeySeparator(name) ? "" : name;
}

const char kUninstallList[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const char kClasses[] = "Software\\Classes\\";
const char kRunServices[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices\\";
const char kRunPrefix[] = "Run.";
}  // namespace

// Two shapes are accepted: value name "Uninstall" with one key directly below the uninstall list,
// or a class key whose name holds a dot and equals the value name, such as "Acme.Doc" with
// "Software\Classes\Acme.Doc". Deeper keys give an empty name and are refused.
KeyVerdict CheckRecordedKey(const char* valueName, const char* keyPath) {
  KeyVerdict verdict = CheckRemovableKey(keyPath);
  if (verdict != KeyVerdict::Removable) return verdict;
  if (SameKeyText(valueName, "Uninstall"))
    return OneNameBelow(keyPath, kUninstallList)[0] ? verdict : KeyVerdict::NotTheSetups;
  const char* name = OneNameBelow(keyPath, kClasses);
  return HoldsDot(name) && SameKeyText(name, valueName) ? verdict : KeyVerdict::NotTheSetups;
}

// "Run.Agent" must go with the value "Agent" directly below RunServices. keyLength may be set even
// when the verdict is a refusal.
KeyVerdict CheckRecordedValue(const char* valueName, const char* valuePath, int* keyLength) {
  KeyVerdict verdict = CheckRemovableValue(valuePath, keyLength);
  if (verdict != KeyVerdict::Removable) return verdict;
  if (!StartsWithKeyText(valueName, kRunPrefix)) return KeyVerdict::NotTheSetups;
  const char* name = OneNameBelow(valuePath, kRunServices);
  return name[0] && SameKeyText(name, valueName + Length(kRunPrefix)) ? verdict : KeyVerdict::NotTheSetups;
}

bool IsProductProgram(const char* commandLine, const char* folder, const char* name) {
  int n = Length(commandLine), folderLength = Length(folder), nameLength = Length(name);
  // The 6 is two quotes plus ".exe": folder "C:\App\" (7) and name "agent" (5) need exactly 18
  // characters, which rules out arguments. The folder must end with a separator here.
  if (folderLength == 0 || nameLength == 0 || !IsSeparator(folder[folderLength - 1]) ||
      n != folderLength + nameLength + 6 || commandLine[0] != '"' || commandLine[n - 1] != '"')
    return false;
  return SameTextPrefix(commandLine + 1, folder, folderLength) &&
         SameTextPrefix(commandLine + 1 + folderLength, name, nameLength) &&
         SameTextPrefix(commandLine + 1 + folderLength + nameLength, ".exe", 4) &&
         IsProgramInFolder(commandLine, folder);
}

bool IsDirectlyInside(const char* path, const char* folder) {
  int folderLength = TrimmedLength(folder), pathLength = TrimmedLength(path);
  if (!IsStrictlyInside(path, folder)) return false;
  for (int i = folderLength + 1; i < pathLength; ++i)
    if (IsSeparator(path[i])) return false;
  return true;
}

namespace {
bool IsShortcut(const char* path) {
  int n = Length(path);
  return n > 4 && SameTextPrefix(path + n - 4, ".lnk", 4);
}
}  // namespace

bool IsSameFolder(const char* path, const char* folder) {
  return folder[0] && IsPathInside(path, folder) && TrimmedLength(path) == TrimmedLength(folder);
}

// The first matching folder wins. In the program and data folders a file of any type belongs to
// the product, while in the menu and on the desktops just shortcuts do. A folder given as ""
// matches nothing.
ProductPlace PlaceOfFile(const char* path, const ProductFolders& folders) {
  int n = Length(path);
  if (n == 0 || IsSeparator(path[n - 1])) return ProductPlace::None;
  if (folders.programDir[0] && IsDirectlyInside(path, folders.programDir)) return ProductPlace::ProgramFolder;
  if (folders.dataDir[0] && IsDirectlyInside(path, folders.dataDir)) return ProductPlace::DataFolder;
  if (!IsShortcut(path)) return ProductPlace::None;
  if (folders.menuDir[0] && IsDirectlyInside(path, folders.menuDir)) return ProductPlace::MenuFolder;
  for (int i = 0; i < folders.desktopDirCount; ++i)
    if (folders.desktopDirs[i][0] && IsDirectlyInside(path, folders.desktopDirs[i])) return ProductPlace::Desktop;
  return ProductPlace::None;
}

// Desktops are left out on purpose of the result: files on them can be the product's, the folders
// themselves cannot.
ProductPlace PlaceOfFolder(const char* path, const ProductFolders& folders) {
  if (IsSameFolder(path, folders.programDir)) return ProductPlace::ProgramFolder;
  if (IsSameFolder(path, folders.dataDir)) return ProductPlace::DataFolder;
  if (IsSameFolder(path, folders.menuDir)) return ProductPlace::MenuFolder;
  return ProductPlace::None;
}
