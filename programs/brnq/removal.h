// The uninstaller's work on the system: stopping the product's running programs and
// removing, one by one, what the Installed record names, within the removal rules.
#pragma once
#include <windows.h>

#include "programs/brnq/file_objects.h"
#include "programs/brnq/removal_rules.h"
#include "programs/brnq/report.h"

struct RemovalReport {
  ReportList keptFolders;      // folders that still hold files nobody recorded
  ReportList failed;           // what could not be removed, or was not safe to remove
  bool restartNeeded = false;  // something is removed when Windows restarts
  bool incomplete = false;     // something the system refused: the record stays for another run
};

class Removal {
 public:
  // ownPath: the running uninstaller's own file, which can only go at the next restart.
  Removal(const char* ownPath, RemovalReport& report);

  // The product's folders, as the record names them (each may be ""): programFolder (the
  // record's Target), dataFolder (the product key's data location) and menuFolder (the
  // record's Menu). Files and folders are removed only within them and the desktops.
  void UseFolders(const char* programFolder, const char* dataFolder, const char* menuFolder);
  // The program folder, once it has passed the checks; "" otherwise.
  const char* ProgramFolder() const;

  // Asks a running program through its named block to stop; waits for it up to 10 seconds.
  void StopThroughBlock(const char* serviceName);
  // Stops and deletes a service whose program is the product's, in the program folder.
  void RemoveService(const char* serviceName);
  // A value as the record names it: name, and key path + "\" + value name below HKLM.
  void RemoveValue(const char* name, const char* valuePath);
  void RemoveKey(const char* name, const char* keyPath);  // with all its subkeys
  void RemoveFile(const char* path);
  void RemoveFolder(const char* path);  // only when empty (or holding only the uninstaller)
  // The uninstaller's own file, and a folder it alone keeps from being empty, go at the next
  // restart, unless the record stays for another run (which needs the uninstaller).
  void Finish();

 private:
  // The product's temporary files that a setup stopped halfway left in folder (ending with a
  // backslash), removed as recorded files are.
  void RemoveTemporaryLeftovers(const char* folder);
  // One of the folders the product's files lie in, and what the system said it is.
  struct ProductFolder {
    char path[MAX_PATH];  // ends with a backslash; "" when the product has none such
    OpenResult state;     // Opened (identity read), Absent, Refused (not safe) or Failed
    FolderIdentity identity;
  };
  enum { kProgram, kData, kMenu, kDesktop, kFolderCount = kDesktop + 2 };

  bool IsSafePath(const char* path);
  void Identify(ProductFolder& folder, const char* path, bool removable);
  ProductFolder* FolderOfPlace(ProductPlace place);     // null for no product folder
  ProductFolder* FolderOfFile(const char* path);        // the folder a file lies in
  ProductFolder* ProductFolderNamed(const char* path);  // the product folder path is
  bool IsOwnFile(const char* path);
  void RemoveAtRestart(const char* path);
  void Fail(const char* item, const char* detail = "");  // the system refused: worth another run
  void Refuse(const char* item);                         // never to be removed

  static constexpr int kShellFolderCount = 4;

  char ownPath_[MAX_PATH];
  char windowsDir_[MAX_PATH];
  char systemDir_[MAX_PATH];
  char shellFolders_[kShellFolderCount][MAX_PATH];  // where the setup puts shortcuts
  const char* shellFolderList_[kShellFolderCount];
  ProductFolder folders_[kFolderCount] = {};
  bool ownFileRecorded_ = false;
  char folderOfOwnFile_[MAX_PATH] = {};
  RemovalReport& report_;
};
