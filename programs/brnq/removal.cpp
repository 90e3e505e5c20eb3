// What the removal could not do, and what it leaves to the next restart.
#include "programs/brnq/removal.h"

void Removal::Fail(const char* item, const char* detail) {
  report_.failed.Add(item, detail);
  report_.incomplete = true;
}

void Removal::Refuse(const char* item) { report_.failed.Add(item, " (not safe to remove)"); }

void Removal::RemoveAtRestart(const char* path) {
  if (MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
    report_.restartNeeded = true;
  else
    Fail(path);
}

void Removal::Finish() {
  if (report_.incomplete) return;
  if (ownFileRecorded_) RemoveAtRestart(ownPath_);
  if (folderOfOwnFile_[0]) RemoveAtRestart(folderOfOwnFile_);  // after the file: it is empty by then
}
