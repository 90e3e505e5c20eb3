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
#include "tools/x86_filter.h"

namespace {
constexpr uint64_t kBufferMemory = 2 << 20;  // an encoding's input and output buffers, and the filter's

unsigned Threads(const PackOptions& options) {
  return options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
}

// One way of encoding one entry: its segments, and what they came to.
struct Variant {
  size_t entry;
  bool x86;
  std::vector<uint64_t> offsets, lengths;
  std::vector<TemporaryFileHandle> parts;
  std::vector<uint64_t> coded;
  std::unique_ptr<X86FilteredFile> filtered;  // with the x86 filter
};

struct Encoding {
  size_t variant;
  size_t segment;
  uint64_t length;
  uint64_t memory;  // the encoder's, with the buffers
};

std::FILE* TemporaryFile() {
  std::FILE* file = std::tmpfile();
  if (!file) throw PackError("cannot create a temporary file");
  return file;
}
}  // namespace

uint64_t LzmaSegmentCount(uint64_t size, unsigned variants, const PackOptions& options) {
  const LzmaSettings& settings = options.lzma;
  if (!LzmaChainAllowed(settings) || size == 0) return 1;
  if (settings.segmentSize) return (size + settings.segmentSize - 1) / settings.segmentSize;
  // From the default memory limit, not the cores or the limit of this run: a file packs to
  // the same bytes on any machine and any number of threads.
  uint64_t lanes = kLzmaMemoryLimit / (LzmaEncoderMemory(size, true, settings) + kBufferMemory);
  lanes /= std::max(1u, variants);
  return std::max<uint64_t>(1, std::min(lanes, size / kLeastSegment));
}

std::vector<LzmaCandidate> EncodeLzmaCandidates(const std::vector<PayloadSource>& sources, const PackOptions& options) {
  std::vector<Variant> variants;
  std::vector<Encoding> plan;
  for (size_t i = 0; i < sources.size(); ++i) {
    const PayloadSource& source = sources[i];
    uint8_t head[4096];
    size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof head, source.size));
    source.read(0, head, n);
    const bool pe = LooksLikePeImage(head, n);
    const uint64_t count = LzmaSegmentCount(source.size, pe ? 2 : 1, options);
    const uint64_t memory = LzmaEncoderMemory(source.size, count > 1, options.lzma) + kBufferMemory;
    for (bool x86 : {false, true}) {
      if (x86 && !pe) continue;
      Variant variant{i, x86, {}, {}, {}, {}, {}};
      for (uint64_t k = 0, at = 0; k < count; ++k) {
        uint64_t length = source.size / count + (k < source.size % count ? 1 : 0);
        variant.offsets.push_back(at);
        variant.lengths.push_back(length);
        plan.push_back({variants.size(), static_cast<size_t>(k), length, memory});
        at += length;
      }
      for (uint64_t k = 0; k < count; ++k) variant.parts.emplace_back(nullptr, std::fclose);
      variant.coded.assign(count, 0);
      if (x86) variant.filtered = std::make_unique<X86FilteredFile>(source.read, source.size);
      variants.push_back(std::move(variant));
    }
  }
  // The largest first: they take longest, and the small ones fill the gaps they leave.
  std::stable_sort(plan.begin(), plan.end(), [](const Encoding& a, const Encoding& b) { return a.length > b.length; });
  uint64_t total = 0;
  for (const Encoding& encoding : plan) total += encoding.length;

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
        return error || next == plan.size() || running == 0 ||
               memoryInUse + plan[next].memory <= options.lzmaMemoryLimit;
      });
      if (error || next == plan.size()) return;
      const Encoding encoding = plan[next++];
      ++running;
      memoryInUse += encoding.memory;
      Variant& variant = variants[encoding.variant];
      lock.unlock();
      TemporaryFileHandle part(nullptr, std::fclose);
      uint64_t coded = 0;
      std::exception_ptr failure;
      try {
        const PayloadSource& source = sources[variant.entry];
        const uint64_t offset = variant.offsets[encoding.segment];
        const uint64_t from = offset - std::min<uint64_t>(offset, LzmaDictionarySize(source.size, options.lzma));
        part.reset(TemporaryFile());
        if (variant.x86) {
          X86FilteredFile::Cursor cursor(*variant.filtered, from);
          coded = LzmaEncodeSegment([&](uint8_t* out, size_t length) { cursor.Read(out, length); }, source.size, offset,
                                    encoding.length, part.get(), options.lzma);
        } else {
          uint64_t at = from;
          coded = LzmaEncodeSegment(
              [&](uint8_t* out, size_t length) {
                source.read(at, out, length);
                at += length;
              },
              source.size, offset, encoding.length, part.get(), options.lzma);
        }
        if (std::fflush(part.get()) != 0) throw PackError("cannot write a temporary file");
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      --running;
      ++finished;
      memoryInUse -= encoding.memory;
      done += encoding.length;
      if (failure && !error) error = failure;
      variant.parts[encoding.segment] = std::move(part);
      variant.coded[encoding.segment] = coded;
      changed.notify_all();
    }
  };

  unsigned threads = static_cast<unsigned>(std::min<size_t>(Threads(options), plan.size()));
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < threads; ++i) pool.emplace_back(work);
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (finished < plan.size() && !(error && running == 0)) {
      changed.wait_for(lock, std::chrono::milliseconds(100));
      if (options.progress) {
        // The last one started.
        const std::string& name = sources[variants[plan[next ? next - 1 : 0].variant].entry].name;
        uint64_t shown = done;
        lock.unlock();
        options.progress(name, shown, total);
        lock.lock();
      }
    }
  }
  for (std::thread& thread : pool) thread.join();
  if (error) std::rethrow_exception(error);

  std::vector<LzmaCandidate> best(sources.size());
  for (Variant& variant : variants) {
    const uint64_t size = sources[variant.entry].size;
    LzmaCandidate candidate;
    candidate.header = variant.parts.size() > 1 ? LzmaChainHeader(size, variant.lengths, variant.coded, options.lzma)
                                                : LzmaHeader(size, options.lzma);
    candidate.size = std::accumulate(variant.coded.begin(), variant.coded.end(), uint64_t{candidate.header.size()});
    candidate.parts = std::move(variant.parts);
    candidate.partSizes = variant.coded;
    candidate.x86 = variant.x86;
    LzmaCandidate& kept = best[variant.entry];
    if (!kept.size || candidate.size < kept.size) kept = std::move(candidate);
  }
  return best;
}

void CopyCandidate(const LzmaCandidate& candidate, PackOutput& out, uint64_t at) {
  out.WriteAt(at, candidate.header.data(), candidate.header.size());
  at += candidate.header.size();
  std::vector<uint8_t> buffer(1 << 20);
  for (size_t k = 0; k < candidate.parts.size(); ++k) {
    std::FILE* file = candidate.parts[k].get();
    if (std::fseek(file, 0, SEEK_SET) != 0) throw PackError("cannot read a temporary file");
    for (uint64_t copied = 0; copied < candidate.partSizes[k];) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), candidate.partSizes[k] - copied));
      if (std::fread(buffer.data(), 1, n, file) != n) throw PackError("cannot read a temporary file");
      out.WriteAt(at, buffer.data(), n);
      at += n;
      copied += n;
    }
  }
}
