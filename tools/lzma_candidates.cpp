/*
 * Plans one or two LZMA encodings for each source, runs them on a pool of threads, each into its
 * own temporary file, and keeps the smallest result per source. The threads share the plan's next
 * index, the running, finished and memory counts and the list of best results, under one mutex
 * that is released while they encode. The calling thread reports progress until the plan is done
 * or has failed, then joins the pool and rethrows the first failure. A kept file is later streamed
 * into the output.
 */
#include "tools/lzma_candidates.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <numeric>
#include <thread>

#include "tools/pack_error.h"
#include "tools/pack_output.h"

namespace {
struct Encoding {
  size_t entry;
  bool x86;
  uint64_t memory;  // the encoder's, with the buffers
};

std::vector<Encoding> PlanEncodings(const std::vector<PayloadSource>& sources, const PackOptions& options) {
  std::vector<Encoding> plan;
  for (size_t i = 0; i < sources.size(); ++i) {
    uint8_t head[4096];
    size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof head, sources[i].size));
    // Only the first 4096 bytes are examined, so an image whose PE signature lies beyond them gets
    // no x86 encoding.
    sources[i].read(0, head, n);
    for (bool x86 : {false, true}) {
      if (x86 && !LooksLikePeImage(head, n)) continue;
      // The 2 MiB added are LzmaEncode's own input and output buffers of 1 MiB each, which liblzma
      // does not count.
      plan.push_back({i, x86, LzmaEncoderMemory(sources[i].size, x86, options.lzma) + (2 << 20)});
    }
  }
  // The largest first: they take longest, and the small ones fill the gaps they leave.
  std::stable_sort(plan.begin(), plan.end(),
                   [&](const Encoding& a, const Encoding& b) { return sources[a.entry].size > sources[b.entry].size; });
  return plan;
}

std::FILE* TemporaryFile() {
  std::FILE* file = std::tmpfile();
  if (!file) throw PackError("cannot create a temporary file");
  return file;
}
}  // namespace

std::vector<LzmaCandidate> EncodeLzmaCandidates(const std::vector<PayloadSource>& sources, const PackOptions& options) {
  const std::vector<Encoding> plan = PlanEncodings(sources, options);
  std::vector<LzmaCandidate> best(sources.size());
  uint64_t total = 0;
  for (const Encoding& encoding : plan) total += sources[encoding.entry].size;

  std::mutex mutex;
  std::condition_variable changed;
  size_t next = 0, running = 0, finished = 0;
  uint64_t memoryInUse = 0, done = 0;
  std::exception_ptr error;

  auto work = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      // The next encoding starts when its memory fits beside the running ones, or alone.
      changed.wait(lock, [&] {
        // An encoding too large for the limit runs once nothing else does, so it cannot block the
        // plan. The plan's order is kept: with a limit of 800 MiB and 500 in use, a next encoding
        // of 400 waits even if a later one of 100 would fit.
        return error || next == plan.size() || running == 0 ||
               memoryInUse + plan[next].memory <= options.lzmaMemoryLimit;
      });
      if (error || next == plan.size()) return;
      const Encoding encoding = plan[next++];
      ++running;
      memoryInUse += encoding.memory;
      lock.unlock();
      LzmaCandidate candidate;
      std::exception_ptr failure;
      try {
        const PayloadSource& source = sources[encoding.entry];
        candidate.file.reset(TemporaryFile());
        candidate.x86 = encoding.x86;
        candidate.size = LzmaEncode(source.read, source.size, encoding.x86, candidate.file.get(), options.lzma);
        // Flushing here makes a failed write of buffered bytes count as this encoding's failure.
        if (std::fflush(candidate.file.get()) != 0) throw PackError("cannot write a temporary file");
      } catch (...) {
        // An exception leaving a thread's function would end the process; held here, it also lets
        // the counts below be put right.
        failure = std::current_exception();
      }
      lock.lock();
      --running;
      ++finished;
      memoryInUse -= encoding.memory;
      done += sources[encoding.entry].size;
      // The first failure is kept. Threads already encoding finish their work, and the others
      // return at their next check.
      if (failure && !error) error = failure;
      LzmaCandidate& kept = best[encoding.entry];
      // Of two equal sizes, the one that finished first stays. The loser's file is closed, which
      // also deletes it, as tmpfile promises.
      if (!failure && (!kept.size || candidate.size < kept.size)) kept = std::move(candidate);
      changed.notify_all();
    }
  };

  // hardware_concurrency may return 0 when the number is unknown.
  unsigned threads = options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
  threads = static_cast<unsigned>(std::min<size_t>(threads, plan.size()));
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < threads; ++i) pool.emplace_back(work);
  {
    std::unique_lock<std::mutex> lock(mutex);
    // After a failure the rest of the plan is never started, so finished may not reach its size;
    // the wait then ends when no encoding runs.
    while (finished < plan.size() && !(error && running == 0)) {
      // The time limit keeps progress coming while no encoding finishes.
      changed.wait_for(lock, std::chrono::milliseconds(100));
      if (options.progress) {
        const std::string& name = sources[plan[next ? next - 1 : 0].entry].name;  // the last one started
        uint64_t shown = done;
        // The callback runs without the lock, on copied values, so that a slow one does not hold
        // up the threads.
        lock.unlock();
        options.progress(name, shown, total);
        lock.lock();
      }
    }
  }
  for (std::thread& thread : pool) thread.join();
  if (error) std::rethrow_exception(error);
  return best;
}

void CopyCandidate(const LzmaCandidate& candidate, PackOutput& out, uint64_t at) {
  std::FILE* file = candidate.file.get();
  // Encoding left the position at the end of the data, and a stream must be repositioned between
  // writing and reading.
  if (std::fseek(file, 0, SEEK_SET) != 0) throw PackError("cannot read a temporary file");
  std::vector<uint8_t> buffer(1 << 20);
  for (uint64_t copied = 0; copied < candidate.size;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), candidate.size - copied));
    if (std::fread(buffer.data(), 1, n, file) != n) throw PackError("cannot read a temporary file");
    out.WriteAt(at + copied, buffer.data(), n);
    copied += n;
  }
}
