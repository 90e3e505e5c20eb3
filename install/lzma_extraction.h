// An LZMA entry's way to its file: decoded through a window as large as the entry's dictionary
// (no larger than the file), with the x86 branch filter undone for entries packed with it.
#pragma once
#include <windows.h>

#include <stdint.h>

#include "install/copy_result.h"
#include "ui/message_pump.h"
#include "ui/progress_dialog.h"

// Decodes the stream at data (which ends before end) into size bytes written to file, moving
// progress as they are written. The decoder runs on a thread of its own, since a window
// fills only every few tenths of a second: this thread meanwhile handles its messages through
// pump every few tens of milliseconds. scratch (scratchSize bytes) holds the runs while the
// x86 filter is undone.
CopyResult WriteLzmaEntry(const uint8_t* data, const uint8_t* end, uint32_t size, bool x86, uint8_t* scratch,
                          int32_t scratchSize, HANDLE file, FileProgress& progress, MessagePump& pump);
