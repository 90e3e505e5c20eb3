// The uninstaller. The setup writes it into the program folder under a name made from the
// product's registryName; decoding that name finds the product key, whose Installed record
// lists everything the setup created. The uninstaller asks first, stops the product's
// running service, removes what the record lists within the removal rules, then the record
// and the product key, and says what it kept or could not remove.
#include <windows.h>

#include "core/exit_codes.h"
#include "install/journal_undo.h"
#include "integration/service_journal.h"
#include "core/maker.h"
#include "core/uninstaller_name.h"
#include "programs/brnq/own_name.h"
#include "programs/brnq/removal.h"
#include "programs/brnq/removal_rules.h"
#include "programs/brnq/running_programs.h"
#include "programs/brnq/uninstall_run.h"
#include "support/registry_tree.h"
#include "support/text.h"

namespace {
constexpr char kMakerKey[] = QX_MAKER_KEY;
constexpr int32_t kTextSize = 1024;  // a record value; longer ones are not the setup's
constexpr int32_t kMessageSize = 8192;

// The category subkeys of the Installed record.
constexpr char kServices[] = "Services";
constexpr char kValues[] = "Values";
constexpr char kKeys[] = "Keys";
constexpr char kFiles[] = "Files";
constexpr char kDirectories[] = "Directories";

// Calls visit(name, data) for every text value of the record's category. Values that are not
// texts are reported and skipped, and so are those that cannot be read whole, which also keep
// the record for another run. A category read a second time reports nothing new: quietly.
template <typename Visit>
void ForEachRecorded(HKEY installed, const char* category, RemovalReport& report, Visit visit, bool quietly = false) {
  auto note = [&](const char* item, const char* detail, bool keepRecord) {
    if (quietly) return;
    report.failed.Add(item, detail);
    report.incomplete |= keepRecord;
  };
  HKEY key;
  LONG opened = RegOpenKeyExA(installed, category, 0, KEY_QUERY_VALUE, &key);
  if (opened == ERROR_FILE_NOT_FOUND) return;  // nothing of this kind recorded
  if (opened != ERROR_SUCCESS) {
    note(category, " (a part of the record that could not be read)", true);
    return;
  }
  char name[256], data[kTextSize + 1];
  for (DWORD index = 0;; ++index) {
    DWORD nameLength = sizeof name, dataLength = sizeof data - 1, type = 0;
    LONG read =
        RegEnumValueA(key, index, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataLength);
    if (read == ERROR_NO_MORE_ITEMS) break;
    if (read == ERROR_SUCCESS && type != REG_SZ) {
      note(name, " (an entry of the record that is not understood)", false);
      continue;
    }
    if (read != ERROR_SUCCESS) {  // a name or a text too long for the setup's, or worse; the name is not used
      note(category, " (an entry of the record that could not be read)", true);
      if (read == ERROR_MORE_DATA) continue;
      break;
    }
    data[dataLength] = 0;
    visit(name, data);
  }
  RegCloseKey(key);
}

bool ReadValue(HKEY key, const char* subKey, const char* valueName, char* out, DWORD size) {
  out[0] = 0;
  HKEY opened;
  if (RegOpenKeyExA(key, subKey, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return false;
  DWORD type = 0, length = size - 1;
  bool read =
      RegQueryValueExA(opened, valueName, nullptr, &type, reinterpret_cast<BYTE*>(out), &length) == ERROR_SUCCESS &&
      type == REG_SZ;
  out[read ? length : 0] = 0;
  RegCloseKey(opened);
  return read && out[0];
}

bool IsKeyEmpty(HKEY root, const char* path) {
  HKEY key;
  if (RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, &key) != ERROR_SUCCESS) return false;
  DWORD subkeys = 1, values = 1;
  RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                   nullptr);
  RegCloseKey(key);
  return subkeys == 0 && values == 0;
}

// Everything the record names, in an order that lets each step succeed: running programs
// stopped before their files go, files before their folders, the data folder and the Start
// menu folder before the program folder.
void RemoveRecorded(HKEY productKey, const char* ownPath, RemovalReport& report) {
  Removal removal(ownPath, report);
  HKEY installed;
  LONG opened = RegOpenKeyExA(productKey, "Installed", 0, KEY_READ, &installed);
  if (opened != ERROR_SUCCESS) {
    if (opened != ERROR_FILE_NOT_FOUND) {
      report.failed.Add("Installed", " (the record could not be read)");
      report.incomplete = true;
    }
    return;
  }

  // The folders everything else must lie in.
  char programFolder[kTextSize], dataFolder[kTextSize], menuFolder[kTextSize];
  ReadValue(installed, kDirectories, "Target", programFolder, sizeof programFolder);
  ReadValue(productKey, "", "DataLocation", dataFolder, sizeof dataFolder);
  ReadValue(installed, kDirectories, "Menu", menuFolder, sizeof menuFolder);
  removal.UseFolders(programFolder, dataFolder, menuFolder);
  // The data folder goes only when an install made it: one that was there before (another
  // product's, the Startup folder) is somebody else's, however empty.
  char madeDataFolder[kTextSize];
  ReadValue(installed, kDirectories, "Data", madeDataFolder, sizeof madeDataFolder);
  bool dataFolderMade = dataFolder[0] && IsSameFolder(madeDataFolder, dataFolder);

  constexpr bool kQuietly = true;  // read again below
  ForEachRecorded(
      installed, kServices, report, [&](const char* name, const char*) { removal.StopThroughBlock(name); }, kQuietly);
  ForEachRecorded(
      installed, kValues, report,
      [&](const char* name, const char*) {
        if (StrStartsWith(name, "Run.") && name[4]) removal.StopThroughBlock(name + 4);
      },
      kQuietly);
  ForEachRecorded(installed, kServices, report, [&](const char* name, const char* data) {
    if (IsPlainServiceName(name, data))
      removal.RemoveService(name);
    else
      report.failed.Add(name, " (not safe to remove)");
  });
  CloseRunningPrograms(installed, removal.ProgramFolder());
  ForEachRecorded(installed, kValues, report,
                  [&](const char* name, const char* path) { removal.RemoveValue(name, path); });
  ForEachRecorded(installed, kKeys, report, [&](const char* name, const char* path) { removal.RemoveKey(name, path); });
  ForEachRecorded(installed, kFiles, report, [&](const char*, const char* path) { removal.RemoveFile(path); });

  if (dataFolderMade) removal.RemoveFolder(dataFolder);  // only when empty
  ForEachRecorded(installed, kDirectories, report, [&](const char* name, const char* path) {
    if (lstrcmpiA(name, "Target") != 0 && lstrcmpiA(name, "Data") != 0) removal.RemoveFolder(path);
  });
  ForEachRecorded(
      installed, kDirectories, report,
      [&](const char* name, const char* path) {
        if (lstrcmpiA(name, "Target") == 0) removal.RemoveFolder(path);
      },
      kQuietly);
  RegCloseKey(installed);
  removal.Finish();
}

// The product key, open since this uninstaller started, is gone: another uninstaller that
// was running at the same time has finished first. It removes the key last, and only once
// everything the record lists is gone.
bool RemovedByAnother(const char* productKeyPath) {
  HKEY key;
  LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, productKeyPath, 0, KEY_QUERY_VALUE, &key);
  if (opened == ERROR_SUCCESS) RegCloseKey(key);
  return opened == ERROR_FILE_NOT_FOUND;
}

void ComposeFinalMessage(char* message, const char* registryName, const RemovalReport& report) {
  StrCopy(message, registryName);
  StrCat(message, report.failed.empty() ? " has been removed from your computer."
                                        : " has been removed from your computer, except for what is listed below.");
  AppendSection(message, kMessageSize, "These folders were kept because they still hold files:", report.keptFolders);
  AppendSection(message, kMessageSize, "These could not be removed:", report.failed);
  if (report.incomplete)
    StrAppend(message, kMessageSize,
              "\r\n\r\nThe list of what remains has been kept: run this uninstaller again to finish the removal.");
  if (report.restartNeeded)
    StrAppend(message, kMessageSize, "\r\n\r\nThe last files are removed when Windows restarts.");
}

int Uninstall() {
  InitCaseTable();
  BuildNameAlphabet();
  bool optionsUnderstood = ReadUninstallOptions();

  char ownPath[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, ownPath, sizeof ownPath);
  char registryName[kRegistryNameSize];
  if (length == 0 || length >= sizeof ownPath || !RegistryNameFromFileName(FileNamePart(ownPath), registryName)) {
    Ask("This uninstaller cannot tell which product it belongs to, because its file name has been changed.\r\n"
        "Nothing was removed.",
        MB_OK | MB_ICONERROR);
    return kExitFailed;
  }
  StrCopy(caption, registryName);
  StrCat(caption, " Uninstall");
  if (uint32_t refused = StartUninstallRun(registryName, optionsUnderstood)) return EndUninstallRun(refused);
  // What a setup killed part-way did is undone first, its service too (stopped before its
  // files go): a first install's then leaves nothing to remove, a reinstall's leaves the
  // earlier installation, whose service is removed below.
  RecoverInstallJournal(registryName, UndoServiceRecord, ownPath);

  char productKeyPath[sizeof kMakerKey + kRegistryNameSize + 1];
  StrCopy(productKeyPath, kMakerKey);
  StrCat(productKeyPath, "\\");
  StrCat(productKeyPath, registryName);
  HKEY productKey;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, productKeyPath, 0, KEY_READ, &productKey) != ERROR_SUCCESS) {
    char text[kRegistryNameSize + 96];
    StrCopy(text, registryName);
    StrCat(text, " is not installed on this computer, or it has been removed already.");
    Ask(text, MB_OK | MB_ICONINFORMATION);
    return EndUninstallRun(kExitFailed);
  }

  char question[kRegistryNameSize + 64];
  StrCopy(question, "Remove ");
  StrCat(question, registryName);
  StrCat(question, " and all of its components?");
  if (Ask(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
    RegCloseKey(productKey);
    return EndUninstallRun(kExitCancelled);
  }

  static RemovalReport report;
  RemoveRecorded(productKey, ownPath, report);
  RegCloseKey(productKey);
  if (RemovedByAnother(productKeyPath)) {
    char text[kRegistryNameSize + 128];
    StrCopy(text, registryName);
    StrCat(text, " has been removed from your computer by another uninstaller that was running at the same time.");
    Ask(text, MB_OK | MB_ICONINFORMATION);
    return 1;  // as when it had been removed before this one started
  }

  // The record itself, the product key, and the maker's key once no product is left in it;
  // when the system refused something, the record stays so that another run can finish.
  HKEY makerKey;
  if (!report.incomplete &&
      RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMakerKey, 0, KEY_ALL_ACCESS, &makerKey) == ERROR_SUCCESS) {
    if (!DeleteKeyTree(makerKey, registryName)) report.failed.Add("HKEY_LOCAL_MACHINE\\", productKeyPath);
    RegCloseKey(makerKey);
    if (IsKeyEmpty(HKEY_LOCAL_MACHINE, kMakerKey)) RegDeleteKeyA(HKEY_LOCAL_MACHINE, kMakerKey);
  }

  static char message[kMessageSize];
  ComposeFinalMessage(message, registryName, report);
  Ask(message, MB_OK | (report.failed.empty() ? MB_ICONINFORMATION : MB_ICONWARNING));
  if (!report.failed.empty()) return EndUninstallRun(kExitFailed);  // the message, logged, lists what was kept
  return EndUninstallRun(report.restartNeeded ? kExitRestartNeeded : kExitInstalled);
}
}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return Uninstall(); }
