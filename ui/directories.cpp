#include "ui/directories.h"

#include <shlobj.h>

#include "core/command_line.h"
#include "core/install_journal.h"
#include "core/registry.h"
#include "core/run_log.h"
#include "core/setup_context.h"
#include "support/function_lookup.h"
#include "support/path_links.h"
#include "support/shell_functions.h"
#include "support/text.h"
#include "support/windows_support.h"
#include "ui/control_ids.h"
#include "ui/dialog_support.h"
#include "ui/folder_rules.h"
#include "ui/message_box.h"

namespace {
constexpr int32_t kBrowseSize = 260;              // the folder browser's paths, with the zero
constexpr int32_t kUndeterminedSpace = 1048576;   // stands for a free space that is not known

int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED) {
    CentreWindow(window);
    SetWindowTextA(window, "Select Directory");
    SendMessageA(window, BFFM_SETSELECTIONA, TRUE, data);  // data: the starting folder
  }
  return 0;
}

// Nothing is created where a link on the way leads: the setup refuses such a folder next.
// A folder that was there before is somebody else's (another product's, the Startup folder):
// only one made here becomes the product's own.
void CreateChosenDirectory(const char* path) {
  if (PathPassesThroughLink(path)) return;
  // Removed again when the install is undone, and so made only once that is noted.
  if (DirectoryExists(path) || !NoteCreatedFolder(path)) return;
  context.ownDataFolder = CreateDirectoryA(path, nullptr) ? 1 : 0;
}

INT_PTR CALLBACK DirectoriesProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      CentreWindow(dialog);
      SetDlgItemTextA(dialog, DIRS_PROGRAM_FOLDER, context.programDir);
      SetDlgItemTextA(dialog, DIRS_DATA_FOLDER, context.dataDir[0] ? context.dataDir : context.programDir);
      return TRUE;  // the focus goes to the first tab stop, OK
    case WM_CLOSE:
      EndDialog(dialog, IDCANCEL);
      return 0;
    case WM_COMMAND:
      // The edits always show what programDir and dataDir hold, so OK reads nothing back.
      switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
          EndDialog(dialog, LOWORD(wParam));
          break;
        case DIRS_CHANGE_PROGRAM_FOLDER:
        case DIRS_CHANGE_DATA_FOLDER: {
          bool program = LOWORD(wParam) == DIRS_CHANGE_PROGRAM_FOLDER;
          int edit = LOWORD(wParam) - 1;  // the row's edit
          BrowseForDirectory(dialog, edit, context.productName,
                             program ? "Select a folder where to install the software."
                                     : "Select a folder where the software keeps your data.");
          GetDlgItemTextA(dialog, edit, program ? context.programDir : context.dataDir, kDirectorySize);
          // A data directory moved onto by the program directory, or the program directory moved
          // onto, is no data directory of its own.
          if (StrCompareText(context.dataDir, context.programDir) == 0) context.dataDir[0] = 0;
          // Without a data directory of its own the data row follows the program directory.
          if (program && !context.dataDir[0]) SetDlgItemTextA(dialog, DIRS_DATA_FOLDER, context.programDir);
          break;
        }
      }
      return 0;
  }
  return 0;
}
}  // namespace

DriveFunctions driveFunctions;  // filled at start-up, so that it takes no bytes in the file

const char kFolderPathTooLong[] =
    "The path of the selected folder is too long.\r\nPlease select a folder with a shorter path.";

void LoadFreeSpaceFunction() {
  driveFunctions.GetLogicalDrives = GetLogicalDrives;
  driveFunctions.GetDriveTypeA = GetDriveTypeA;
  driveFunctions.GetDiskFreeSpaceA = GetDiskFreeSpaceA;
  QX_LOOK_UP(GetModuleHandleA("kernel32.dll"), driveFunctions, GetDiskFreeSpaceExA);
}

namespace {
// The system's folder for programs, which only administrators may change, + the product's
// name, when the system names one on a drive of its own letter; false otherwise.
bool ProposeUnderProgramFiles(char* path) {
  char folder[kDirectorySize];
  if (!ReadRegistryText(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", KEY_QUERY_VALUE,
                        "ProgramFilesDir", folder, nullptr) ||
      !folder[0] || folder[1] != ':' || folder[2] != '\\')
    return false;
  AddBackslash(folder);
  // The folder browser's buffer must hold the proposal too.
  if (StrLen(folder) + StrLen(context.productName) >= kBrowseSize) return false;
  StrCopy(path, folder);
  StrCat(path, context.productName);
  return true;
}
}  // namespace

bool ChooseDirectories(HWND owner) {
  if (!ProposeUnderProgramFiles(context.programDir)) {
    StrCopy(context.programDir, "C:\\");
    char letter = LargestFixedDrive();
    if (letter) context.programDir[0] = letter;
    StrCat(context.programDir, context.productName);  // 3 + at most 127 characters
  }
  context.dataDir[0] = 0;
  context.ownDataFolder = 0;
  // Folders given on the command line are the ones proposed; in an unattended run, the ones used.
  const CommandLineOptions& given = commandLineOptions;
  if (given.programDir[0]) StrCopy(context.programDir, given.programDir);
  if (given.dataDir[0]) StrCopy(context.dataDir, given.dataDir);
  if (!Unattended() && RunDialog("DIRS", owner, DirectoriesProc, 0) != IDOK) return false;
  const char* why = !Unattended() ? "chosen in the dialog" : given.programDir[0] ? "command line" : "default";
  LogLine("Program folder: ", context.programDir, " (", why, ")");
  LogLine("Data folder: ", context.dataDir[0] ? context.dataDir : context.programDir, " (",
          !Unattended() ? why : given.dataDir[0] ? "command line" : "default", ")");
  // The program folder is made by the install, closed from its first moment.
  if (context.dataDir[0]) CreateChosenDirectory(context.dataDir);
  return true;
}

void BrowseForDirectory(HWND dialog, int editId, const char* suffix, const char* prompt) {
  char buffer[kBrowseSize];
  GetDlgItemTextA(dialog, editId, buffer, kBrowseSize);
  TrimToStartingFolder(buffer, suffix);

  IMalloc* allocator;
  if (!LoadShellFunctions() || FAILED(shellFunctions.CoGetMalloc(MEMCTX_TASK, &allocator))) return;
  BROWSEINFOA request = {};
  request.hwndOwner = dialog;
  request.lpszTitle = prompt;
  request.ulFlags = BIF_RETURNONLYFSDIRS;
  request.lpfn = BrowseCallback;
  request.lParam = reinterpret_cast<LPARAM>(buffer);

  EnableWindow(dialog, FALSE);
  LPITEMIDLIST folder = shellFunctions.SHBrowseForFolderA(&request);
  EnableWindow(dialog, TRUE);
  if (folder) {
    if (shellFunctions.SHGetPathFromIDListA(folder, buffer)) {
      if (AppendSuffix(buffer, kBrowseSize, suffix))
        SetDlgItemTextA(dialog, editId, buffer);
      else
        ShowErrorMessage(dialog, kFolderPathTooLong);
    }
    allocator->Free(folder);
  }
  allocator->Release();
}

char LargestFixedDrive() {
  char best = 0;
  int32_t bestFree = -1;
  DWORD drives = driveFunctions.GetLogicalDrives();
  char root[] = "A:\\";
  for (int drive = 0; drive < 26; ++drive) {
    if (!(drives & (1u << drive))) continue;
    root[0] = static_cast<char>('A' + drive);
    if (driveFunctions.GetDriveTypeA(root) != DRIVE_FIXED) continue;
    int32_t free = FreeSpaceMB(root);
    if (free > bestFree) {  // the earliest letter wins a tie
      bestFree = free;
      best = root[0];
    }
  }
  return best;
}

int32_t FreeSpaceMB(const char* path) {
  int32_t result = kUndeterminedSpace;
  char rootText[] = "A:\\";
  const char* root = nullptr;  // none: the current directory's drive
  if (path && path[0] && StrStartsWith(path + 1, ":\\")) {
    rootText[0] = path[0];
    root = rootText;
  }
  if (driveFunctions.GetDiskFreeSpaceExA) {
    ULARGE_INTEGER available, total, free;
    if (driveFunctions.GetDiskFreeSpaceExA(root, &available, &total, &free))
      result = static_cast<int32_t>(static_cast<uint32_t>(free.QuadPart >> 20));
  }
  if (result == kUndeterminedSpace) {  // no extended function, a failure, or exactly that much
    DWORD sectorsPerCluster, bytesPerSector, freeClusters, totalClusters;
    if (driveFunctions.GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
      result = MulDiv(static_cast<int>(sectorsPerCluster * bytesPerSector), static_cast<int>(freeClusters), 1048576);
  }
  return result;
}
