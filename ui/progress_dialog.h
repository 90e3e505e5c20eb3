// The progress dialog over the file copy: its bar, moved a step per file and within a large
// file, and its Cancel button, Escape and close request, which ask whether to stop the install.
#pragma once
#include <windows.h>
#include <stdint.h>

// The copy that the dialog runs: true when every file arrived, false once a failure was shown
// or the copy was cancelled.
using FileCopyList = bool (*)();

// Runs copy behind the PROGRESS2 dialog: 1 every file arrived, 2 a failure was shown.
int ProgressDialog(HWND owner, FileCopyList copy);

bool CopyRunning();    // the copy has started and not yet ended
bool CopyCancelled();  // the user asked to stop the copy (or a log-off did): it stops and is undone
void CancelCopy();     // stops the copy without asking

// Moves the progress dialog's bar one step; returns the position it had before.
int32_t StepProgressBar();

// The bar's motion within one large file. The file's step has already moved the bar from
// stepFrom to where it stands; while the file is written the bar shows the part done between
// those two positions, on a finer scale of its own, and End puts the bar back on its own scale
// exactly where the step left it, so every position seen between files is unchanged. Only
// messages that the oldest common controls know are used.
class FileProgress {
 public:
  explicit FileProgress(int32_t stepFrom) : stepFrom_(stepFrom) {}
  ~FileProgress() { End(); }
  void Show(uint32_t done, uint32_t total);
  void End();

 private:
  int32_t stepFrom_;
  HWND bar_ = nullptr;  // set while the bar is on the finer scale
  LPARAM range_ = 0;    // the bar's own range, given back by End
  int32_t stepTo_ = 0;  // where the step left the bar
  int32_t scale_ = 0;   // finer positions per step
  int32_t low_ = 0;
};
