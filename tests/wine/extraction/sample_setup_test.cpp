// The sample setup's own payload, found through its export as the setup finds it, extracts
// to files byte for byte equal to the programs that were packed.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payload/extraction.h"
#include "payload/payload_layout.h"
#include "tests/wine/extraction/fixture.h"

using namespace fixture;

namespace {

// How many bytes from address on belong to the module's image.
uint32_t ImageBytesFrom(HMODULE module, const uint8_t* address) {
  // A module handle is the address where its image is mapped, so the headers can be read straight
  // from it, and an address less the base is an offset into the image.
  auto* base = reinterpret_cast<const uint8_t*>(module);
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  // The offset is unsigned: an address below the base wraps to a huge number, fails the comparison
  // and gives 0, as one past the image's end does.
  uint32_t offset = static_cast<uint32_t>(address - base);
  return offset < nt->OptionalHeader.SizeOfImage ? nt->OptionalHeader.SizeOfImage - offset : 0;
}

TEST(SampleSetup, ItsFourEntriesExtractToThePackedPrograms) {
  InitEngine();
  TestProduct product;
  context.descriptor = &product;
  context.mainWindow = nullptr;
  context.progressDialog = nullptr;
  std::string programDir = "C:\\sample\\";
  MakeDirectories(programDir);
  SetText(context.programDir, programDir);
  SetText(context.dataDir, "");

  // With this flag the image is mapped with its sections and exports in place, but its entry point
  // is not run and its imports are not loaded.
  HMODULE setup = LoadLibraryExA(QX_SAMPLE_SETUP, nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(setup, nullptr) << QX_SAMPLE_SETUP;
  auto* payload = reinterpret_cast<const uint8_t*>(GetProcAddress(setup, QX_PAYLOAD_EXPORT));
  ASSERT_NE(payload, nullptr);
  // The digest is checked first, with the bytes left in the image as its limit, and only then does
  // WalkPayload follow the payload's own structure.
  ASSERT_TRUE(PayloadDigestMatches(payload, ImageBytesFrom(setup, payload)));
  PayloadView view;
  ASSERT_TRUE(WalkPayload(payload, view));
  // These pointers lead into the mapped module, not to copies, so the library must stay loaded
  // until the last entry has been extracted.
  context.payloadDirectory = view.directory;
  context.entryCount = view.entryCount;
  context.payloadData = view.data;
  context.payloadEnd = view.end;

  struct Packed {
    const char* entry;
    const char* input;
  } packed[] = {
      {"qxtarv.exe", QX_INPUT_QXTARV},
      {"qxtarvr.exe", QX_INPUT_QXTARVR},
      {"qxtarvh.exe", QX_INPUT_QXTARVH},
      {"brnq.exe", QX_INPUT_BRNQ},
  };
  // The loop below reads four directory entries by index and expects them in the order of the
  // packed table.
  ASSERT_EQ(view.entryCount, 4);
  for (int i = 0; i < 4; ++i) {
    const PayloadEntry& entry = view.directory[i];
    SCOPED_TRACE(packed[i].entry);
    EXPECT_EQ(std::string(entry.name), packed[i].entry);
    EXPECT_NE(entry.packedSize, entry.size) << "programs travel compressed";
    BoxWatcher watcher;
    EXPECT_TRUE(ExtractPayloadFile(packed[i].entry, packed[i].entry, false, false));
    EXPECT_EQ(watcher.Texts(), std::vector<std::string>{});
    auto extracted = ReadFileText(programDir + packed[i].entry);
    auto input = ReadFileText(packed[i].input);
    ASSERT_TRUE(extracted && input);
    EXPECT_EQ(extracted->size(), entry.size);
    EXPECT_TRUE(*extracted == *input) << "extracted " << extracted->size() << " bytes, packed " << input->size();
  }
  FreeLibrary(setup);
}

}  // namespace
