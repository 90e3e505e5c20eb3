/*
 * Collects report lines in bounded buffers and joins them into one message, undoing a partial
 * append whenever a whole piece does not fit.
 */
#include "programs/brnq/report.h"

#include "support/text.h"

namespace {
constexpr char kMore[] = "\r\n  ...";
}

void ReportList::Add(const char* item, const char* detail) {
  if (full_) return;
  int32_t start = StrLen(text_);
  bool fits = StrAppend(text_, kSize - static_cast<int32_t>(sizeof kMore), "\r\n  ") &&
              StrAppend(text_, kSize - static_cast<int32_t>(sizeof kMore), item) &&
              StrAppend(text_, kSize - static_cast<int32_t>(sizeof kMore), detail);
  if (!fits) {
    // Cuts off the part already appended, so no half item shows. Once full_ is set, even a short
    // item is dropped.
    text_[start] = 0;
    StrCat(text_, kMore);  // room for it was kept
    full_ = true;
  }
}

bool AppendSection(char* message, int32_t capacity, const char* heading, const ReportList& list) {
  if (list.empty()) return true;
  int32_t start = StrLen(message);
  if (StrAppend(message, capacity, "\r\n\r\n") && StrAppend(message, capacity, heading) &&
      StrAppend(message, capacity, list.text()))
    return true;
  message[start] = 0;
  return false;
}
