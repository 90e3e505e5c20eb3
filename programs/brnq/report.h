// The lines of the uninstaller's final message, each list in a bounded buffer: a list that
// would overflow ends with "..." instead. Portable.
#pragma once
#include <stdint.h>

class ReportList {
 public:
  // Adds "  " + item + detail as one line.
  void Add(const char* item, const char* detail = "");
  bool empty() const { return text_[0] == 0; }
  const char* text() const { return text_; }

 private:
  static constexpr int32_t kSize = 2048;
  char text_[kSize] = {};
  bool full_ = false;
};

// Appends heading and the list's lines to message (capacity bytes) when the list is not empty.
// False when it would not fit, leaving message as it was.
bool AppendSection(char* message, int32_t capacity, const char* heading, const ReportList& list);
