// The packaging tool, run as a user runs it: packs files into a small stub of our own making,
// lists the result, and re-reads the setup's sections, export and entries independently.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "payload/inflate.h"
#include "payload/payload_layout.h"
#include "tools/deflate_pieces.h"
#include "payload/lzma.h"
#include "tools/lzma_candidates.h"
#include "tools/lzma_encoder.h"
#include "tools/pack_error.h"
#include "tools/payload_writer.h"
#include "tools/setup_packer.h"
#include "tools/x86_filter.h"

#include <libdeflate.h>
#include <lzma.h>

namespace fs = std::filesystem;

namespace {
using Bytes = std::vector<uint8_t>;

uint32_t U32(const Bytes& b, size_t at) {
  return uint32_t(b.at(at)) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | uint32_t(b.at(at + 3)) << 24;
}
uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8); }
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

struct StubShape {
  uint16_t machine = 0x014C;
  uint16_t magic = 0x010B;
  int sections = 1;         // each 0x200 bytes of raw data; 4 leave room for one more header only
  bool hasExports = false;  // the export directory entry is set
  uint32_t certificateAt = 0;  // the certificate directory entry: a file offset and a size
  uint32_t certificateSize = 0;
};

// A minimal PE32 executable: headers in 0x200 bytes, then its sections' raw data; the
// first section holds one ret instruction at the entry point.
Bytes MakeStub(const StubShape& shape = {}) {
  const size_t peAt = 0x40, optionalAt = peAt + 24, tableAt = optionalAt + 224;
  Bytes b(0x200 + 0x200 * shape.sections, 0);
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 0x3C, peAt);
  std::memcpy(&b[peAt], "PE\0\0", 4);
  Put16(b, peAt + 4, shape.machine);
  Put16(b, peAt + 6, static_cast<uint16_t>(shape.sections));
  Put16(b, peAt + 20, 224);
  Put16(b, peAt + 22, 0x0102);  // executable, 32-bit
  Put16(b, optionalAt, shape.magic);
  Put32(b, optionalAt + 4, 0x200);      // SizeOfCode
  Put32(b, optionalAt + 16, 0x1000);    // AddressOfEntryPoint
  Put32(b, optionalAt + 20, 0x1000);    // BaseOfCode
  Put32(b, optionalAt + 28, 0x400000);  // ImageBase
  Put32(b, optionalAt + 32, 0x1000);    // SectionAlignment
  Put32(b, optionalAt + 36, 0x200);     // FileAlignment
  Put16(b, optionalAt + 40, 4);         // MajorOperatingSystemVersion
  Put16(b, optionalAt + 48, 4);         // MajorSubsystemVersion
  Put32(b, optionalAt + 56, 0x1000 * (1 + shape.sections));  // SizeOfImage
  Put32(b, optionalAt + 60, 0x200);                          // SizeOfHeaders
  Put16(b, optionalAt + 68, 2);                              // Windows GUI
  Put32(b, optionalAt + 72, 0x100000);
  Put32(b, optionalAt + 76, 0x1000);
  Put32(b, optionalAt + 80, 0x100000);
  Put32(b, optionalAt + 84, 0x1000);
  Put32(b, optionalAt + 92, 16);
  if (shape.hasExports) {
    Put32(b, optionalAt + 96, 0x1100);
    Put32(b, optionalAt + 100, 40);
  }
  Put32(b, optionalAt + 96 + 8 * 4, shape.certificateAt);
  Put32(b, optionalAt + 96 + 8 * 4 + 4, shape.certificateSize);
  for (int i = 0; i < shape.sections; ++i) {
    size_t at = tableAt + 40 * i;
    std::string name = i == 0 ? ".text" : ".s" + std::to_string(i);
    std::memcpy(&b[at], name.data(), name.size());
    Put32(b, at + 8, 0x10);
    Put32(b, at + 12, 0x1000 * (1 + i));
    Put32(b, at + 16, 0x200);
    Put32(b, at + 20, 0x200 * (1 + i));
    Put32(b, at + 36, i == 0 ? 0x60000020 : 0x40000040);
  }
  b[0x200] = 0xC3;
  return b;
}

Bytes Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Write(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

Bytes RandomBytes(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

Bytes Text(size_t n) {
  Bytes bytes;
  for (int line = 0; bytes.size() < n; ++line) {
    std::string text = "line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog\r\n";
    bytes.insert(bytes.end(), text.begin(), text.end());
  }
  bytes.resize(n);
  return bytes;
}

struct Result {
  int status;
  std::string out;
  std::string err;
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class Qxpack : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qxpack_test.XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path File(const std::string& name, const Bytes& bytes) {
    fs::path path = dir_ / name;
    Write(path, bytes);
    return path;
  }

  Result Qx(const std::vector<std::string>& args) {
    std::string command = Quote(QXPACK_PATH);
    for (const std::string& arg : args) command += " " + Quote(arg);
    command += " >" + Quote((dir_ / "stdout.txt").string()) + " 2>" + Quote((dir_ / "stderr.txt").string());
    int status = std::system(command.c_str());
    Bytes out = Read(dir_ / "stdout.txt"), err = Read(dir_ / "stderr.txt");
    fs::remove(dir_ / "stdout.txt");
    fs::remove(dir_ / "stderr.txt");
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(out.begin(), out.end()),
            std::string(err.begin(), err.end())};
  }

  // The files in the directory, to see that a failed run leaves nothing behind.
  std::vector<std::string> Listing() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

struct Section {
  std::string name;
  uint32_t virtualSize, virtualAddress, rawSize, rawOffset, characteristics;
};

std::vector<Section> Sections(const Bytes& pe) {
  size_t fileHeader = U32(pe, 0x3C) + 4;
  size_t table = fileHeader + 20 + U16(pe, fileHeader + 16);
  std::vector<Section> sections;
  for (int i = 0; i < U16(pe, fileHeader + 2); ++i) {
    size_t at = table + 40 * i;
    sections.push_back({std::string(reinterpret_cast<const char*>(&pe[at]), strnlen(reinterpret_cast<const char*>(&pe[at]), 8)),
                        U32(pe, at + 8), U32(pe, at + 12), U32(pe, at + 16), U32(pe, at + 20), U32(pe, at + 36)});
  }
  return sections;
}

size_t FileOffset(const Bytes& pe, uint32_t rva) {
  for (const Section& s : Sections(pe))
    if (rva >= s.virtualAddress && rva < s.virtualAddress + s.rawSize) return s.rawOffset + (rva - s.virtualAddress);
  ADD_FAILURE() << "address " << rva << " is in no section";
  return 0;
}

Bytes RawInflate(const uint8_t* data, size_t packedSize, size_t size) {
  Bytes out(size + 1);
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
  stream.next_in = const_cast<uint8_t*>(data);
  stream.avail_in = static_cast<uInt>(packedSize);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(stream.avail_in, 0u) << "the stream ends before its packed size";
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return out;
}

std::string Md5sumOf(const fs::path& path) {
  FILE* p = popen(("md5sum " + Quote(path.string())).c_str(), "r");
  char line[128] = {};
  if (!p || !fgets(line, sizeof line, p)) return "";
  pclose(p);
  return std::string(line, 32);
}

std::string Hex(const uint8_t* bytes, size_t n) {
  std::string text;
  char two[3];
  for (size_t i = 0; i < n; ++i) text += (std::snprintf(two, sizeof two, "%02x", bytes[i]), two);
  return text;
}

TEST_F(Qxpack, RoundTrip) {
  const Bytes stub = MakeStub();
  struct Input {
    std::string argument;
    std::string name;  // as stored
    Bytes bytes;
    bool stored;
  };
  std::vector<Input> inputs = {
      {File("Program.EXE", Text(200000)).string(), "program.exe", Text(200000), false},
      {File("noise.bin", RandomBytes(50000, 7)).string(), "noise.bin", RandomBytes(50000, 7), true},
      {File("one", {'x'}).string() + "=One.Byte", "one.byte", {'x'}, true},
      {File("two", {'a', 'a'}).string() + "=thirteen.char", "thirteen.char", {'a', 'a'}, true},
      {File("last.exe", Text(3000)).string() + "=TwelveChar.x", "twelvechar.x", Text(3000), false},
  };
  fs::path stubPath = File("stub.exe", stub), setupPath = dir_ / "setup.exe";
  // Deflate alone: the layout every setup had before there was another method.
  std::vector<std::string> args = {"--stub", stubPath.string(), "--out", setupPath.string(), "--method", "deflate"};
  for (const Input& input : inputs) args.push_back(input.argument);
  Result pack = Qx(args);
  ASSERT_EQ(pack.status, 0) << pack.err;
  EXPECT_NE(pack.out.find("stub 1024 bytes"), std::string::npos) << pack.out;
  EXPECT_EQ(pack.err, "") << "no progress display when stderr is not a terminal";
  EXPECT_EQ(Read(stubPath), stub) << "the stub itself is not changed";

  Result list = Qx({"--list", setupPath.string()});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("digest ok, checksum ok"), std::string::npos) << list.out;
  for (const Input& input : inputs) {
    std::string method = input.stored ? "stored" : "deflate";
    size_t at = list.out.find("\n" + input.name + " ");
    ASSERT_NE(at, std::string::npos) << input.name << " in\n" << list.out;
    std::string line = list.out.substr(at + 1, list.out.find('\n', at + 1) - at - 1);
    EXPECT_NE(line.find(" " + std::to_string(input.bytes.size()) + " "), std::string::npos) << line;
    EXPECT_NE(line.find(method), std::string::npos) << line;
  }

  // The headers, read again without the tool's own code.
  const Bytes setup = Read(setupPath);
  const size_t optional = U32(setup, 0x3C) + 24;
  std::vector<Section> sections = Sections(setup);
  ASSERT_EQ(sections.size(), 3u);
  const Section& data1 = sections[1];
  const Section& edata = sections[2];
  EXPECT_EQ(data1.name, ".data1");
  EXPECT_EQ(data1.characteristics, 0xC0000040u);  // initialised data, read and write
  EXPECT_EQ(data1.virtualAddress % 0x1000, 0u);
  EXPECT_GE(data1.virtualAddress, 0x2000u);
  EXPECT_EQ(edata.characteristics & 0x80000000u, 0u);
  EXPECT_GE(edata.virtualAddress, data1.virtualAddress + data1.virtualSize);
  EXPECT_EQ(U32(setup, optional + 56), (edata.virtualAddress + edata.virtualSize + 0xFFF) / 0x1000 * 0x1000);
  EXPECT_EQ(data1.rawSize, (data1.virtualSize + 0x1FF) / 0x200 * 0x200);
  EXPECT_EQ(data1.rawOffset % 0x200, 0u);
  EXPECT_EQ(setup.size(), size_t{edata.rawOffset} + edata.rawSize);
  EXPECT_TRUE(std::equal(stub.begin() + 0x200, stub.end(), setup.begin() + 0x200)) << "the stub's sections moved";

  // The export names the payload's first byte.
  uint32_t exportRva = U32(setup, optional + 96);
  ASSERT_EQ(exportRva, edata.virtualAddress);
  size_t exports = FileOffset(setup, exportRva);
  ASSERT_EQ(U32(setup, exports + 24), 1u);  // one name
  size_t name = FileOffset(setup, U32(setup, FileOffset(setup, U32(setup, exports + 32))));
  EXPECT_STREQ(reinterpret_cast<const char*>(&setup[name]), "_qxsoft_data_section");
  uint32_t ordinal = U16(setup, FileOffset(setup, U32(setup, exports + 36)));
  EXPECT_EQ(U32(setup, FileOffset(setup, U32(setup, exports + 28)) + 4 * ordinal), data1.virtualAddress);

  // The payload: exactly the section's virtual size, zeros after it, digest by md5sum.
  const size_t payload = data1.rawOffset;
  const uint32_t totalSize = U32(setup, payload);
  EXPECT_EQ(data1.virtualSize, 20 + totalSize);
  for (size_t i = payload + data1.virtualSize; i < payload + data1.rawSize; ++i) ASSERT_EQ(setup[i], 0) << i;
  Bytes hashed(setup.begin() + payload + 20, setup.begin() + payload + 20 + totalSize);
  EXPECT_EQ(Hex(&setup[payload + 4], 16), Md5sumOf(File("hashed", hashed)));

  const size_t directory = payload + 20, data = directory + 26 * inputs.size();
  uint32_t offset = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const size_t entry = directory + 26 * i;
    std::string stored(reinterpret_cast<const char*>(&setup[entry]), strnlen(reinterpret_cast<const char*>(&setup[entry]), 13));
    EXPECT_EQ(stored, inputs[i].name);
    EXPECT_EQ(setup[entry + 13], i + 1 == inputs.size() ? 1 : 0) << stored;
    uint32_t packedSize = U32(setup, entry + 14), size = U32(setup, entry + 18);
    EXPECT_EQ(size, inputs[i].bytes.size());
    EXPECT_EQ(U32(setup, entry + 22), offset) << "entries follow each other without gaps";
    const uint8_t* bytes = &setup[data + offset];
    if (inputs[i].stored) {
      EXPECT_EQ(packedSize, size) << stored;
      EXPECT_EQ(Bytes(bytes, bytes + size), inputs[i].bytes) << stored;
    } else {
      EXPECT_LT(packedSize, size) << stored;
      EXPECT_EQ(RawInflate(bytes, packedSize, size), inputs[i].bytes) << stored;
    }
    offset += packedSize;
  }
  EXPECT_EQ(totalSize, 26 * inputs.size() + offset) << "the data area ends with the last entry";

  // binutils reads the result as a PE image with the one export.
  FILE* objdump = popen(("i686-w64-mingw32-objdump -p " + Quote(setupPath.string()) + " 2>&1").c_str(), "r");
  ASSERT_TRUE(objdump);
  std::string report;
  char line[512];
  while (fgets(line, sizeof line, objdump)) report += line;
  EXPECT_EQ(pclose(objdump), 0) << report;
  EXPECT_NE(report.find("_qxsoft_data_section"), std::string::npos) << report;
  EXPECT_NE(report.find("file format pei-i386"), std::string::npos) << report;
}

TEST_F(Qxpack, ListRefusesADamagedOrBareSetup) {
  fs::path stub = File("stub.exe", MakeStub()), setup = dir_ / "setup.exe";
  ASSERT_EQ(Qx({"--stub", stub.string(), "--out", setup.string(), File("a.txt", Text(5000)).string()}).status, 0);
  Bytes bytes = Read(setup);
  const Section data1 = Sections(bytes)[1];
  bytes[data1.rawOffset + data1.virtualSize - 1] ^= 0x20;  // the last byte of the data area
  Write(dir_ / "damaged.exe", bytes);
  Result damaged = Qx({"--list", (dir_ / "damaged.exe").string()});
  EXPECT_NE(damaged.status, 0);
  EXPECT_NE(damaged.err.find("digest does not match"), std::string::npos) << damaged.err;

  Result bare = Qx({"--list", stub.string()});
  EXPECT_NE(bare.status, 0);
  EXPECT_NE(bare.err.find("no payload"), std::string::npos) << bare.err;
}

TEST_F(Qxpack, BadInputGetsOneLineErrorAndNoFile) {
  StubShape x64;
  x64.machine = 0x8664;
  x64.magic = 0x020B;
  StubShape full;
  full.sections = 4;
  StubShape exporting;
  exporting.hasExports = true;
  StubShape certificateInside;  // a certificate table over the first section's bytes
  certificateInside.certificateAt = 0x200;
  certificateInside.certificateSize = 0x10;
  StubShape certificateBeyond;
  certificateBeyond.certificateAt = 0x400;
  certificateBeyond.certificateSize = 0x10;
  const std::string good = File("good.exe", MakeStub()).string();
  fs::path packed = dir_ / "packed.exe";
  ASSERT_EQ(Qx({"--stub", good, "--out", packed.string(), File("p.txt", Text(100)).string()}).status, 0);
  const std::string text = File("t.txt", Text(100)).string();
  const std::string empty = File("empty.txt", {}).string();
  fs::path sparse = dir_ / "huge.bin";
  std::ofstream(sparse).close();
  fs::resize_file(sparse, 0x80000000ull);  // one byte more than a payload may hold; no disk used

  const struct {
    const char* what;
    std::string stub;
    std::vector<std::string> files;
    const char* error;
  } cases[] = {
      {"a 14-character name", good, {text + "=fourteen.chars", text + "=b"}, "is 14 bytes in UTF-8, longer than 13 bytes"},
      {"a 13-character last name", good, {text + "=a", text + "=thirteen.char"},
       "is 13 bytes in UTF-8, longer than 12 bytes (the last entry's limit)"},
      {"a duplicate name", good, {text + "=Same.exe", text + "=sAME.EXE"}, "duplicate name 'same.exe'"},
      {"an empty file", good, {text, empty}, "is empty"},
      {"a 64-bit stub", File("x64.exe", MakeStub(x64)).string(), {text}, "not a 32-bit x86 PE"},
      {"a text stub", text, {text + "=x"}, "not a 32-bit x86 PE"},
      {"a stub that has a payload", packed.string(), {text}, "already has a payload"},
      {"a stub with exports", File("exporting.exe", MakeStub(exporting)).string(), {text}, "already has exports"},
      {"a stub without room", File("full.exe", MakeStub(full)).string(), {text}, "no room for another section header"},
      {"a certificate table inside a section", File("cert1.exe", MakeStub(certificateInside)).string(), {text},
       "certificate table is not at the end"},
      {"a certificate table beyond the file", File("cert2.exe", MakeStub(certificateBeyond)).string(), {text},
       "certificate table is not at the end"},
      {"a bad --jobs", good, {"--jobs", "0", text}, "--jobs takes a number"},
      {"a missing file", good, {(dir_ / "missing").string()}, "cannot read"},
      {"a file beyond the payload's limit", good, {sparse.string()}, "too large"},
  };
  const std::vector<std::string> before = Listing();
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--stub", c.stub, "--out", (dir_ / "out.exe").string()};
    args.insert(args.end(), c.files.begin(), c.files.end());
    Result run = Qx(args);
    EXPECT_NE(run.status, 0) << c.what;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": " << run.err;
    EXPECT_EQ(run.err.rfind("qxpack: ", 0), 0u) << run.err;
    EXPECT_EQ(Listing(), before) << c.what << " left a file behind";
  }

  // A failed pack leaves an earlier output untouched.
  File("out.exe", {'o', 'l', 'd'});
  EXPECT_NE(Qx({"--stub", good, "--out", (dir_ / "out.exe").string(), empty}).status, 0);
  EXPECT_EQ(Read(dir_ / "out.exe"), Bytes({'o', 'l', 'd'}));
  EXPECT_NE(Qx({"--stub", good}).status, 0);
}

TEST_F(Qxpack, TheLimitsOfTheNameField) {
  // Thirteen characters fit any entry but the last, twelve fit the last one.
  const std::string text = File("t.txt", Text(100)).string();
  const std::string stub = File("stub.exe", MakeStub()).string();
  Result run = Qx({"--stub", stub, "--out", (dir_ / "s.exe").string(), text + "=abcdefghij.ex", text + "=abcdefgh.exe"});
  EXPECT_EQ(run.status, 0) << run.err;
}

// Names are UTF-8 and their limit counts bytes; only ASCII letters are lower-cased, as the
// setup compares names ignoring the case of ASCII letters only.
TEST_F(Qxpack, NamesAreUtf8WithTheirLimitInBytes) {
  const std::string stub = File("stub.exe", MakeStub()).string();
  const std::string text = File("t.txt", Text(100)).string();
  struct Name {
    std::string given, stored;
  } names[] = {
      {File("дан.txt", Text(300)).string(), "дан.txt"},  // 10 bytes, the file's own name
      {text + "=ÉTÉ.TXT", "ÉtÉ.txt"},  // É is no ASCII letter and keeps its case
      {text + "=данны.ex", "данны.ex"},  // 8 characters, 13 bytes: a full field
      // The edges of what UTF-8 allows: U+0080, U+D7FF (below the surrogates), U+FFFF, U+10FFFF.
      {text + "=\xC2\x80\xED\x9F\xBF\xEF\xBF\xBF", "\xC2\x80\xED\x9F\xBF\xEF\xBF\xBF"},
      {text + "=\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {File("café.txt", Text(200)).string(), "café.txt"},  // 9 bytes
  };
  fs::path setupPath = dir_ / "setup.exe";
  std::vector<std::string> args = {"--stub", stub, "--out", setupPath.string()};
  for (const Name& name : names) args.push_back(name.given);
  Result pack = Qx(args);
  ASSERT_EQ(pack.status, 0) << pack.err;

  Result list = Qx({"--list", setupPath.string()});
  ASSERT_EQ(list.status, 0) << list.err;
  const Bytes setup = Read(setupPath);
  const size_t directory = Sections(setup)[1].rawOffset + 20;
  for (size_t i = 0; i < std::size(names); ++i) {
    const char* field = reinterpret_cast<const char*>(&setup[directory + 26 * i]);
    EXPECT_EQ(std::string(field, strnlen(field, 13)), names[i].stored) << "entry " << i;
    EXPECT_NE(list.out.find("\n" + names[i].stored + " "), std::string::npos) << names[i].stored << " in\n" << list.out;
  }
  // The list's columns stay in line: a name is padded to 13 characters, not 13 bytes.
  auto characters = [](const std::string& line) {
    return std::count_if(line.begin(), line.end(), [](char c) { return (static_cast<uint8_t>(c) & 0xC0) != 0x80; });
  };
  std::vector<std::string> lines;
  for (size_t from = 0, to; (to = list.out.find('\n', from)) != std::string::npos; from = to + 1)
    lines.push_back(list.out.substr(from, to - from));
  ASSERT_GE(lines.size(), 2 + std::size(names));
  for (size_t i = 2; i < 2 + std::size(names); ++i) EXPECT_EQ(characters(lines[i]), characters(lines[1])) << lines[i];

  // Too long in bytes, though not in characters: the message counts bytes.
  const std::string ten = text + "=данные.txt";  // 10 characters
  Result entry = Qx({"--stub", stub, "--out", setupPath.string(), ten, text + "=b"});
  EXPECT_NE(entry.status, 0);
  EXPECT_NE(entry.err.find("is 16 bytes in UTF-8, longer than 13 bytes"), std::string::npos) << entry.err;
  Result last = Qx({"--stub", stub, "--out", setupPath.string(), text + "=a", ten});
  EXPECT_NE(last.err.find("is 16 bytes in UTF-8, longer than 12 bytes (the last entry's limit)"), std::string::npos)
      << last.err;
}

TEST_F(Qxpack, NamesThatAreNotUtf8AreRefused) {
  const std::string stub = File("stub.exe", MakeStub()).string();
  const std::string text = File("t.txt", Text(100)).string();
  const struct {
    const char* what;
    std::string name, shown;
  } cases[] = {
      {"a Latin-1 letter", "caf\xE9.txt", "caf\\xE9.txt"},
      {"a stray continuation byte", "a\x80.txt", "a\\x80.txt"},
      {"a two-byte overlong form", "\xC0\xAF.txt", "\\xC0\\xAF.txt"},
      {"C1 leads only overlong forms", "\xC1\xBF.txt", "\\xC1\\xBF.txt"},
      {"a three-byte overlong form", "\xE0\x80\xAF.txt", "\\xE0\\x80\\xAF.txt"},
      {"a four-byte overlong form", "\xF0\x8F\xBF\xBF", "\\xF0\\x8F\\xBF\\xBF"},
      {"a high surrogate", "\xED\xA0\x80.txt", "\\xED\\xA0\\x80.txt"},
      {"a low surrogate", "\xED\xBF\xBF.txt", "\\xED\\xBF\\xBF.txt"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"a byte above F4", "\xF5\x80\x80\x80", "\\xF5\\x80\\x80\\x80"},
      {"the byte FF", "\xFF.txt", "\\xFF.txt"},
      {"a sequence cut short inside", "\xE2\x82.txt", "\\xE2\\x82.txt"},
      {"a sequence cut short at the end", "ab\xD0", "ab\\xD0"},
  };
  const size_t files = Listing().size();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Result run = Qx({"--stub", stub, "--out", (dir_ / "out.exe").string(), text + "=" + c.name});
    EXPECT_NE(run.status, 0);
    const std::string message = ": name '" + c.shown + "' is not valid UTF-8\n";  // the bytes shown as \xNN
    EXPECT_EQ(run.err.rfind("qxpack: ", 0), 0u) << run.err;
    ASSERT_GE(run.err.size(), message.size());
    EXPECT_EQ(run.err.substr(run.err.size() - message.size()), message);
    EXPECT_EQ(Listing().size(), files) << "nothing written";
  }
}

TEST_F(Qxpack, HelpAndVersionAnswerOnStdout) {
  Result help = Qx({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* part : {"usage: qxpack", "--stub", "--out", "--jobs", "--list", "--help", "--version", "Example:",
                           "FILE[=NAME]", "sign the setup after\npacking", "UTF-8, at\nmost 13 bytes (12 for the last file)",
                           "ASCII letters stored in lower case and every\nother byte as given"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part << " in\n" << help.out;

  Result version = Qx({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.out.rfind("qxpack ", 0), 0u) << version.out;
  EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1) << version.out;

  Result unknown = Qx({"--helpme"});
  EXPECT_NE(unknown.status, 0);
  EXPECT_NE(unknown.err.find("unknown option '--helpme'"), std::string::npos) << unknown.err;
}

// A terminal gets one line rewritten in place while a pack that lasts more than a second runs;
// anything else gets nothing (RoundTrip packs with stderr in a file).
TEST_F(Qxpack, ProgressIsShownOnATerminal) {
  // Enough words of a small vocabulary for a few seconds of the strongest compression on one thread.
  std::mt19937 random(5);
  Bytes words;
  while (words.size() < (32u << 20)) {
    for (int i = 2 + random() % 8; i > 0; --i) words.push_back(static_cast<uint8_t>('a' + random() % 6));
    words.push_back(random() % 12 ? ' ' : '\n');
  }
  fs::path input = File("words.txt", words), stub = File("stub.exe", MakeStub());
  std::string pack = Quote(QXPACK_PATH) + " --jobs 1 --method deflate --stub " + Quote(stub.string()) + " --out " +
                     Quote((dir_ / "setup.exe").string()) + " " + Quote(input.string()) + " >" +
                     Quote((dir_ / "stdout.txt").string());
  // script gives the command a terminal and copies what it writes there to its own output.
  std::string command = "script -qefc " + Quote(pack) + " /dev/null >" + Quote((dir_ / "terminal.txt").string()) +
                        " </dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  Bytes shown = Read(dir_ / "terminal.txt");
  std::string terminal(shown.begin(), shown.end());
  EXPECT_NE(terminal.find("\rqxpack: words.txt"), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("% "), std::string::npos) << terminal;
  EXPECT_NE(terminal.find(" MB/s"), std::string::npos) << terminal;
  EXPECT_EQ(terminal.find('\n'), std::string::npos) << "the line is cleared, not left behind: " << terminal;
  EXPECT_EQ(Qx({"--list", (dir_ / "setup.exe").string()}).status, 0);
}

// A stub signed as a build signs every program: its signature cannot hold once the payload is
// added, so it is left out, and the setup is signed afterwards.
TEST_F(Qxpack, ASignedStubLosesItsSignatureAndTheSetupIsSignedAfterPacking) {
  auto run = [&](const std::string& command) {
    std::string full = command + " >" + Quote((dir_ / "tool.txt").string()) + " 2>&1";
    int status = std::system(full.c_str());
    Bytes out = Read(dir_ / "tool.txt");
    return std::make_pair(status, std::string(out.begin(), out.end()));
  };
  const std::string key = (dir_ / "key.pem").string(), cert = (dir_ / "cert.pem").string();
  ASSERT_EQ(run("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=qxpack-test -keyout " + Quote(key) +
                " -out " + Quote(cert)).first, 0);
  auto sign = [&](const fs::path& in, const fs::path& out) {
    return run("osslsigncode sign -certs " + Quote(cert) + " -key " + Quote(key) + " -in " + Quote(in.string()) +
               " -out " + Quote(out.string()));
  };
  auto verify = [&](const fs::path& file) { return run("osslsigncode verify -CAfile " + Quote(cert) + " " + Quote(file.string())); };

  fs::path stub = File("stub.exe", MakeStub()), signedStub = dir_ / "signed_stub.exe";
  auto signing = sign(stub, signedStub);
  ASSERT_EQ(signing.first, 0) << signing.second;
  ASSERT_EQ(verify(signedStub).first, 0) << verify(signedStub).second;

  fs::create_directory(dir_ / "plain");
  fs::path setup = dir_ / "setup.exe", plain = dir_ / "plain" / "setup.exe";  // one name: the exports record it
  const std::string text = File("a.txt", Text(20000)).string();
  Result pack = Qx({"--stub", signedStub.string(), "--out", setup.string(), text});
  ASSERT_EQ(pack.status, 0) << pack.err;
  EXPECT_EQ(std::count(pack.err.begin(), pack.err.end(), '\n'), 1) << pack.err;
  EXPECT_NE(pack.err.find("was signed; the signature was left out"), std::string::npos) << pack.err;
  ASSERT_EQ(Qx({"--stub", stub.string(), "--out", plain.string(), text}).status, 0);

  // Without the certificate table the setup is the one the unsigned stub makes, byte for byte
  // but for the checksum; its certificate directory entry is clear.
  Bytes withSigned = Read(setup), withPlain = Read(plain);
  const size_t optional = U32(withSigned, 0x3C) + 24, checksum = optional + 64;
  EXPECT_EQ(U32(withSigned, optional + 96 + 32), 0u);
  EXPECT_EQ(U32(withSigned, optional + 96 + 36), 0u);
  ASSERT_EQ(withSigned.size(), withPlain.size());
  for (size_t i = 0; i < 4; ++i) withSigned[checksum + i] = withPlain[checksum + i];
  EXPECT_TRUE(withSigned == withPlain) << "the setups differ beyond the checksum";
  Result list = Qx({"--list", setup.string()});
  EXPECT_NE(list.out.find("digest ok, checksum ok"), std::string::npos) << list.out << list.err;
  EXPECT_NE(verify(setup).first, 0) << "an unsigned setup does not verify";

  // Signed after packing, the setup verifies, and its payload is found and verified as before.
  fs::path signedSetup = dir_ / "signed_setup.exe";
  signing = sign(setup, signedSetup);
  ASSERT_EQ(signing.first, 0) << signing.second;
  auto verified = verify(signedSetup);
  EXPECT_EQ(verified.first, 0) << verified.second;
  EXPECT_NE(verified.second.find("Signature verification: ok"), std::string::npos) << verified.second;
  list = Qx({"--list", signedSetup.string()});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("digest ok, checksum ok"), std::string::npos) << list.out;

  // Packing the signed setup again is refused as before: it has a payload.
  EXPECT_NE(Qx({"--stub", signedSetup.string(), "--out", (dir_ / "again.exe").string(), text}).err.find(
                "already has a payload"),
            std::string::npos);
}

// The tool's own reading of images, under the sanitizers: a cut or damaged stub or setup is
// refused with a message, never read beyond its bytes.
TEST(QxpackModules, DamagedImagesAreRefusedWithoutOverrun) {
  const Bytes stub = MakeStub();
  const Bytes setup = PackSetup(stub, {{"a.txt", Text(3000)}, {"b", {1, 2, 3}}}, "setup.exe");
  ASSERT_EQ(ListSetup(setup).entries.size(), 2u);
  int refused = 0;
  auto attempt = [&](const Bytes& bytes) {
    try {
      ListSetup(bytes);
      PackSetup(bytes, {{"c", {4}}}, "again.exe");
    } catch (const PackError&) {
      ++refused;
    }
  };
  for (size_t n = 0; n < setup.size(); n += n < 0x600 ? 1 : 97) attempt(Bytes(setup.begin(), setup.begin() + n));
  const size_t exports = Sections(setup)[2].rawOffset;
  std::vector<size_t> offsets;
  for (size_t i = 0; i < 0x200; ++i) offsets.push_back(i);                // the headers
  for (size_t i = 0; i < 0x60; ++i) offsets.push_back(exports + i);       // the export directory
  for (size_t i = 0; i < 20 + 2 * 26; ++i) offsets.push_back(0x400 + i);  // the payload's head
  for (size_t at : offsets)
    for (uint8_t value : {0x00, 0x7F, 0x80, 0xFF}) {
      Bytes damaged = setup;
      damaged[at] = value;
      attempt(damaged);
    }
  EXPECT_GT(refused, 0);
}
Bytes SetupInflate(const Bytes& stream, size_t size) {
  InflateMemory memory{[](int32_t n) { return std::calloc(1, n); }, std::free};
  Bytes out(size);
  InflateResult result = Inflate(out.data(), stream.data(), stream.data() + stream.size(), static_cast<int32_t>(size), memory);
  EXPECT_EQ(result.status, InflateStatus::Complete);
  EXPECT_EQ(result.written, static_cast<int32_t>(size));
  EXPECT_FALSE(result.dropped);
  return out;
}

// Data whose pieces end in every kind of block: text (dynamic Huffman blocks), noise (stored
// blocks), one repeated byte, and runs that reach back across a piece's start.
Bytes Mixed(size_t n) {
  Bytes bytes = Text(n / 3);
  Bytes noise = RandomBytes(n / 3, 11);
  bytes.insert(bytes.end(), noise.begin(), noise.end());
  bytes.resize(bytes.size() + n / 6, 'z');
  Bytes again(bytes.begin(), bytes.begin() + (n - bytes.size()));
  bytes.insert(bytes.end(), again.begin(), again.end());
  return bytes;
}

TEST(DeflatePieces, JoinedPiecesAreOneStream) {
  std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
      libdeflate_alloc_compressor(12), libdeflate_free_compressor);
  const struct {
    const char* what;
    Bytes bytes;
    std::vector<size_t> pieces;  // lengths; the last one takes the rest
  } cases[] = {
      {"text in equal pieces", Text(300000), {100000, 100000}},
      {"noise", RandomBytes(200000, 3), {70000, 70000}},
      {"mixed, uneven pieces", Mixed(400000), {1, 65535, 65536, 131073}},
      {"one byte last", Text(70000), {69999}},
      {"many tiny pieces", Text(5000), {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987}},
      {"one byte repeated", Bytes(1 << 20, 'a'), {1 << 18, 1 << 18, 1 << 18}},
  };
  for (const auto& c : cases) {
    Bytes joined;
    size_t offset = 0;
    for (size_t i = 0; i <= c.pieces.size(); ++i) {
      bool last = i == c.pieces.size();
      size_t length = last ? c.bytes.size() - offset : c.pieces[i];
      Bytes piece = DeflatePiece(compressor.get(), c.bytes.data() + offset, length, last);
      joined.insert(joined.end(), piece.begin(), piece.end());
      offset += length;
    }
    EXPECT_EQ(RawInflate(joined.data(), joined.size(), c.bytes.size()), c.bytes) << c.what;
    EXPECT_EQ(SetupInflate(joined, c.bytes.size()), c.bytes) << c.what << ": the setup's own decoder";
  }
}

TEST(QxpackModules, LargeFilesArePackedInPiecesTheSameOnAnyNumberOfThreads) {
  PackOptions options;
  options.pieceSize = 64 << 10;
  const std::vector<PayloadFile> files = {
      {"small.txt", Text(1000)},
      {"large.txt", Mixed(1000000)},
      {"noise.bin", RandomBytes(300000, 9)},  // in pieces, but not smaller: stored
      {"exact.txt", Text(2 * options.pieceSize)},
      {"last.txt", Text(options.pieceSize + 1)},
  };
  options.jobs = 1;
  const Bytes one = BuildPayload(files, options);
  for (unsigned jobs : {2u, 3u, 16u}) {
    options.jobs = jobs;
    EXPECT_TRUE(BuildPayload(files, options) == one) << jobs << " threads";
  }

  ASSERT_TRUE(PayloadDigestMatches(one.data(), static_cast<uint32_t>(one.size())));
  PayloadView view;
  ASSERT_TRUE(WalkPayload(one.data(), view));
  ASSERT_EQ(view.entryCount, static_cast<int32_t>(files.size()));
  EXPECT_EQ(view.end, one.data() + one.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const PayloadEntry& entry = view.directory[i];
    const uint8_t* data = EntryData(view, entry);
    ASSERT_NE(data, nullptr) << files[i].name;
    const uint32_t packedSize = entry.packedSize, size = entry.size;
    Bytes bytes(data, data + packedSize);
    if (files[i].name == "noise.bin") {
      EXPECT_EQ(packedSize, size);
      EXPECT_EQ(bytes, files[i].bytes);
    } else {
      EXPECT_LT(packedSize, size) << files[i].name;
      EXPECT_EQ(SetupInflate(bytes, size), files[i].bytes) << files[i].name;
      EXPECT_EQ(RawInflate(bytes.data(), bytes.size(), size), files[i].bytes) << files[i].name;
    }
  }
  // A file no larger than a piece is compressed as one stream, as before pieces were made;
  // pieces cost little more.
  options.pieceSize = 4 << 20;
  Bytes whole = BuildPayload(files, options);
  const uint32_t smallSize = view.directory[0].packedSize;
  EXPECT_EQ(Bytes(whole.begin() + 20 + 26 * files.size(), whole.begin() + 20 + 26 * files.size() + smallSize),
            Bytes(view.data, view.data + smallSize));
  EXPECT_LE(one.size(), whole.size() * 1.01) << "pieces of 64 KB cost more than 1 %";
}

// Machine code as a compiler lays it out: runs of other instructions between calls, each call
// relative to its own place but aimed at one of a few functions, which the x86 filter makes
// repeat. Behind a header that makes it a PE image.
Bytes CallHeavyCode(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(0x200, 0);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  bytes[0x3C] = 0x80;
  std::memcpy(&bytes[0x80], "PE\0\0", 4);
  const uint8_t filler[] = {0x55, 0x89, 0xE5, 0x8B, 0x45, 0x08, 0x50, 0x5D, 0xC3, 0x31, 0xC0};
  while (bytes.size() + 5 < n) {
    for (int i = 1 + random() % 6; i > 0; --i) bytes.push_back(filler[random() % sizeof filler]);
    uint32_t target = 0x1000 + 0x40 * (random() % 40);
    uint32_t relative = target - static_cast<uint32_t>(bytes.size() + 5);
    bytes.push_back(0xE8);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(relative >> (8 * i)));
  }
  bytes.resize(n, 0x90);
  return bytes;
}

// liblzma's reading of a chain of LZMA segments (payload/lzma.h): each segment's raw LZMA with
// the bytes decoded before it as the preset dictionary, then the x86 filter undone over the
// whole (by the setup's converter, which lzma_test holds to liblzma's).
Bytes LzmaChainReference(const uint8_t* data, size_t packedSize, size_t size, bool x86) {
  const Bytes header(data, data + std::min<size_t>(packedSize, 10));
  EXPECT_GE(packedSize, 10u);
  const uint32_t count = U32(header, 6);
  const uint8_t* coded = data + 10 + 8 * count;
  Bytes out;
  for (uint32_t k = 0; k < count; ++k) {
    const Bytes entry(data + 10 + 8 * k, data + 18 + 8 * k);
    const uint32_t segmentSize = U32(entry, 0), codedSize = U32(entry, 4);
    lzma_options_lzma options{};
    options.lc = data[1];
    options.dict_size = U32(header, 2);
    options.ext_flags = 0;
    lzma_set_ext_size(options, segmentSize);
    const Bytes before = out;
    size_t preset = std::min<size_t>(before.size(), options.dict_size);
    if (preset) {
      options.preset_dict = before.data() + before.size() - preset;
      options.preset_dict_size = static_cast<uint32_t>(preset);
    }
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_raw_decoder(&stream, filters), LZMA_OK);
    Bytes piece(segmentSize + 1);
    stream.next_in = coded;
    stream.avail_in = codedSize;
    stream.next_out = piece.data();
    stream.avail_out = piece.size();
    EXPECT_EQ(lzma_code(&stream, LZMA_FINISH), LZMA_STREAM_END) << "segment " << k;
    EXPECT_EQ(stream.avail_in, 0u) << "segment " << k << " ends before its coded size";
    EXPECT_EQ(stream.total_out, segmentSize) << "segment " << k;
    piece.resize(stream.total_out);
    lzma_end(&stream);
    out.insert(out.end(), piece.begin(), piece.end());
    coded += codedSize;
  }
  EXPECT_EQ(static_cast<size_t>(coded - data), packedSize);
  EXPECT_EQ(out.size(), size);
  if (x86) {
    X86Converter converter = {};
    X86Decode(converter, out.data(), static_cast<int32_t>(out.size()));
  }
  return out;
}

// liblzma's reading of an entry's LZMA data: the 5-byte header, then raw LZMA of size bytes.
Bytes LzmaReference(const uint8_t* data, size_t packedSize, size_t size, bool x86) {
  if (data[0] == kLzmaChainMark) return LzmaChainReference(data, packedSize, size, x86);
  lzma_options_lzma options{};
  EXPECT_GE(packedSize, 5u);
  uint8_t properties = data[0];
  options.lc = properties % 9;
  options.lp = properties / 9 % 5;
  options.pb = properties / 45;
  options.dict_size = data[1] | data[2] << 8 | data[3] << 16 | uint32_t(data[4]) << 24;
  options.ext_flags = 0;  // no end marker either
  lzma_set_ext_size(options, size);
  lzma_filter filters[3];
  int k = 0;
  if (x86) filters[k++] = {LZMA_FILTER_X86, nullptr};
  filters[k++] = {LZMA_FILTER_LZMA1EXT, &options};
  filters[k] = {LZMA_VLI_UNKNOWN, nullptr};
  lzma_stream stream = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_raw_decoder(&stream, filters), LZMA_OK);
  Bytes out(size + 1);
  stream.next_in = data + 5;
  stream.avail_in = packedSize - 5;
  stream.next_out = out.data();
  stream.avail_out = out.size();
  EXPECT_EQ(lzma_code(&stream, LZMA_FINISH), LZMA_STREAM_END);
  EXPECT_EQ(stream.avail_in, 0u) << "the stream ends before its packed size";
  out.resize(stream.total_out);
  lzma_end(&stream);
  return out;
}

struct Decoded {
  std::string method;
  Bytes bytes;
  uint32_t dictionary;  // LZMA: the header's dictionary size
  uint32_t segments = 0;  // LZMA: of a chain; 0 for one stream
};

// Every file of a walked payload, decoded by the reference decoders; the method table left out.
std::vector<Decoded> DecodeAll(const Bytes& payload) {
  std::vector<Decoded> decoded;
  PayloadView view;
  EXPECT_TRUE(PayloadDigestMatches(payload.data(), static_cast<uint32_t>(payload.size())));
  if (!WalkPayload(payload.data(), view)) return ADD_FAILURE() << "no directory", decoded;
  bool table = MethodTable(view.directory, view.entryCount, view.data, view.end) != nullptr;
  for (int32_t i = table ? 1 : 0; i < view.entryCount; ++i) {
    const PayloadEntry& entry = view.directory[i];
    const uint8_t* data = EntryData(view, entry);
    const uint32_t packedSize = entry.packedSize, size = entry.size;
    PayloadMethod method = EntryMethod(view.directory, view.data, i);
    if (packedSize == size) {
      decoded.push_back({"stored", Bytes(data, data + size), 0});
    } else if (method == kMethodDeflate) {
      decoded.push_back({"deflate", RawInflate(data, packedSize, size), 0});
    } else {
      bool x86 = method == kMethodLzmaX86;
      const uint8_t* header = data[0] == kLzmaChainMark ? data + 1 : data;
      uint32_t dictionary = header[1] | header[2] << 8 | header[3] << 16 | uint32_t(header[4]) << 24;
      uint32_t segments = data[0] == kLzmaChainMark ? data[6] | data[7] << 8 | data[8] << 16 | uint32_t(data[9]) << 24 : 0;
      decoded.push_back({x86 ? "lzma-x86" : "lzma", LzmaReference(data, packedSize, size, x86), dictionary, segments});
    }
    EXPECT_LE(packedSize, size);
  }
  return decoded;
}

// By default each file takes the smallest form: LZMA for text, LZMA after the x86 filter for
// code full of calls, Deflate where LZMA's header and start cost more, stored for noise.
TEST(QxpackModules, EachFileTakesItsSmallestForm) {
  const std::vector<PayloadFile> files = {
      {"prog.exe", CallHeavyCode(300000, 3)},
      {"text.txt", Text(200000)},
      {"tiny.txt", {'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a'}},
      {"noise.bin", RandomBytes(40000, 4)},
      {"one", {'x'}},
  };
  PackOptions options;
  options.method = PackMethod::Smallest;
  const Bytes payload = BuildPayload(files, options);
  std::vector<Decoded> decoded = DecodeAll(payload);
  ASSERT_EQ(decoded.size(), files.size());
  const char* expected[] = {"lzma-x86", "lzma", "deflate", "stored", "stored"};
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(decoded[i].method, expected[i]) << files[i].name;
    EXPECT_TRUE(decoded[i].bytes == files[i].bytes) << files[i].name;
  }
  // The dictionary is no larger than the file.
  EXPECT_EQ(decoded[0].dictionary, 300000u);
  EXPECT_EQ(decoded[1].dictionary, 200000u);

  // The table and every byte after the digest are covered by it.
  PayloadView view;
  ASSERT_TRUE(WalkPayload(payload.data(), view));
  EXPECT_EQ(view.directory[0].name[0], 0);
  EXPECT_EQ(view.entryCount, static_cast<int32_t>(files.size() + 1));
  for (size_t at : {size_t{20}, size_t{20 + 13}, static_cast<size_t>(view.data - payload.data()),
                    static_cast<size_t>(view.data - payload.data()) + 1}) {
    Bytes bad = payload;
    bad[at] ^= 1;
    EXPECT_FALSE(PayloadDigestMatches(bad.data(), static_cast<uint32_t>(bad.size()))) << at;
  }

  // The same bytes on any number of threads and within any memory limit.
  for (unsigned jobs : {1u, 3u}) {
    options.jobs = jobs;
    options.lzmaMemoryLimit = jobs == 1 ? kLzmaMemoryLimit : 1;
    EXPECT_TRUE(BuildPayload(files, options) == payload) << jobs << " threads";
  }
}

// When Deflate or storing wins for every file, the payload is the one --method deflate makes:
// no method table.
TEST(QxpackModules, WithoutLzmaEntriesThePayloadIsTheDeflateOne) {
  const std::vector<PayloadFile> files = {
      {"tiny.txt", {'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a'}},
      {"noise.bin", RandomBytes(5000, 8)},
      {"one", {'x'}},
  };
  PackOptions deflate, smallest;
  smallest.method = PackMethod::Smallest;
  EXPECT_TRUE(BuildPayload(files, smallest) == BuildPayload(files, deflate));
}

// A large file is one LZMA stream with a dictionary of at most 32 MB.
TEST(QxpackModules, TheDictionaryIsCappedAndNoLargerThanTheFile) {
  EXPECT_EQ(LzmaDictionarySize(100), 4096u);
  EXPECT_EQ(LzmaDictionarySize(300000), 300000u);
  EXPECT_EQ(LzmaDictionarySize(uint64_t{1} << 31), 32u << 20);
  LzmaSettings settings;
  settings.dictionaryLimit = 1 << 16;
  const std::vector<PayloadFile> files = {{"big.txt", Mixed(600000)}};
  PackOptions options;
  options.method = PackMethod::Smallest;
  options.lzma = settings;
  std::vector<Decoded> decoded = DecodeAll(BuildPayload(files, options));
  ASSERT_EQ(decoded.size(), 1u);
  EXPECT_EQ(decoded[0].method, "lzma");
  EXPECT_EQ(decoded[0].dictionary, 1u << 16);
  EXPECT_TRUE(decoded[0].bytes == files[0].bytes);
}

// A file split into segments packs as a chain that liblzma reads segment by segment, each
// continuing the dictionary: hardly larger than one stream, the same bytes on any number of
// threads, with and without the x86 filter.
TEST(QxpackModules, ALargeFileIsAChainOfSegmentsThatContinueOneDictionary) {
  const std::vector<PayloadFile> files = {{"prog.exe", CallHeavyCode(700000, 5)}, {"text.txt", Mixed(500000)}};
  PackOptions options;
  options.method = PackMethod::Smallest;
  const Bytes plain = BuildPayload(files, options);
  options.lzma.segmentSize = 200000;
  const Bytes chained = BuildPayload(files, options);
  std::vector<Decoded> decoded = DecodeAll(chained);
  ASSERT_EQ(decoded.size(), 2u);
  EXPECT_EQ(decoded[0].method, "lzma-x86");
  EXPECT_EQ(decoded[1].method, "lzma");
  EXPECT_EQ(decoded[0].segments, 4u);
  EXPECT_EQ(decoded[1].segments, 3u);
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(decoded[i].dictionary, files[i].bytes.size());
    EXPECT_TRUE(decoded[i].bytes == files[i].bytes) << files[i].name;
  }
  EXPECT_EQ(DecodeAll(plain)[0].segments, 0u);
  // Each segment after the first learns its probabilities afresh (about 1.5 KB here), but
  // finds its matches in the bytes before it.
  EXPECT_LE(chained.size(), plain.size() + 5 * 3000) << "more than 3 KB a segment over one stream";
  options.jobs = 1;
  EXPECT_TRUE(BuildPayload(files, options) == chained);
}

// As many segments as encoders fit in the default memory limit, shared by the two ways a
// program is encoded, each at least kLeastSegment; the cores and this run's limit do not count.
TEST(QxpackModules, TheSegmentsFollowTheMemoryNotTheCores) {
  PackOptions options;
  const uint64_t lanes = kLzmaMemoryLimit / (LzmaEncoderMemory(uint64_t{200} << 20, true) + (2 << 20));
  ASSERT_GE(lanes, 2u);
  EXPECT_EQ(LzmaSegmentCount(uint64_t{200} << 20, 2, options), lanes / 2);
  EXPECT_EQ(LzmaSegmentCount(uint64_t{200} << 20, 1, options), std::min<uint64_t>(lanes, 6));
  EXPECT_EQ(LzmaSegmentCount(kLeastSegment * 2 - 1, 1, options), 1u);
  EXPECT_EQ(LzmaSegmentCount(1000, 1, options), 1u);
  options.jobs = 1;
  options.lzmaMemoryLimit = 1;
  EXPECT_EQ(LzmaSegmentCount(uint64_t{200} << 20, 2, options), lanes / 2);
  options.lzma.pb = 2;  // a chain does not carry the position over
  EXPECT_EQ(LzmaSegmentCount(uint64_t{200} << 20, 2, options), 1u);
  options.lzma.pb = 0;
  options.lzma.segmentSize = 1000;
  EXPECT_EQ(LzmaSegmentCount(2500, 2, options), 3u);
  EXPECT_EQ(LzmaSegmentCount(2000, 2, options), 2u);
}

// liblzma's x86 filter's output: the data stored through it into raw LZMA, then decoded
// without it.
Bytes LiblzmaX86Encode(const Bytes& data) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 0);
  options.ext_flags = 0;
  lzma_filter chain[3] = {{LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream encoder = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_raw_encoder(&encoder, chain), LZMA_OK);
  Bytes packed(data.size() + data.size() / 4 + 4096);
  encoder.next_in = data.data();
  encoder.avail_in = data.size();
  encoder.next_out = packed.data();
  encoder.avail_out = packed.size();
  EXPECT_EQ(lzma_code(&encoder, LZMA_FINISH), LZMA_STREAM_END);
  packed.resize(encoder.total_out);
  lzma_end(&encoder);
  lzma_set_ext_size(options, data.size());
  lzma_stream decoder = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_raw_decoder(&decoder, chain + 1), LZMA_OK);
  Bytes filtered(data.size() + 1);
  decoder.next_in = packed.data();
  decoder.avail_in = packed.size();
  decoder.next_out = filtered.data();
  decoder.avail_out = filtered.size();
  EXPECT_EQ(lzma_code(&decoder, LZMA_FINISH), LZMA_STREAM_END);
  filtered.resize(decoder.total_out);
  lzma_end(&decoder);
  return filtered;
}

// The packer's filter makes liblzma's bytes, in one call or read from any offset of a file
// whose states were saved a spacing apart, and the setup's converter undoes it.
TEST(X86Filter, FiltersAsLiblzmaFromAnyOffset) {
  const Bytes data = CallHeavyCode(3 * kX86CheckpointSpacing + 123, 7);
  const Bytes expected = LiblzmaX86Encode(data);
  ASSERT_EQ(expected.size(), data.size());
  ASSERT_FALSE(expected == data);
  Bytes whole = data;
  X86Converter encoder = {};
  EXPECT_GE(X86Encode(encoder, whole.data(), static_cast<int32_t>(whole.size())), static_cast<int32_t>(whole.size()) - 4);
  EXPECT_TRUE(whole == expected);
  X86Converter decoder = {};
  X86Decode(decoder, whole.data(), static_cast<int32_t>(whole.size()));
  EXPECT_TRUE(whole == data);

  int reads = 0;
  X86FilteredFile file(
      [&](uint64_t offset, uint8_t* out, size_t length) {
        ASSERT_LE(offset + length, data.size());
        std::memcpy(out, data.data() + offset, length);
        ++reads;
      },
      data.size());
  const uint64_t spacing = kX86CheckpointSpacing;
  for (uint64_t offset : {uint64_t{0}, uint64_t{1}, spacing - 2, spacing, spacing + 3, 5 * spacing / 2, data.size() - 3}) {
    SCOPED_TRACE(offset);
    reads = 0;
    X86FilteredFile::Cursor cursor(file, offset);
    const size_t length = static_cast<size_t>(std::min<uint64_t>(3 * spacing / 2, data.size() - offset));
    Bytes got(length);
    // In uneven pieces, as an encoder asks for them.
    for (size_t at = 0, piece = 1; at < length; at += piece, piece = piece * 7 % 65536 + 1)
      cursor.Read(got.data() + at, std::min(piece, length - at));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin() + offset));
    EXPECT_LE(reads, 3) << "read from the saved state nearest before the offset";
  }
}
}  // namespace
