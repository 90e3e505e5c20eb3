// A setup packed the default way, its entries LZMA (the programs after the x86 filter, the
// largest a chain of segments) and Deflate behind a method table, extracts to files byte for byte equal to the programs that were packed; a stream cut
// short is refused with the corruption message and leaves nothing behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/extraction.h"
#include "payload/lzma.h"
#include "payload/payload_layout.h"
#include "tests/wine/install/fixture.h"

using namespace fixture;

namespace {

uint32_t ImageBytesFrom(HMODULE module, const uint8_t* address) {
  auto* base = reinterpret_cast<const uint8_t*>(module);
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  uint32_t offset = static_cast<uint32_t>(address - base);
  return offset < nt->OptionalHeader.SizeOfImage ? nt->OptionalHeader.SizeOfImage - offset : 0;
}

struct Packed {
  const char* entry;
  const char* input;
};
const Packed kPacked[] = {
    {"qxtarv.exe", QX_INPUT_QXTARV},
    {"qxtarvr.exe", QX_INPUT_QXTARVR},
    {"qxtarvh.exe", QX_INPUT_QXTARVH},
    {"source.txt", QX_INPUT_SOURCE},
    {"readme.txt", QX_INPUT_README},
    {"brnq.exe", QX_INPUT_BRNQ},
};
constexpr int kPackedCount = sizeof kPacked / sizeof kPacked[0];

class LzmaSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    InitEngine();
    context.mainWindow = nullptr;
    context.progressDialog = nullptr;
    programDir_ = std::string("C:\\lzma\\") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "\\";
    MakeDirectories(programDir_);
    SetText(context.programDir, programDir_);
    SetText(context.dataDir, "");
    context.descriptor = &product_;

    setup_ = LoadLibraryExA(QX_LZMA_SETUP, nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(setup_, nullptr) << QX_LZMA_SETUP;
    auto* payload = reinterpret_cast<const uint8_t*>(GetProcAddress(setup_, QX_PAYLOAD_EXPORT));
    ASSERT_NE(payload, nullptr);
    ASSERT_TRUE(PayloadDigestMatches(payload, ImageBytesFrom(setup_, payload)));
    ASSERT_TRUE(WalkPayload(payload, view_));
    context.payloadDirectory = view_.directory;
    context.entryCount = view_.entryCount;
    context.payloadData = view_.data;
    context.payloadEnd = view_.end;
  }
  void TearDown() override {
    if (setup_) FreeLibrary(setup_);
  }

  const PayloadEntry* Find(const char* name) {
    for (int32_t i = 0; i < view_.entryCount; ++i)
      if (std::string(view_.directory[i].name) == name) return &view_.directory[i];
    return nullptr;
  }

  std::string programDir_;
  TestProduct product_;
  HMODULE setup_ = nullptr;
  PayloadView view_{};
};

TEST_F(LzmaSetup, ItsEntriesExtractToThePackedPrograms) {
  ASSERT_NE(MethodTable(view_.directory, view_.entryCount, view_.data, view_.end), nullptr);
  ASSERT_EQ(view_.entryCount, kPackedCount + 1);
  bool seen[kMethodCount] = {};
  for (int i = 0; i < kPackedCount; ++i) {
    SCOPED_TRACE(kPacked[i].entry);
    EXPECT_EQ(std::string(view_.directory[i + 1].name), kPacked[i].entry);
    seen[EntryMethod(view_.directory, view_.data, i + 1)] = true;
    BoxWatcher watcher;
    EXPECT_TRUE(ExtractPayloadFile(kPacked[i].entry, kPacked[i].entry, false, false));
    EXPECT_EQ(watcher.Texts(), std::vector<std::string>{});
    auto extracted = ReadFileText(programDir_ + kPacked[i].entry);
    auto input = ReadFileText(kPacked[i].input);
    ASSERT_TRUE(extracted && input);
    EXPECT_TRUE(*extracted == *input) << "extracted " << extracted->size() << " bytes, packed " << input->size();
  }
  EXPECT_TRUE(seen[kMethodLzma] && seen[kMethodLzmaX86] && seen[kMethodDeflate]) << "every method is used";
  const PayloadEntry* chained = Find("brnq.exe");  // packed in segments of 46,000 bytes
  ASSERT_NE(chained, nullptr);
  EXPECT_EQ(*EntryData(view_, *chained), kLzmaChainMark) << "the uninstaller is a chain of segments";
  EXPECT_NE(*EntryData(view_, *Find("qxtarv.exe")), kLzmaChainMark) << "the main program is one stream";
  EXPECT_EQ(FileNames(programDir_).size(), static_cast<size_t>(kPackedCount)) << "no temporary file is left";
}

// The payload's data ends inside the main program's stream: the decoder runs out of input.
TEST_F(LzmaSetup, AStreamCutShortLeavesTheEarlierFileUntouched) {
  const PayloadEntry* entry = Find("qxtarv.exe");
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(EntryMethod(view_.directory, view_.data, static_cast<int32_t>(entry - view_.directory)), kMethodDeflate);
  std::string target = programDir_ + "qxtarv.exe";
  HANDLE earlier = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written;
  WriteFile(earlier, "earlier version", 15, &written, nullptr);
  CloseHandle(earlier);
  for (uint32_t kept : {entry->packedSize / 2, 3u}) {  // midway, and within the stream's header
    SCOPED_TRACE(kept);
    context.payloadEnd = view_.data + entry->dataOffset + kept;
    bool result = true;
    BoxWatcher watcher;
    result = ExtractFile("qxtarv.exe", false, false);
    EXPECT_FALSE(result);
    EXPECT_EQ(watcher.Texts(), std::vector<std::string>{"The file has been corrupted in transfer.\r\nRedownload the installer."});
    EXPECT_EQ(ReadFileText(target), "earlier version");
    EXPECT_EQ(FileNames(programDir_), std::vector<std::string>{"qxtarv.exe"});
  }
}

}  // namespace
