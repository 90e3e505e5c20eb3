/*
 * Turns one file into a five-byte header and raw LZMA data, pulling the input through a callback
 * and passing it to liblzma in chunks of 1 MiB. The memory estimate and the encoder build their
 * filter chain with the same function, so the estimate fits the encoder that will run. The
 * dictionary size chosen there is also the one written to the header. The PE check stands apart
 * and needs only a file's first bytes.
 */
#include "tools/lzma_encoder.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tools/pack_error.h"

namespace {
constexpr uint32_t kLeastDictionary = 4096;

// The filters point at options in the same object, so a filled Chain must not be copied or moved.
// There is room for the x86 filter, LZMA and the terminator.
struct Chain {
  lzma_options_lzma options;
  lzma_filter filters[3];
};

void MakeChain(Chain& chain, uint64_t size, bool x86, const LzmaSettings& settings) {
  // The preset returns true on failure. It fills the whole structure, so the fields not set below
  // still hold valid values.
  if (lzma_lzma_preset(&chain.options, 9)) throw PackError("liblzma has no preset 9");
  chain.options.dict_size = LzmaDictionarySize(size, settings);
  chain.options.lc = settings.lc;
  chain.options.lp = settings.lp;
  chain.options.pb = settings.pb;
  chain.options.nice_len = settings.niceLength;
  chain.options.depth = settings.depth;
  chain.options.mf = LZMA_MF_BT4;
  chain.options.mode = LZMA_MODE_NORMAL;
  chain.options.ext_flags = 0;  // no end marker: the entry's size ends the stream
  int k = 0;
  if (x86) chain.filters[k++] = {LZMA_FILTER_X86, nullptr};
  // LZMA must be the last filter. The EXT form is needed because plain LZMA1 ignores ext_flags.
  chain.filters[k++] = {LZMA_FILTER_LZMA1EXT, &chain.options};
  chain.filters[k] = {LZMA_VLI_UNKNOWN, nullptr};
}
}  // namespace

uint32_t LzmaDictionarySize(uint64_t size, const LzmaSettings& settings) {
  // With the default limit, 1000 bytes give 4096, 10 MiB give 10 MiB and 100 MiB give 32 MiB. The
  // limit has 32 bits, so the cast loses nothing.
  uint64_t dictionary = std::min<uint64_t>(size, settings.dictionaryLimit);
  return static_cast<uint32_t>(std::max<uint64_t>(dictionary, kLeastDictionary));
}

uint64_t LzmaEncoderMemory(uint64_t size, bool x86, const LzmaSettings& settings) {
  Chain chain;
  MakeChain(chain, size, x86, settings);
  uint64_t memory = lzma_raw_encoder_memusage(chain.filters);
  if (memory == UINT64_MAX) throw PackError("liblzma refuses the LZMA settings");
  return memory;
}

uint64_t LzmaEncode(const std::function<void(uint64_t offset, uint8_t* out, size_t length)>& read, uint64_t size,
                    bool x86, std::FILE* out, const LzmaSettings& settings) {
  Chain chain;
  MakeChain(chain, size, x86, settings);
  uint8_t header[5];
  // The default settings give (0 * 5 + 0) * 9 + 2 = 2; lc 3, lp 0, pb 2 would give 93.
  header[0] = static_cast<uint8_t>((chain.options.pb * 5 + chain.options.lp) * 9 + chain.options.lc);
  for (int i = 0; i < 4; ++i) header[1 + i] = static_cast<uint8_t>(chain.options.dict_size >> (8 * i));
  if (std::fwrite(header, 1, sizeof header, out) != sizeof header) throw PackError("cannot write a temporary file");

  lzma_stream stream = LZMA_STREAM_INIT;
  lzma_ret status = lzma_raw_encoder(&stream, chain.filters);
  if (status == LZMA_MEM_ERROR) throw PackError("out of memory for the LZMA encoder");
  if (status != LZMA_OK) throw PackError("liblzma refuses the LZMA settings");
  constexpr size_t kChunk = 1 << 20;
  std::vector<uint8_t> input(kChunk), output(kChunk);
  uint64_t offset = 0, written = sizeof header;
  try {
    for (;;) {
      // The input buffer is refilled only once liblzma has used all of it, since next_in points
      // into it.
      if (stream.avail_in == 0 && offset < size) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, size - offset));
        read(offset, input.data(), n);
        offset += n;
        stream.next_in = input.data();
        stream.avail_in = n;
      }
      stream.next_out = output.data();
      stream.avail_out = output.size();
      // Once the last chunk is handed over, offset stays at size, so each further call asks to
      // finish until the encoder has emptied its output.
      status = lzma_code(&stream, offset == size ? LZMA_FINISH : LZMA_RUN);
      size_t produced = output.size() - stream.avail_out;
      if (produced && std::fwrite(output.data(), 1, produced, out) != produced)
        throw PackError("cannot write a temporary file");
      written += produced;
      if (status == LZMA_STREAM_END) break;
      if (status != LZMA_OK) throw PackError(status == LZMA_MEM_ERROR ? "out of memory for the LZMA encoder" : "the LZMA encoder failed");
    }
  } catch (...) {
    // Frees the encoder's memory also when read or a write throws.
    lzma_end(&stream);
    throw;
  }
  lzma_end(&stream);
  return written;
}

bool LooksLikePeImage(const uint8_t* data, size_t length) {
  if (length < 0x40 || data[0] != 'M' || data[1] != 'Z') return false;
  uint32_t pe = data[0x3C] | data[0x3D] << 8 | data[0x3E] << 16 | uint32_t(data[0x3F]) << 24;
  // The length is at least 0x40 here, so the subtraction cannot wrap; with 4096 bytes the
  // signature may start at 4092 at the latest.
  return pe <= length - 4 && std::memcmp(data + pe, "PE\0\0", 4) == 0;
}
