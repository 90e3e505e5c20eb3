#include "payload/extraction.h"

#include <windows.h>
#include <commctrl.h>

#include "core/product_descriptor.h"
#include "core/registry.h"
#include "core/setup_context.h"
#include "payload/inflate.h"
#include "payload/payload_layout.h"
#include "support/text.h"
#include "support/windows_support.h"
#include "ui/message_box.h"

namespace {
constexpr int32_t kTargetPathSize = MAX_PATH + 1;  // at most 260 characters
constexpr int32_t kMessageSize = 2 * kTargetPathSize + 80;
constexpr int32_t kDerivedNameSize = 32;  // baseName + "h.exe" and the other names built from it
constexpr int32_t kMaxBaseName = kDerivedNameSize - 6;
constexpr int kProgressBar = 102;

const char kCorrupted[] = "The file has been corrupted in transfer.\r\nRedownload the installer.";
const char kNoMemory[] = "Not enough memory!";

void ShowError(const char* text) { ShowErrorMessage(context.mainWindow, text); }

// "The " + name + tail; a name too long for the message is left out rather than overrun it.
void ShowFileError(const char* name, const char* tail) {
  char message[kMessageSize];
  StrCopy(message, "The ");
  if (!StrAppend(message, kMessageSize, name) || !StrAppend(message, kMessageSize, tail)) {
    StrCopy(message, "The file");
    StrAppend(message, kMessageSize, tail);
  }
  ShowError(message);
}

// A failed system call: tail + the Windows error number + ".".
void ShowSystemError(const char* name, const char* tail, DWORD error) {
  char text[80];
  StrCopy(text, tail);
  UIntToStr(StrEnd(text), error);
  StrCat(text, ".");
  ShowFileError(name, text);
}

void StepProgressBar() { SendDlgItemMessageA(context.progressDialog, kProgressBar, PBM_STEPIT, 0, 0); }

// The directory's first entry whose name equals sourceName, ASCII case ignored; null when none.
const PayloadEntry* FindEntry(const char* sourceName) {
  for (int32_t i = 0; i < context.entryCount; ++i) {
    const PayloadEntry& entry = context.payloadDirectory[i];
    // A 13-character name fills its field: it is compared from a copy with its own zero.
    char name[sizeof entry.name + 1];
    MemCopy(name, entry.name, sizeof entry.name);
    name[sizeof entry.name] = 0;
    if (StrCompareText(name, sourceName) == 0) return &entry;
  }
  return nullptr;
}

void* AllocateDecoderMemory(int32_t size) { return GetMem(size); }
void ReleaseDecoderMemory(void* block) { FreeMem(block); }

enum class Content { Whole, Corrupted, NoMemory };

// Fills buffer with the entry's size bytes: copied when stored, decoded when compressed. Only
// data inside the payload's data area is read, and only a stream that decodes to exactly size
// bytes counts as whole.
Content FillContent(const PayloadEntry& entry, uint8_t* buffer) {
  uint32_t room = static_cast<uint32_t>(context.payloadEnd - context.payloadData);
  if (entry.dataOffset >= room) return Content::Corrupted;
  const uint8_t* data = context.payloadData + entry.dataOffset;
  if (entry.packedSize == entry.size) {
    if (entry.size > room - entry.dataOffset) return Content::Corrupted;
    MemCopy(buffer, data, static_cast<int32_t>(entry.size));
    return Content::Whole;
  }
  const InflateMemory memory = {AllocateDecoderMemory, ReleaseDecoderMemory};
  int32_t size = static_cast<int32_t>(entry.size);
  InflateResult result = Inflate(buffer, data, context.payloadEnd, size, memory);
  if (result.status == InflateStatus::NoMemory) return Content::NoMemory;
  if (result.status != InflateStatus::Complete || result.written != size || result.dropped) return Content::Corrupted;
  return Content::Whole;
}

// Lets the progress dialog and the setup screen repaint between files.
void DrainMessageQueue() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// One write of the whole buffer. A call that succeeds short of it (Wine does so on a full disk,
// where Windows fails the call) is continued with the rest, so that the call that fails gives
// the message its error number. Returns the bytes written.
DWORD WriteWhole(HANDLE file, const uint8_t* buffer, DWORD size, DWORD& error) {
  DWORD total = 0;
  while (total < size) {
    DWORD written = 0;
    if (!WriteFile(file, buffer + total, size - total, &written, nullptr)) {
      error = GetLastError();
      break;
    }
    if (written == 0) break;
    total += written;
  }
  return total;
}

// name + suffix in a buffer of kDerivedNameSize bytes; the caller has checked baseName's length.
const char* DerivedName(char* buffer, const char* suffix) {
  StrCopy(buffer, context.baseName);
  StrCat(buffer, suffix);
  return buffer;
}
}  // namespace

bool ExtractPayloadFile(const char* sourceName, const char* targetName, bool toDataDir, bool record) {
  const char* name = FileNamePart(targetName);
  char targetPath[kTargetPathSize];
  targetPath[0] = 0;
  const char* directory = toDataDir && context.dataDir[0] ? context.dataDir : context.programDir;
  if (!StrAppend(targetPath, kTargetPathSize, directory) || !StrAppend(targetPath, kTargetPathSize, targetName)) {
    // Refused before anything is recorded or written; the bar still counts the file.
    StepProgressBar();
    ShowFileError(name, " cannot be installed because the path is too long.");
    return false;
  }

  // Recorded before the lookup, so the value stays even when the extraction then fails.
  if (record) RecordInstalled(Files, targetName, targetPath);
  StepProgressBar();

  const PayloadEntry* entry = FindEntry(sourceName);
  if (!entry) {
    ShowFileError(name, " cannot be installed because the source is missing.");
    return false;
  }

  // GetMem refuses a size of 0; one beyond a signed 32-bit count is refused alike.
  uint8_t* buffer = nullptr;
  if (entry->size <= 0x7FFFFFFF) buffer = static_cast<uint8_t*>(GetMem(static_cast<int32_t>(entry->size)));
  if (!buffer) {
    ShowError(kNoMemory);
    return false;
  }
  Content content = FillContent(*entry, buffer);
  if (content != Content::Whole) {
    FreeMem(buffer);
    ShowError(content == Content::NoMemory ? kNoMemory : kCorrupted);
    return false;
  }

  HANDLE file = CreateFileA(targetPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    FreeMem(buffer);
    ShowSystemError(name, " cannot be created.\r\nWindows Error #", error);
    return false;
  }
  DWORD error = 0;
  DWORD written = WriteWhole(file, buffer, entry->size, error);
  CloseHandle(file);
  FreeMem(buffer);
  if (written != entry->size) {
    // The partly written file stays where it is.
    ShowSystemError(name, " cannot be copied.\r\nWindows Error #", error);
    return false;
  }

  DrainMessageQueue();
  return true;
}

bool ExtractFile(const char* targetName, bool toDataDir, bool record) {
  return ExtractPayloadFile(FileNamePart(targetName), targetName, toDataDir, record);
}

bool CopyProductFiles() {
  if (!HasFlags(AddOn)) {
    if (StrLen(context.baseName) > kMaxBaseName) {
      ShowFileError(context.baseName, ".exe cannot be installed because its name is too long.");
      return false;
    }
    char name[kDerivedNameSize];
    if (!ExtractPayloadFile("BRNQ.EXE", context.uninstallerName, false, true)) return false;
    if (!ExtractFile(DerivedName(name, ".exe"), false, true)) return false;
    if (HasFlags(HasHelp)) {
      if (HasFlags(HelpIsProgram)) {
        if (!ExtractFile(DerivedName(name, "h.exe"), false, true)) return false;
      } else {
        if (!ExtractFile(DerivedName(name, ".hlp"), false, true)) return false;
        // The index file that the help system creates beside a help file.
        char indexPath[kDirectorySize + kDerivedNameSize];
        StrCopy(indexPath, context.programDir);
        StrCat(indexPath, DerivedName(name, ".gid"));
        RecordInstalled(Files, name, indexPath);
      }
    }
  }
  bool copied = context.descriptor->CopyExtraFiles();
  RecordInstalled(Directories, "Target", context.programDir);
  return copied;
}
