#include "install/extraction.h"

#include <windows.h>

#include "core/install_journal.h"
#include "core/product_descriptor.h"
#include "core/registry.h"
#include "core/run_log.h"
#include "core/setup_context.h"
#include "install/copy_result.h"
#include "install/lzma_extraction.h"
#include "payload/inflate.h"
#include "payload/payload_layout.h"
#include "privileges/system_version.h"
#include "support/function_lookup.h"
#include "support/held_folder.h"
#include "support/temporary_names.h"
#include "support/text.h"
#include "support/unpredictable.h"
#include "support/windows_support.h"
#include "ui/message_box.h"
#include "ui/message_pump.h"
#include "ui/progress_dialog.h"

namespace {
constexpr int32_t kTargetPathSize = MAX_PATH + 1;  // at most 260 characters
constexpr int32_t kMessageSize = 2 * kTargetPathSize + 80;
constexpr int32_t kDerivedNameSize = 32;  // baseName + "h.exe" and the other names built from it
constexpr int32_t kMaxBaseName = kDerivedNameSize - 6;

const char kCorrupted[] = "The file has been corrupted in transfer.\r\nRedownload the installer.";
const char kNoMemory[] = "Not enough memory!";

void ShowError(const char* text) { ShowErrorMessage(context.mainWindow, text); }

// message = "The " + name + tail; a name too long for the message is left out rather than
// overrun it.
void ComposeFileText(char* message, const char* name, const char* tail) {
  if (!StrJoin(message, kMessageSize, "The ", name, tail, nullptr)) StrJoin(message, kMessageSize, "The file", tail, nullptr);
}

void ShowFileError(const char* name, const char* tail) {
  char message[kMessageSize];
  ComposeFileText(message, name, tail);
  ShowError(message);
}

// A failed system call: the message, then the Windows error.
void ShowSystemError(const char* name, const char* tail, DWORD error) {
  char message[kMessageSize];
  ComposeFileText(message, name, tail);
  ShowWindowsError(context.mainWindow, message, error);
}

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

// SSE2 as the system reports it: a system that predates it, and so may not keep its registers
// from thread to thread, reports it absent or lacks the call.
void AllowWideCopies() {
  static bool asked;
  if (asked) return;
  asked = true;
  decltype(&::IsProcessorFeaturePresent) present;
  bool found = LookUpFunction(GetModuleHandleA("kernel32.dll"), "IsProcessorFeaturePresent", present);
  SetWideCopies(found && present(PF_XMMI64_INSTRUCTIONS_AVAILABLE));
}

void* AllocateDecoderMemory(int32_t size) { return GetMem(size); }
void ReleaseDecoderMemory(void* block) { FreeMem(block); }

// The decoder's window: the last 32 KiB of history and room for the next run of output. Its
// size bounds the memory a file's copy needs, whatever the file's size.
constexpr int32_t kWindowSize = 256 * 1024;
constexpr uint32_t kStoredRun = 256 * 1024;  // a stored entry is written from the payload in runs of this
// The thread's messages are handled after a file's first run and then whenever this much time
// has passed since the last time, so that with a run taking a few milliseconds they are never
// left waiting 100 ms. The bar is moved less often: each move repaints it at once, which under
// Wine costs a few milliseconds.
constexpr DWORD kPumpIntervalMs = 50;
constexpr DWORD kBarIntervalMs = 250;

// One file on its way to disk under its temporary name. The setup stays responsive while it
// is written: every run written may handle the thread's messages and move the bar.
struct FileCopy {
  HANDLE file;
  uint32_t size;
  uint32_t done;
  CopyResult written;  // of the writes
  DWORD lastPump;
  DWORD lastBarMove;
  FileProgress& progress;
  MessagePump& pump;
};

bool WriteRun(void* target, const uint8_t* data, int32_t length) {
  FileCopy& copy = *static_cast<FileCopy*>(target);
  DWORD written = WriteWhole(copy.file, data, static_cast<DWORD>(length), copy.written);
  copy.done += written;
  if (written != static_cast<DWORD>(length) || CopyCancelled()) return false;
  DWORD now = GetTickCount();
  if (now - copy.lastBarMove >= kBarIntervalMs) {
    copy.progress.Show(copy.done, copy.size);
    copy.lastBarMove = now;
  }
  if (now - copy.lastPump >= kPumpIntervalMs) {
    copy.pump.Drain();
    copy.lastPump = GetTickCount();
  }
  return true;
}

// Every failure's message; a copy stopped by the user's cancel has none.
void ShowFailure(const CopyResult& result, const char* name) {
  Failure failure = result.failure;
  if (failure == Failure::PathTooLong) ShowFileError(name, " cannot be installed because the path is too long.");
  if (failure == Failure::SourceMissing) ShowFileError(name, " cannot be installed because the source is missing.");
  if (failure == Failure::NoMemory) ShowError(kNoMemory);
  if (failure == Failure::Corrupted) ShowError(kCorrupted);
  if (failure == Failure::NotCreated) ShowSystemError(name, " cannot be created.", result.error);
  if (failure == Failure::NotCopied && !CopyCancelled()) ShowSystemError(name, " cannot be copied.", result.error);
}

// Where the entry's data lies, when all of a stored entry and the start of a compressed one
// are inside the payload's data area; null otherwise.
const uint8_t* EntryContent(const PayloadEntry& entry) {
  uint32_t room = static_cast<uint32_t>(context.payloadEnd - context.payloadData);
  if (entry.dataOffset >= room) return nullptr;
  if (entry.packedSize == entry.size && entry.size > room - entry.dataOffset) return nullptr;
  return context.payloadData + entry.dataOffset;
}

// Writes the entry's size bytes to the copy's file: stored data as it lies in the payload,
// compressed data decoded through window.
CopyResult WriteContent(const PayloadEntry& entry, const uint8_t* data, uint8_t* window, FileCopy& copy) {
  if (entry.packedSize == entry.size) {
    for (uint32_t offset = 0; offset < entry.size; offset += kStoredRun) {
      uint32_t run = entry.size - offset < kStoredRun ? entry.size - offset : kStoredRun;
      if (!WriteRun(&copy, data + offset, static_cast<int32_t>(run))) return {Failure::NotCopied, copy.written.error};
    }
    return copy.written;
  }
  PayloadMethod method = EntryMethod(context.payloadDirectory, context.payloadData,
                                     static_cast<int32_t>(&entry - context.payloadDirectory));
  if (method != kMethodDeflate)
    return WriteLzmaEntry(data, context.payloadEnd, entry.size, method == kMethodLzmaX86, window, kWindowSize,
                          copy.file, copy.progress, copy.pump);
  const InflateMemory memory = {AllocateDecoderMemory, ReleaseDecoderMemory};
  const InflateSink sink = {WriteRun, &copy};
  int32_t size = static_cast<int32_t>(entry.size);
  return DecodedResult(InflateToSink(sink, window, kWindowSize, data, context.payloadEnd, size, memory), size,
                       copy.written);
}

// A target that another program holds open, or that may not be written, cannot be replaced:
// found before anything is decoded. An absent target is fine.
CopyResult CheckTarget(const char* targetPath) {
  HANDLE existing = CreateFileA(targetPath, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (existing != INVALID_HANDLE_VALUE) {
    CloseHandle(existing);
    return {Failure::None, 0};
  }
  DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND) return {Failure::None, 0};
  return {Failure::NotCreated, error};
}

// Creates a new file beside the target, under a temporary name nobody can foretell (so that
// nobody can take them all first), and puts its path into temporaryPath. Created in the
// target's own folder without security attributes, it carries the folder's inherited access
// entries, which the move into place keeps.
CopyResult CreateTemporaryFile(const char* targetPath, char* temporaryPath, HANDLE& file) {
  constexpr uint32_t kAttempts = 100;
  DWORD error = ERROR_FILE_EXISTS;
  // All eight digits where the path leaves room ("~qx" and ".tmp" take 7 characters).
  int32_t digits = kTargetPathSize - 1 - (FileNamePart(targetPath) - targetPath) - 7;
  for (uint32_t attempt = 1; attempt <= kAttempts; ++attempt) {
    char name[kTemporaryNameSize];
    TemporaryNameFor(UnpredictableNumber(), digits, name);
    if (StrCompareText(name, FileNamePart(targetPath)) == 0) continue;  // never the target itself
    StrCopy(temporaryPath, targetPath);
    StripFileName(temporaryPath);
    if (!StrAppend(temporaryPath, kTargetPathSize, name)) {
      error = ERROR_FILENAME_EXCED_RANGE;
      break;
    }
    file = CreateFileA(temporaryPath, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file != INVALID_HANDLE_VALUE) return {Failure::None, 0};
    error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  file = INVALID_HANDLE_VALUE;
  return {Failure::NotCreated, error};
}

// Replaces the target with the complete temporary file, both in one folder.
CopyResult PutInPlace(const char* temporaryPath, const char* targetPath) {
  bool moved;
  if (IsWindowsNT()) {
    moved = MoveFileExA(temporaryPath, targetPath, MOVEFILE_REPLACE_EXISTING);
  } else {
    // The 9x family has no MoveFileEx: the earlier file goes first.
    DeleteFileA(targetPath);
    moved = MoveFileA(temporaryPath, targetPath);
  }
  return {moved ? Failure::None : Failure::NotCreated, moved ? 0 : GetLastError()};
}

// name + suffix in a buffer of kDerivedNameSize bytes; the caller has checked baseName's length.
const char* DerivedName(char* buffer, const char* suffix) {
  StrCopy(buffer, context.baseName);
  StrCat(buffer, suffix);
  return buffer;
}


// ExtractPayloadFile but for the message.
CopyResult Extract(const char* sourceName, const char* targetName, bool toDataDir, bool record, MessagePump& pump) {
  AllowWideCopies();
  char targetPath[kTargetPathSize];
  targetPath[0] = 0;
  const char* directory = toDataDir && context.dataDir[0] ? context.dataDir : context.programDir;
  if (!StrAppend(targetPath, kTargetPathSize, directory) || !StrAppend(targetPath, kTargetPathSize, targetName)) {
    // Refused before anything is recorded or written; the bar still counts the file.
    StepProgressBar();
    return {Failure::PathTooLong, 0};
  }

  // Recorded before the lookup, so the value stays even when the extraction then fails.
  if (record) RecordInstalled(Files, targetName, targetPath);
  int32_t stepFrom = StepProgressBar();

  const PayloadEntry* entry = FindEntry(sourceName);
  if (!entry) return {Failure::SourceMissing, 0};

  // An empty entry gets the memory message, there being no block of 0 bytes to hold it; one
  // beyond a signed 32-bit count is refused alike.
  if (entry->size == 0 || entry->size > 0x7FFFFFFF) return {Failure::NoMemory, 0};
  const uint8_t* data = EntryContent(*entry);
  if (!data) return {Failure::Corrupted, 0};
  uint8_t* window = nullptr;
  if (entry->packedSize != entry->size && !(window = static_cast<uint8_t*>(GetMem(kWindowSize))))
    return {Failure::NoMemory, 0};

  // The file is written under a temporary name beside the target and takes the target's name
  // only once it is whole; until then an earlier file of that name stays as it was.
  char temporaryPath[kTargetPathSize];
  HANDLE file = INVALID_HANDLE_VALUE;
  CopyResult result = MayWriteInto(directory) ? CheckTarget(targetPath) : CopyResult{Failure::NotCreated, ERROR_FILE_INVALID};
  if (result.Succeeded()) result = CreateTemporaryFile(targetPath, temporaryPath, file);
  if (!result.Succeeded()) {
    FreeMem(window);
    return result;
  }
  // A run stopped from here on leaves no temporary file behind; one the undo would not know of
  // gets none of the data and goes again.
  if (!NoteCreatedFile(temporaryPath)) result = {Failure::NotCreated, GetLastError()};
  FileProgress progress(stepFrom);
  DWORD start = GetTickCount();
  FileCopy copy = {file, entry->size, 0, {Failure::None, 0}, start - kPumpIntervalMs, start - kBarIntervalMs,
                   progress, pump};
  if (result.Succeeded()) result = WriteContent(*entry, data, window, copy);
  progress.End();
  FreeMem(window);
  CloseHandle(file);
  // the folder was swapped since the file was begun
  if (result.Succeeded() && !MayWriteInto(directory)) result = {Failure::NotCreated, ERROR_FILE_INVALID};
  DWORD error = 0;
  if (result.Succeeded() && !SetAsideForReplacement(targetPath, error)) result = {Failure::NotCreated, error};
  if (result.Succeeded()) result = PutInPlace(temporaryPath, targetPath);
  if (!result.Succeeded()) DeleteFileA(temporaryPath);
  LogFileWritten(targetPath, entry->size, result.Succeeded() ? 0 : result.error ? result.error : ERROR_WRITE_FAULT);
  return result;
}
}  // namespace

bool ExtractPayloadFile(const char* sourceName, const char* targetName, bool toDataDir, bool record) {
  CopyResult result;
  {
    MessagePump pump;  // a quit message taken during the copy is posted back once it ends
    result = Extract(sourceName, targetName, toDataDir, record, pump);
  }
  if (!result.Succeeded()) {
    ShowFailure(result, FileNamePart(targetName));
    return false;
  }
  MessagePump().Drain();
  return !CopyCancelled();
}

bool ExtractFile(const char* targetName, bool toDataDir, bool record) {
  return ExtractPayloadFile(FileNamePart(targetName), targetName, toDataDir, record);
}

namespace {
// The product's file baseName + suffix into the program folder, recorded; name keeps its name.
bool ExtractProductFile(char* name, const char* suffix) { return ExtractFile(DerivedName(name, suffix), false, true); }
}  // namespace

bool CopyProductFiles() {
  if (!HasFlags(AddOn)) {
    if (StrLen(context.baseName) > kMaxBaseName) {
      ShowFileError(context.baseName, ".exe cannot be installed because its name is too long.");
      return false;
    }
    char name[kDerivedNameSize];
    if (!ExtractPayloadFile("BRNQ.EXE", context.uninstallerName, false, true)) return false;
    if (!ExtractProductFile(name, ".exe")) return false;
    if (HasFlags(HasHelp)) {
      bool helpIsProgram = HasFlags(HelpIsProgram);
      if (!ExtractProductFile(name, helpIsProgram ? "h.exe" : ".hlp")) return false;
      if (!helpIsProgram) {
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
