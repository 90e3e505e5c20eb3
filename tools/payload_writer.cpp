#include "tools/payload_writer.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "payload/md5.h"
#include "payload/payload_layout.h"
#include "tools/deflate_pieces.h"
#include "tools/lzma_candidates.h"
#include "tools/pack_error.h"
#include "tools/pack_output.h"

namespace {
constexpr int kStrongestLevel = 12;
constexpr size_t kNameField = sizeof(PayloadEntry::name);

// Only ASCII letters change case, as in the setup's own name comparisons; the bytes of other
// letters are kept as given.
std::string AsciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return text;
}

// The length of the UTF-8 sequence that starts at text[at], or 0 when it is not one: a stray
// continuation byte, a byte above F4, an overlong form, a surrogate, a code point above
// U+10FFFF or a sequence cut short.
size_t Utf8SequenceLength(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return at + i < text.size() ? static_cast<uint8_t>(text[at + i]) : 0; };
  uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (lead < 0xC2 || lead > 0xF4) return 0;  // C0 and C1 begin only overlong forms
  // The second byte's range is narrower after E0 (overlong), ED (surrogates), F0 (overlong)
  // and F4 (beyond U+10FFFF).
  uint8_t low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  return length;
}

// The name for a message: bytes that are not UTF-8 written as \xNN, so that the message is.
std::string Printable(const std::string& name) {
  std::string shown;
  for (size_t at = 0; at < name.size();) {
    size_t length = Utf8SequenceLength(name, at);
    if (length) {
      shown += name.substr(at, length);
      at += length;
    } else {
      const char digits[] = "0123456789ABCDEF";
      uint8_t b = static_cast<uint8_t>(name[at++]);
      shown += std::string("\\x") + digits[b >> 4] + digits[b & 15];
    }
  }
  return shown;
}

bool IsUtf8(const std::string& name) {
  for (size_t at = 0; at < name.size();) {
    size_t length = Utf8SequenceLength(name, at);
    if (!length) return false;
    at += length;
  }
  return true;
}

void CheckNames(const std::vector<PayloadSource>& sources) {
  std::set<std::string> seen;
  for (size_t i = 0; i < sources.size(); ++i) {
    const std::string name = AsciiLower(sources[i].name);
    bool last = i + 1 == sources.size();
    // The field holds 13 bytes of UTF-8; a name that fills it is ended by the isLast byte, so
    // only the last entry loses one.
    size_t limit = last ? kNameField - 1 : kNameField;
    if (name.empty()) throw PackError("empty payload name");
    if (!IsUtf8(name)) throw PackError("name '" + Printable(name) + "' is not valid UTF-8");
    if (name.find_first_of("\\/") != std::string::npos)
      throw PackError("name '" + name + "' has a directory part");
    if (name.size() > limit)
      throw PackError("name '" + name + "' is " + std::to_string(name.size()) + " bytes in UTF-8, longer than " +
                      std::to_string(limit) + " bytes" + (last ? " (the last entry's limit)" : ""));
    if (!seen.insert(name).second) throw PackError("duplicate name '" + name + "'");
    if (!sources[i].size) throw PackError("file for '" + name + "' is empty");
    if (sources[i].size > kMaxTotalSize) throw PackError("file for '" + name + "' is too large");
  }
}

void PutU32(uint8_t* p, uint64_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

using Compressor = std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)>;

Compressor NewCompressor() {
  Compressor compressor(libdeflate_alloc_compressor(kStrongestLevel), libdeflate_free_compressor);
  if (!compressor) throw PackError("out of memory for the compressor");
  return compressor;
}

// What one thread compresses at a time: a whole small file, or one piece of a large one.
struct Job {
  size_t entry;
  uint64_t offset;
  size_t length;
  bool whole;  // the entry's only job: compressed alone, or stored when that is not smaller
  bool last;   // the entry's last job
};

struct Packed {
  std::vector<uint8_t> data;
  bool stored;  // data is the bytes themselves
};

std::vector<Job> SplitIntoJobs(const std::vector<PayloadSource>& sources, size_t pieceSize) {
  std::vector<Job> jobs;
  for (size_t i = 0; i < sources.size(); ++i) {
    uint64_t size = sources[i].size;
    if (size <= pieceSize) {
      jobs.push_back({i, 0, static_cast<size_t>(size), true, true});
      continue;
    }
    for (uint64_t offset = 0; offset < size; offset += pieceSize) {
      size_t length = static_cast<size_t>(std::min<uint64_t>(pieceSize, size - offset));
      jobs.push_back({i, offset, length, false, offset + length == size});
    }
  }
  return jobs;
}

// Compresses the jobs on several threads and hands the results over in job order. Threads
// run at most `window` jobs ahead of the one being handed over, so that memory stays a small
// multiple of the piece size however large the files are.
class ParallelDeflate {
 public:
  ParallelDeflate(const std::vector<PayloadSource>& sources, const std::vector<Job>& jobs, unsigned threads)
      : sources_(sources), jobs_(jobs), window_(2 * threads), results_(window_) {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  }

  ~ParallelDeflate() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    workReady_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  // The result of job k, once it is ready; wait says how long to wait for it. Empty when it
  // is not ready yet. Rethrows a thread's failure.
  std::optional<Packed> Take(size_t k, std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    resultReady_.wait_for(lock, wait, [&] { return error_ || results_[k % window_]; });
    if (error_) std::rethrow_exception(error_);
    std::optional<Packed> result = std::move(results_[k % window_]);
    if (!result) return result;
    results_[k % window_].reset();
    handedOver_ = k + 1;
    lock.unlock();
    workReady_.notify_all();
    return result;
  }

 private:
  void Work() {
    try {
      Compressor compressor = NewCompressor();
      std::vector<uint8_t> input;
      for (;;) {
        size_t k;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          workReady_.wait(lock, [&] { return stopping_ || (next_ < jobs_.size() && next_ < handedOver_ + window_); });
          if (stopping_) return;
          k = next_++;
        }
        Packed packed = Compress(compressor.get(), jobs_[k], input);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          results_[k % window_] = std::move(packed);
        }
        resultReady_.notify_all();
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!error_) error_ = std::current_exception();
      stopping_ = true;
      resultReady_.notify_all();
      workReady_.notify_all();
    }
  }

  Packed Compress(libdeflate_compressor* compressor, const Job& job, std::vector<uint8_t>& input) {
    input.resize(job.length);
    sources_[job.entry].read(job.offset, input.data(), job.length);
    if (!job.whole) return {DeflatePiece(compressor, input.data(), input.size(), job.last), false};
    std::vector<uint8_t> packed = DeflateWhole(compressor, input.data(), input.size());
    if (packed.empty()) return {std::move(input), true};
    return {std::move(packed), false};
  }

  const std::vector<PayloadSource>& sources_;
  const std::vector<Job>& jobs_;
  const size_t window_;
  std::mutex mutex_;
  std::condition_variable workReady_, resultReady_;
  std::vector<std::optional<Packed>> results_;  // job k's result waits in slot k % window_
  size_t next_ = 0;        // the next job a thread takes
  size_t handedOver_ = 0;  // jobs handed over so far
  bool stopping_ = false;
  std::exception_ptr error_;
  std::vector<std::thread> threads_;  // last: they start once everything else is ready
};

// The MD5 of what lies at offset of out, read back piece by piece, after the directory.
void Digest(PackOutput& out, uint64_t offset, uint64_t length, const std::vector<uint8_t>& directory,
            uint8_t digest[16]) {
  Md5Context context;
  Md5Init(context);
  Md5Update(context, directory.data(), static_cast<int32_t>(directory.size()));
  std::vector<uint8_t> buffer(1 << 20);
  for (uint64_t done = 0; done < length;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), length - done));
    out.ReadAt(offset + done, buffer.data(), n);
    Md5Update(context, buffer.data(), static_cast<int32_t>(n));
    done += n;
  }
  Md5Final(digest, context);
}

uint64_t FinishPayload(PackOutput& out, uint64_t at, const std::vector<uint8_t>& directory, uint64_t dataSize);

[[noreturn]] void TooLarge() { throw PackError("payload exceeds " + std::to_string(kMaxTotalSize) + " bytes"); }
}  // namespace

std::string PayloadName(const std::string& argument, std::string* path) {
  size_t equals = argument.rfind('=');
  *path = argument.substr(0, equals);
  std::string name = equals == std::string::npos ? path->substr(path->find_last_of('/') + 1) : argument.substr(equals + 1);
  return AsciiLower(name);
}

PayloadSource FileSource(const std::string& name, const std::string& path) {
  std::error_code error;
  uint64_t size = std::filesystem::file_size(path, error);
  if (error) throw PackError("cannot read '" + path + "': " + error.message());
  if (size > kMaxTotalSize) throw PackError("'" + path + "' is too large (" + std::to_string(size) + " bytes)");
  auto read = [path](uint64_t offset, uint8_t* out, size_t length) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw PackError("cannot read '" + path + "': " + std::strerror(errno));
    while (length) {
      ssize_t n = pread(fd, out, length, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        std::string why = n ? std::strerror(errno) : "it became shorter while it was packed";
        close(fd);
        throw PackError("cannot read '" + path + "': " + why);
      }
      out += n;
      offset += static_cast<uint64_t>(n);
      length -= static_cast<size_t>(n);
    }
    close(fd);
  };
  return {name, size, read};
}

PayloadSource MemorySource(const std::string& name, std::vector<uint8_t> bytes) {
  auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  return {name, shared->size(), [shared](uint64_t offset, uint8_t* out, size_t length) {
            std::memcpy(out, shared->data() + offset, length);
          }};
}

uint64_t WritePayload(const std::vector<PayloadSource>& sources, PackOutput& out, uint64_t at,
                      const PackOptions& options) {
  if (sources.empty()) throw PackError("no files to pack");
  CheckNames(sources);
  // With LZMA the payload is laid out with a method table (see PayloadMethod), which is taken
  // out again at the end should every entry be Deflate or stored after all.
  std::vector<LzmaCandidate> lzma;
  if (options.method == PackMethod::Smallest) lzma = EncodeLzmaCandidates(sources, options);
  const bool table = std::any_of(lzma.begin(), lzma.end(), [](const LzmaCandidate& c) { return c.size != 0; });
  const size_t first = table ? 1 : 0;  // the directory index of the first source
  const uint64_t entryCount = sources.size() + first;
  std::vector<uint8_t> methods(table ? entryCount : 0, kMethodDeflate);
  uint64_t directorySize = entryCount * sizeof(PayloadEntry);
  if (directorySize > kMaxTotalSize) throw PackError("too many files");
  std::vector<uint8_t> directory(directorySize);
  const uint64_t dataAt = at + sizeof(PayloadHeader) + directorySize;

  const size_t pieceSize = std::max<size_t>(options.pieceSize, 1);
  const std::vector<Job> jobs = SplitIntoJobs(sources, pieceSize);
  uint64_t total = 0;
  for (const PayloadSource& source : sources) total += source.size;
  unsigned threads = options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
  threads = static_cast<unsigned>(std::min<size_t>(threads, jobs.size()));

  uint64_t dataSize = methods.size(), entryStart = 0, done = 0;
  {
    ParallelDeflate deflate(sources, jobs, threads);
    for (size_t k = 0; k < jobs.size(); ++k) {
      const Job& job = jobs[k];
      const PayloadSource& source = sources[job.entry];
      std::optional<Packed> packed;
      while (!(packed = deflate.Take(k, std::chrono::milliseconds(100))))
        if (options.progress) options.progress(source.name, done, total);
      if (job.offset == 0) entryStart = dataSize;
      if (directorySize + dataSize + packed->data.size() > kMaxTotalSize) TooLarge();
      out.WriteAt(dataAt + dataSize, packed->data.data(), packed->data.size());
      dataSize += packed->data.size();
      done += job.length;
      if (options.progress) options.progress(source.name, done, total);
      if (!job.last) continue;

      bool stored = packed->stored;
      if (!job.whole && dataSize - entryStart >= source.size) {
        // The pieces together are not smaller than the file: it goes in as it is.
        std::vector<uint8_t> buffer(std::min<uint64_t>(pieceSize, source.size));
        for (uint64_t offset = 0; offset < source.size; offset += buffer.size()) {
          size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), source.size - offset));
          source.read(offset, buffer.data(), n);
          out.WriteAt(dataAt + entryStart + offset, buffer.data(), n);
        }
        dataSize = entryStart + source.size;
        out.Resize(dataAt + dataSize);
        stored = true;
      }
      const size_t index = job.entry + first;
      const LzmaCandidate* candidate = table ? &lzma[job.entry] : nullptr;
      const uint64_t packedSize = stored ? source.size : dataSize - entryStart;
      if (candidate && candidate->size && candidate->size < packedSize && candidate->size < source.size) {
        CopyCandidate(*candidate, out, dataAt + entryStart);
        dataSize = entryStart + candidate->size;
        out.Resize(dataAt + dataSize);
        stored = false;
        methods[index] = candidate->x86 ? kMethodLzmaX86 : kMethodLzma;
      }
      if (candidate) lzma[job.entry].parts.clear();
      if (directorySize + dataSize > kMaxTotalSize) TooLarge();
      uint8_t* entry = directory.data() + index * sizeof(PayloadEntry);
      const std::string name = AsciiLower(source.name);
      std::memcpy(entry, name.data(), name.size());  // the rest stays zero
      entry[offsetof(PayloadEntry, isLast)] = job.entry + 1 == sources.size();
      PutU32(entry + offsetof(PayloadEntry, packedSize), stored ? source.size : dataSize - entryStart);
      PutU32(entry + offsetof(PayloadEntry, size), source.size);
      PutU32(entry + offsetof(PayloadEntry, dataOffset), entryStart);
    }
  }
  if (options.progress) options.progress(sources.back().name, done, total);

  if (table && std::all_of(methods.begin(), methods.end(), [](uint8_t m) { return m == kMethodDeflate; })) {
    // Every entry Deflate or stored: the layout without a table, the data moved down.
    const uint64_t shift = sizeof(PayloadEntry) + methods.size();
    std::vector<uint8_t> buffer(1 << 20);
    for (uint64_t moved = methods.size(); moved < dataSize;) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), dataSize - moved));
      out.ReadAt(dataAt + moved, buffer.data(), n);
      out.WriteAt(dataAt + moved - shift, buffer.data(), n);
      moved += n;
    }
    directory.erase(directory.begin(), directory.begin() + sizeof(PayloadEntry));
    for (size_t i = 0; i < sources.size(); ++i) {
      uint8_t* offset = directory.data() + i * sizeof(PayloadEntry) + offsetof(PayloadEntry, dataOffset);
      PutU32(offset, (offset[0] | offset[1] << 8 | offset[2] << 16 | uint32_t(offset[3]) << 24) - methods.size());
    }
    directorySize -= sizeof(PayloadEntry);
    dataSize -= methods.size();
    out.Resize(dataAt - sizeof(PayloadEntry) + dataSize);
    return FinishPayload(out, at, directory, dataSize);
  }
  if (table) {
    // The method table: the first entry, nameless and stored, its bytes the data area's first.
    uint8_t* entry = directory.data();
    PutU32(entry + offsetof(PayloadEntry, packedSize), methods.size());
    PutU32(entry + offsetof(PayloadEntry, size), methods.size());
    PutU32(entry + offsetof(PayloadEntry, dataOffset), 0);
    out.WriteAt(dataAt, methods.data(), methods.size());
  }
  return FinishPayload(out, at, directory, dataSize);
}

namespace {
// The header and the directory, once the data area is in place; returns the payload's length.
uint64_t FinishPayload(PackOutput& out, uint64_t at, const std::vector<uint8_t>& directory, uint64_t dataSize) {
  const uint64_t directorySize = directory.size();
  const uint64_t dataAt = at + sizeof(PayloadHeader) + directorySize;
  uint8_t header[sizeof(PayloadHeader)];
  PutU32(header, directorySize + dataSize);
  Digest(out, dataAt, dataSize, directory, header + offsetof(PayloadHeader, digest));
  out.WriteAt(at, header, sizeof header);
  out.WriteAt(at + sizeof header, directory.data(), directory.size());
  return sizeof header + directorySize + dataSize;
}
}  // namespace

std::vector<uint8_t> BuildPayload(const std::vector<PayloadFile>& files, const PackOptions& options) {
  std::vector<PayloadSource> sources;
  for (const PayloadFile& file : files) sources.push_back(MemorySource(file.name, file.bytes));
  MemoryOutput out;
  WritePayload(sources, out, 0, options);
  return std::move(out.bytes());
}
