#include "tools/lzma_encoder.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "payload/lzma.h"
#include "tools/pack_error.h"

namespace {
constexpr uint32_t kLeastDictionary = 4096;

struct Chain {
  lzma_options_lzma options;
  lzma_filter filters[2];
};

void MakeChain(Chain& chain, uint64_t size, const LzmaSettings& settings) {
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
  chain.filters[0] = {LZMA_FILTER_LZMA1EXT, &chain.options};
  chain.filters[1] = {LZMA_VLI_UNKNOWN, nullptr};
}

void PutU32(std::vector<uint8_t>& bytes, uint64_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
}  // namespace

uint32_t LzmaDictionarySize(uint64_t size, const LzmaSettings& settings) {
  // With the default limit, 1000 bytes give 4096, 10 MiB give 10 MiB and 100 MiB give 32 MiB. The
  // limit has 32 bits, so the cast loses nothing.
  uint64_t dictionary = std::min<uint64_t>(size, settings.dictionaryLimit);
  return static_cast<uint32_t>(std::max<uint64_t>(dictionary, kLeastDictionary));
}

uint64_t LzmaEncoderMemory(uint64_t size, bool chained, const LzmaSettings& settings) {
  Chain chain;
  MakeChain(chain, size, settings);
  uint64_t memory = lzma_raw_encoder_memusage(chain.filters);
  if (memory == UINT64_MAX) throw PackError("liblzma refuses the LZMA settings");
  return memory + (chained ? chain.options.dict_size : 0);
}

bool LzmaChainAllowed(const LzmaSettings& settings) { return settings.lp == 0 && settings.pb == 0; }

std::vector<uint8_t> LzmaHeader(uint64_t size, const LzmaSettings& settings) {
  std::vector<uint8_t> header = {static_cast<uint8_t>((settings.pb * 5 + settings.lp) * 9 + settings.lc)};
  PutU32(header, LzmaDictionarySize(size, settings));
  return header;
}

std::vector<uint8_t> LzmaChainHeader(uint64_t size, const std::vector<uint64_t>& decoded, const std::vector<uint64_t>& coded,
                                     const LzmaSettings& settings) {
  std::vector<uint8_t> header = {kLzmaChainMark};
  std::vector<uint8_t> plain = LzmaHeader(size, settings);
  header.insert(header.end(), plain.begin(), plain.end());
  PutU32(header, decoded.size());
  for (size_t k = 0; k < decoded.size(); ++k) {
    if (coded[k] > UINT32_MAX) throw PackError("an LZMA segment is too large");
    PutU32(header, decoded[k]);
    PutU32(header, coded[k]);
  }
  return header;
}

uint64_t LzmaEncodeSegment(const std::function<void(uint8_t* out, size_t length)>& next, uint64_t fileSize,
                           uint64_t offset, uint64_t length, std::FILE* out, const LzmaSettings& settings) {
  Chain chain;
  MakeChain(chain, fileSize, settings);
  // The bytes before the segment, as far as a match may reach, are what the decoder holds
  // when it comes to the segment.
  std::vector<uint8_t> preset(static_cast<size_t>(std::min<uint64_t>(offset, chain.options.dict_size)));
  if (!preset.empty()) {
    next(preset.data(), preset.size());
    chain.options.preset_dict = preset.data();
    chain.options.preset_dict_size = static_cast<uint32_t>(preset.size());
  }

  lzma_stream stream = LZMA_STREAM_INIT;
  lzma_ret status = lzma_raw_encoder(&stream, chain.filters);
  if (status == LZMA_MEM_ERROR) throw PackError("out of memory for the LZMA encoder");
  if (status != LZMA_OK) throw PackError("liblzma refuses the LZMA settings");
  constexpr size_t kChunk = 1 << 20;
  std::vector<uint8_t> input(kChunk), output(kChunk);
  uint64_t taken = 0, written = 0;
  try {
    for (;;) {
      if (stream.avail_in == 0 && taken < length) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, length - taken));
        next(input.data(), n);
        taken += n;
        stream.next_in = input.data();
        stream.avail_in = n;
      }
      stream.next_out = output.data();
      stream.avail_out = output.size();
      status = lzma_code(&stream, taken == length ? LZMA_FINISH : LZMA_RUN);
      size_t produced = output.size() - stream.avail_out;
      if (produced && std::fwrite(output.data(), 1, produced, out) != produced)
        throw PackError("cannot write a temporary file");
      written += produced;
      if (status == LZMA_STREAM_END) break;
      if (status != LZMA_OK) throw PackError(status == LZMA_MEM_ERROR ? "out of memory for the LZMA encoder" : "the LZMA encoder failed");
    }
  } catch (...) {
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
