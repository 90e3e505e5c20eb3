#include "install/lzma_extraction.h"

#include "payload/lzma.h"
#include "support/text.h"
#include "support/windows_support.h"

namespace {
constexpr DWORD kPumpIntervalMs = 50;  // well within the 100 ms a window may wait
constexpr DWORD kBarIntervalMs = 250;  // each move repaints the bar at once

void* AllocateDecoderMemory(int32_t size) { return GetMem(size); }
void ReleaseDecoderMemory(void* block) { FreeMem(block); }

// What the decoding thread and this one share. done is written by the decoding thread only.
struct LzmaJob {
  const uint8_t* data;
  const uint8_t* end;
  int32_t size;
  bool x86;
  uint8_t* window;
  int32_t windowSize;
  uint8_t* scratch;
  int32_t scratchSize;
  HANDLE file;
  volatile LONG done;  // bytes in the file so far
  // When the decoder last handed over a run, and how long that run took (0: none yet). The
  // bar is moved between runs by what the last one took, a run being a whole window.
  volatile DWORD runStart;
  volatile DWORD runTicks;
  CopyResult written;  // of the writes
  InflateResult result;
  X86Converter converter;
  int32_t carried;  // bytes at the start of scratch that the converter has yet to see again
};

bool WriteAll(LzmaJob& job, const uint8_t* bytes, DWORD length) {
  DWORD written = WriteWhole(job.file, bytes, length, job.written);
  InterlockedExchangeAdd(&job.done, static_cast<LONG>(written));
  return written == length;
}

// The decoder's runs are its history: the filter is undone on a copy, a piece at a time, the
// last few bytes of each piece waiting for the next, since an instruction may straddle them.
bool WriteFiltered(LzmaJob& job, const uint8_t* run, int32_t length) {
  while (length > 0) {
    int32_t room = job.scratchSize - job.carried;
    int32_t piece = length < room ? length : room;
    MemCopy(job.scratch + job.carried, run, piece);
    run += piece;
    length -= piece;
    int32_t filled = job.carried + piece;
    int32_t final = X86Decode(job.converter, job.scratch, filled);
    if (!WriteAll(job, job.scratch, static_cast<DWORD>(final))) return false;
    job.carried = filled - final;
    for (int32_t i = 0; i < job.carried; ++i) job.scratch[i] = job.scratch[final + i];
  }
  return true;
}

bool TakeRun(void* context, const uint8_t* run, int32_t length) {
  LzmaJob& job = *static_cast<LzmaJob*>(context);
  DWORD now = GetTickCount();
  job.runTicks = now - job.runStart + 1;
  job.runStart = now;
  return job.x86 ? WriteFiltered(job, run, length) : WriteAll(job, run, static_cast<DWORD>(length));
}

DWORD WINAPI Decode(void* context) {
  LzmaJob& job = *static_cast<LzmaJob*>(context);
  const InflateMemory memory = {AllocateDecoderMemory, ReleaseDecoderMemory};
  const InflateSink sink = {TakeRun, &job};
  job.result = LzmaToSink(sink, job.window, job.windowSize, job.data, job.end, job.size, memory);
  // The file's last bytes, too few for an instruction, stay as they are.
  if (job.result.status == InflateStatus::Complete && job.carried &&
      !WriteAll(job, job.scratch, static_cast<DWORD>(job.carried)))
    job.result.status = InflateStatus::Stopped;
  return 0;
}

// How far the file is, as the bar shows it: what is written, and of the run being decoded the
// share its time suggests, never as far as the run's end (the decoder may be slower now).
uint32_t Estimate(const LzmaJob& job, DWORD now) {
  constexpr uint32_t kGuessedTicksPerMiB = 25;  // until a run has been timed
  uint32_t done = static_cast<uint32_t>(job.done);
  uint32_t run = static_cast<uint32_t>(job.windowSize);
  uint32_t runTicks = job.runTicks ? job.runTicks : (run >> 20) * kGuessedTicksPerMiB + 1;
  uint32_t elapsed = now - job.runStart;
  uint32_t guess = elapsed >= runTicks ? run - 1 : static_cast<uint32_t>(uint64_t{run} * elapsed / runTicks);
  if (guess >= run) guess = run - 1;
  uint32_t left = static_cast<uint32_t>(job.size) - done;
  return done + (guess < left ? guess : left);
}

}  // namespace

CopyResult WriteLzmaEntry(const uint8_t* data, const uint8_t* end, uint32_t size, bool x86, uint8_t* scratch,
                          int32_t scratchSize, HANDLE file, FileProgress& progress, MessagePump& pump) {
  LzmaJob job = {};
  job.written = {Failure::None, 0};
  job.data = data;
  job.end = end;
  job.size = static_cast<int32_t>(size);
  job.x86 = x86;
  job.scratch = scratch;
  job.scratchSize = scratchSize;
  job.file = file;
  job.windowSize = LzmaWindowSize(data, end, job.size);
  if (job.windowSize <= 0) return {Failure::Corrupted, 0};
  job.window = static_cast<uint8_t*>(GetMem(job.windowSize));
  if (!job.window) return {Failure::NoMemory, 0};

  DWORD id;
  job.runStart = GetTickCount();
  HANDLE thread = CreateThread(nullptr, 0, Decode, &job, 0, &id);
  if (thread) {
    DWORD lastBarMove = job.runStart;
    uint32_t shown = 0;
    while (pump.Wait(thread, kPumpIntervalMs) != WAIT_OBJECT_0) {
      DWORD now = GetTickCount();
      if (now - lastBarMove >= kBarIntervalMs) {
        uint32_t estimate = Estimate(job, now);
        if (estimate > shown) progress.Show(shown = estimate, size);
        lastBarMove = now;
      }
    }
    CloseHandle(thread);
  } else {
    Decode(&job);  // no thread to be had: decoded here, the messages waiting meanwhile
  }
  FreeMem(job.window);
  return DecodedResult(job.result, job.size, job.written);
}
