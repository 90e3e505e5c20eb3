#include "tests/native/payload/lzma_reference.h"

#include <lzma.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace {

lzma_options_lzma Options(const LzmaSettings& settings) {
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, static_cast<uint32_t>(settings.preset))) throw std::runtime_error("preset");
  options.lc = static_cast<uint32_t>(settings.lc);
  options.lp = static_cast<uint32_t>(settings.lp);
  options.pb = static_cast<uint32_t>(settings.pb);
  options.dict_size = settings.dictionarySize < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : settings.dictionarySize;
  return options;
}

// Runs a raw coder over input to the end.
std::vector<uint8_t> RunCoder(lzma_stream& stream, const uint8_t* input, size_t length, size_t reserve) {
  std::vector<uint8_t> output(reserve);
  stream.next_in = input;
  stream.avail_in = length;
  stream.next_out = output.data();
  stream.avail_out = output.size();
  lzma_ret status = lzma_code(&stream, LZMA_FINISH);
  if (status != LZMA_STREAM_END) throw std::runtime_error("liblzma did not finish");
  output.resize(stream.total_out);
  lzma_end(&stream);
  return output;
}

}  // namespace

std::vector<uint8_t> LzmaCompress(const std::vector<uint8_t>& data, const LzmaSettings& settings) {
  lzma_options_lzma options = Options(settings);
  options.ext_flags = settings.endMarker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
  lzma_filter filters[3] = {{LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&stream, settings.x86 ? filters : filters + 1) != LZMA_OK) throw std::runtime_error("encoder");
  std::vector<uint8_t> packed = RunCoder(stream, data.data(), data.size(), data.size() + data.size() / 8 + 4096);
  std::vector<uint8_t> stream5 = {static_cast<uint8_t>((settings.pb * 5 + settings.lp) * 9 + settings.lc)};
  for (int i = 0; i < 4; ++i) stream5.push_back(static_cast<uint8_t>(settings.dictionarySize >> (8 * i)));
  stream5.insert(stream5.end(), packed.begin(), packed.end());
  return stream5;
}

bool LiblzmaDecodes(const uint8_t* stream, size_t length, size_t size, std::vector<uint8_t>& output) {
  output.clear();
  if (length < 5 || stream[0] >= 225) return false;
  lzma_options_lzma options = {};
  options.lc = stream[0] % 9;
  options.lp = stream[0] / 9 % 5;
  options.pb = stream[0] / 45;
  if (options.lc + options.lp > 4) return false;
  // The largest dictionary the output can use: distances are limited by the bytes decoded only.
  options.dict_size = size < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : static_cast<uint32_t>(size);
  options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  lzma_set_ext_size(options, size);
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream decoder = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&decoder, filters) != LZMA_OK) throw std::runtime_error("decoder");
  output.assign(size + 1, 0);
  decoder.next_in = stream + 5;
  decoder.avail_in = length - 5;
  decoder.next_out = output.data();
  decoder.avail_out = output.size();
  // Past size, liblzma wants an end marker or a finished range coder; the setup's decoder stops
  // at size and reads no further, so only what comes before counts.
  lzma_ret status = lzma_code(&decoder, LZMA_FINISH);
  (void)status;
  output.resize(decoder.total_out);
  lzma_end(&decoder);
  return output.size() == size;
}

namespace {
void PutU32(std::vector<uint8_t>& bytes, uint64_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
uint32_t GetU32(const uint8_t* bytes) {
  return bytes[0] | static_cast<uint32_t>(bytes[1]) << 8 | static_cast<uint32_t>(bytes[2]) << 16 |
         static_cast<uint32_t>(bytes[3]) << 24;
}
}  // namespace

std::vector<uint8_t> LzmaCompressChain(const std::vector<uint8_t>& data, size_t segmentSize, const LzmaSettings& settings) {
  std::vector<std::vector<uint8_t>> segments;
  std::vector<size_t> sizes;
  for (size_t at = 0; at < data.size(); at += segmentSize) {
    size_t length = std::min(segmentSize, data.size() - at);
    lzma_options_lzma options = Options(settings);
    options.ext_flags = settings.endMarker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    size_t preset = std::min<size_t>(at, settings.dictionarySize);
    if (preset) {
      options.preset_dict = data.data() + at - preset;
      options.preset_dict_size = static_cast<uint32_t>(preset);
    }
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK) throw std::runtime_error("encoder");
    segments.push_back(RunCoder(stream, data.data() + at, length, length + length / 8 + 4096));
    sizes.push_back(length);
  }
  std::vector<uint8_t> chain = {0xFF, static_cast<uint8_t>((settings.pb * 5 + settings.lp) * 9 + settings.lc)};
  PutU32(chain, settings.dictionarySize);
  PutU32(chain, segments.size());
  for (size_t k = 0; k < segments.size(); ++k) {
    PutU32(chain, sizes[k]);
    PutU32(chain, segments[k].size());
  }
  for (const std::vector<uint8_t>& segment : segments) chain.insert(chain.end(), segment.begin(), segment.end());
  return chain;
}

bool LiblzmaDecodesChain(const uint8_t* stream, size_t length, size_t size, std::vector<uint8_t>& output) {
  output.clear();
  if (length < 10 || stream[0] != 0xFF || stream[1] >= 9) return false;
  uint32_t count = GetU32(stream + 6);
  if (count == 0 || count > (length - 10) / 8) return false;
  const uint8_t* table = stream + 10;
  const uint8_t* data = table + 8 * count;
  const uint8_t* end = stream + length;
  uint64_t total = 0;
  for (uint32_t k = 0; k < count; ++k) total += GetU32(table + 8 * k);
  if (total != size) return false;
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t decoded = GetU32(table + 8 * k), coded = GetU32(table + 8 * k + 4);
    if (decoded == 0) return false;
    size_t available = std::min<size_t>(coded, static_cast<size_t>(end - data));
    lzma_options_lzma options = {};
    options.lc = stream[1];
    // Distances are limited by the bytes decoded only.
    options.dict_size = std::max<uint32_t>(LZMA_DICT_SIZE_MIN, static_cast<uint32_t>(size));
    options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    lzma_set_ext_size(options, decoded);
    if (!output.empty()) {
      options.preset_dict = output.data();
      options.preset_dict_size = static_cast<uint32_t>(output.size());
    }
    std::vector<uint8_t> before = output;  // the preset stays put while output grows
    if (!before.empty()) options.preset_dict = before.data();
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream decoder = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&decoder, filters) != LZMA_OK) throw std::runtime_error("decoder");
    std::vector<uint8_t> piece(decoded + 1);
    decoder.next_in = data;
    decoder.avail_in = available;
    decoder.next_out = piece.data();
    decoder.avail_out = piece.size();
    lzma_ret status = lzma_code(&decoder, LZMA_FINISH);
    (void)status;  // only the bytes it gave count
    piece.resize(decoder.total_out);
    lzma_end(&decoder);
    output.insert(output.end(), piece.begin(), piece.end());
    if (piece.size() != decoded) return false;
    data += available;
  }
  return output.size() == size;
}

std::vector<uint8_t> LiblzmaX86Decode(const std::vector<uint8_t>& data) {
  // The data stored as LZMA without the filter, then decoded through it.
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 0);
  options.ext_flags = 0;
  lzma_filter store[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream encoder = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&encoder, store) != LZMA_OK) throw std::runtime_error("encoder");
  std::vector<uint8_t> packed = RunCoder(encoder, data.data(), data.size(), data.size() + data.size() / 8 + 4096);
  lzma_set_ext_size(options, data.size());
  lzma_filter filters[3] = {{LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream decoder = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&decoder, filters) != LZMA_OK) throw std::runtime_error("decoder");
  return RunCoder(decoder, packed.data(), packed.size(), data.size() + 1);
}
