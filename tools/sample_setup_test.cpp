// The packed sample setup as Windows itself reads it: the image checksum by the system's own
// algorithm, and the payload reached through the loader's export lookup.
#include <windows.h>
#include <imagehlp.h>

#include <gtest/gtest.h>

#include <cstring>

#include "payload/payload_layout.h"

namespace {
TEST(SampleSetup, TheSystemAgreesWithItsChecksum) {
  DWORD headerSum = 0, computedSum = 0;
  ASSERT_EQ(MapFileAndCheckSumA(QX_SAMPLE_SETUP, &headerSum, &computedSum), CHECKSUM_SUCCESS);
  EXPECT_NE(headerSum, 0u);
  EXPECT_EQ(headerSum, computedSum);
}

TEST(SampleSetup, TheLoaderFindsThePayloadThroughItsExport) {
  HMODULE image = LoadLibraryExA(QX_SAMPLE_SETUP, nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(image, nullptr) << GetLastError();
  auto* base = reinterpret_cast<const uint8_t*>(image);
  auto* payload = reinterpret_cast<const uint8_t*>(GetProcAddress(image, QX_PAYLOAD_EXPORT));
  ASSERT_NE(payload, nullptr);

  // The export names the first byte of the section .data1, which is exactly the payload long.
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
  const IMAGE_SECTION_HEADER* data1 = nullptr;
  for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i)
    if (std::memcmp(sections[i].Name, ".data1\0\0", 8) == 0) data1 = &sections[i];
  ASSERT_NE(data1, nullptr);
  EXPECT_EQ(payload, base + data1->VirtualAddress);
  uint32_t totalSize;
  std::memcpy(&totalSize, payload, 4);
  EXPECT_EQ(data1->Misc.VirtualSize, 20 + totalSize);

  ASSERT_TRUE(PayloadDigestMatches(payload, data1->Misc.VirtualSize));
  PayloadView view;
  ASSERT_TRUE(WalkPayload(payload, view));
  const char* names[] = {"qxtarv.exe", "qxtarvr.exe", "qxtarvh.exe", "brnq.exe"};
  ASSERT_EQ(view.entryCount, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(view.directory[i].name, names[i]);
    EXPECT_NE(EntryData(view, view.directory[i]), nullptr) << names[i];
  }
  FreeLibrary(image);
}
}  // namespace
