#include "core/log_file.h"

#include "support/function_lookup.h"
#include "support/path_links.h"
#include "support/text.h"
#include "support/unpredictable.h"
#include "support/windows_support.h"

LogFileFunctions logFileFunctions;

namespace {
// A new file, made by this call: CREATE_NEW fails on any name that exists, a link's too.
HANDLE CreateNewFile(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file != INVALID_HANDLE_VALUE && GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

// Whether the handle names path (after its drive): a symbolic link that the system followed
// even so names its target. True where the system cannot tell (before Vista).
bool NamesPath(HANDLE file, const char* path) {
  // GetFileInformationByHandleEx with FileNameInfo (2), declared for Vista on only.
  BOOL(WINAPI * nameOf)(HANDLE, int, void*, DWORD);
  if (!LookUpFunction(GetModuleHandleA("kernel32.dll"), "GetFileInformationByHandleEx", nameOf)) return true;
  struct {
    DWORD length;  // in bytes
    WCHAR name[MAX_PATH + 1];
  } named;
  // The handle names the file by its long names; the path may use short ones ("JOHNDO~1").
  char longForm[MAX_PATH];
  decltype(&::GetLongPathNameA) toLongForm;
  if (LookUpFunction(GetModuleHandleA("kernel32.dll"), "GetLongPathNameA", toLongForm)) {
    DWORD length = toLongForm(path, longForm, sizeof longForm);
    if (length > 0 && length < sizeof longForm) path = longForm;
  }
  WCHAR expected[MAX_PATH];
  if (!nameOf(file, 2, &named, sizeof named) || named.length >= sizeof named.name) return false;
  named.name[named.length / sizeof(WCHAR)] = 0;
  int length = MultiByteToWideChar(CP_ACP, 0, path + 2, -1, expected, MAX_PATH);  // after "C:"
  return length > 0 && lstrcmpiW(named.name, expected) == 0;
}

bool SameSid(PSID sid, const BYTE* known, int32_t size) {
  return static_cast<const BYTE*>(sid)[1] == (size - 8) / 4 && MemEqual(sid, known, size);
}

// The owner is the administrators, the system, or the user of the token in force.
bool OwnedByTrusted(HANDLE file) {
  if (GetVersion() >= 0x80000000) return true;  // the 9x family keeps no owners
  LogFileFunctions& f = logFileFunctions;
  if (!f.GetSecurityInfo) {
    HMODULE library = LoadSystemLibrary("AdvAPI32");
    if (!library || !LookUpGroup(library, {QX_FUNCTION(f, GetSecurityInfo), QX_FUNCTION(f, GetTokenInformation),
                                           QX_FUNCTION(f, OpenProcessToken), QX_FUNCTION(f, OpenThreadToken)}))
      return false;
  }
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (f.GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
    return false;
  static const BYTE administrators[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};
  static const BYTE system[] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
  bool trusted = owner && (SameSid(owner, administrators, sizeof administrators) ||
                           SameSid(owner, system, sizeof system));
  HANDLE token;
  if (owner && !trusted && (f.OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) ||
                            f.OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))) {
    BYTE buffer[128];
    DWORD needed = 0;
    if (f.GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &needed)) {
      auto* user = static_cast<const BYTE*>(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
      trusted = SameSid(owner, user, 8 + 4 * user[1]);
    }
    CloseHandle(token);
  }
  LocalFree(descriptor);
  return trusted;
}

// A file that stands at path, opened as itself and kept only when it is the run's to write:
// see OpenLogFile.
HANDLE OpenStandingFile(const char* path, bool append) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE | READ_CONTROL, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) &&
      !(information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
      information.nNumberOfLinks == 1 && NamesPath(file, path) && (append || OwnedByTrusted(file)))
    return file;
  CloseHandle(file);
  return INVALID_HANDLE_VALUE;
}

// path with 8 hexadecimal digits before its extension (or at its end): a name nobody could
// have taken first. False when it would not fit.
bool NameBeside(const char* path, char* out) {
  const char* name = FileNamePart(path);
  const char* extension = name + StrLen(name);
  for (const char* p = name; *p; ++p)
    if (*p == '.') extension = p;
  int32_t stem = static_cast<int32_t>(extension - path);
  if (stem + 10 + StrLen(extension) >= MAX_PATH) return false;
  MemCopy(out, path, stem);
  char* digits = out + stem;
  *digits++ = '.';
  UnpredictableDigits(digits);
  StrCopy(digits + 8, extension);
  return true;
}
}  // namespace

HANDLE OpenLogFile(const char* path, bool append, char* out, bool& beside) {
  beside = false;
  DWORD length = GetFullPathNameA(path, MAX_PATH, out, nullptr);
  // The full form turns a device's name ("NUL", "C:\Temp\con.log") into "\\.\NUL".
  if (!NamedByDriveLetter(path) || length == 0 || length >= MAX_PATH || !NamedByDriveLetter(out) ||
      PathPassesThroughLink(out))
    return INVALID_HANDLE_VALUE;
  HANDLE file = CreateNewFile(out);
  if (file == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_PATH_NOT_FOUND) return file;
    file = OpenStandingFile(out, append);
    if (file != INVALID_HANDLE_VALUE) {
      SetFilePointer(file, 0, nullptr, append ? FILE_END : FILE_BEGIN);
      if (!append) SetEndOfFile(file);
    }
  }
  char asked[MAX_PATH];
  StrCopy(asked, out);
  for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 4 && NameBeside(asked, out); ++attempt) {
    file = CreateNewFile(out);
    beside = true;
  }
  return file;
}
