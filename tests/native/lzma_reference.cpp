/*
 * Packs and unpacks LZMA data with liblzma, as a reference to compare another decoder against. A
 * packed stream is one property byte, four bytes of dictionary size and then raw LZMA, with
 * neither the unpacked size nor the x86 filter recorded, so the caller must know both. Encoding
 * and the x86 decoding share one helper that runs a prepared coder to its end. A coder that cannot
 * be set up throws, while a stream that does not decode to the expected size gives false.
 */
#include "tests/native/lzma_reference.h"

#include <lzma.h>

#include <cstdlib>
#include <stdexcept>

namespace {

lzma_options_lzma Options(const LzmaSettings& settings) {
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, static_cast<uint32_t>(settings.preset))) throw std::runtime_error("preset");
  options.lc = static_cast<uint32_t>(settings.lc);
  options.lp = static_cast<uint32_t>(settings.lp);
  options.pb = static_cast<uint32_t>(settings.pb);
  // liblzma refuses smaller dictionaries, so the size is raised for the coder only; the stream
  // header keeps the size that was asked for.
  options.dict_size = settings.dictionarySize < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : settings.dictionarySize;
  return options;
}

// Runs a raw coder over input to the end.
std::vector<uint8_t> RunCoder(lzma_stream& stream, const uint8_t* input, size_t length, size_t reserve) {
  // The coder is called just once, so reserve must hold the whole output; if room runs out, the
  // status is not LZMA_STREAM_END and this throws.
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
  // Starting at filters + 1 skips the x86 entry and leaves plain LZMA.
  lzma_filter filters[3] = {{LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&stream, settings.x86 ? filters : filters + 1) != LZMA_OK) throw std::runtime_error("encoder");
  std::vector<uint8_t> packed = RunCoder(stream, data.data(), data.size(), data.size() + data.size() / 8 + 4096);
  // With lc 3, lp 0 and pb 2 this gives (2 * 5 + 0) * 9 + 3 = 93; LiblzmaDecodes takes it apart
  // again as 93 % 9 = 3, 93 / 9 % 5 = 0 and 93 / 45 = 2.
  std::vector<uint8_t> stream5 = {static_cast<uint8_t>((settings.pb * 5 + settings.lp) * 9 + settings.lc)};
  for (int i = 0; i < 4; ++i) stream5.push_back(static_cast<uint8_t>(settings.dictionarySize >> (8 * i)));
  stream5.insert(stream5.end(), packed.begin(), packed.end());
  return stream5;
}

bool LiblzmaDecodes(const uint8_t* stream, size_t length, size_t size, std::vector<uint8_t>& output) {
  output.clear();
  // The largest property byte is (4 * 5 + 4) * 9 + 8 = 224.
  if (length < 5 || stream[0] >= 225) return false;
  lzma_options_lzma options = {};
  options.lc = stream[0] % 9;
  options.lp = stream[0] / 9 % 5;
  options.pb = stream[0] / 45;
  if (options.lc + options.lp > 4) return false;
  // The largest dictionary the output can use: distances are limited by the bytes decoded only.
  options.dict_size = size < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : static_cast<uint32_t>(size);
  options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  // Raw LZMA does not carry its unpacked size, so the decoder is told it here; an end marker is
  // allowed but not required.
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

std::vector<uint8_t> LiblzmaX86Decode(const std::vector<uint8_t>& data) {
  // The data stored as LZMA without the filter, then decoded through it.
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 0);
  // No end marker is written, so the decoder below depends on the size set in these same options.
  options.ext_flags = 0;
  lzma_filter store[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream encoder = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&encoder, store) != LZMA_OK) throw std::runtime_error("encoder");
  std::vector<uint8_t> packed = RunCoder(encoder, data.data(), data.size(), data.size() + data.size() / 8 + 4096);
  lzma_set_ext_size(options, data.size());
  // liblzma does not accept the x86 filter as the last in a chain, hence the LZMA step behind it.
  lzma_filter filters[3] = {{LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream decoder = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&decoder, filters) != LZMA_OK) throw std::runtime_error("decoder");
  return RunCoder(decoder, packed.data(), packed.size(), data.size() + 1);
}
