// The sample setup's own payload, found through its export as the setup finds it, extracts
// to files byte for byte equal to the programs that were packed.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/product_descriptor.h"
#include "core/registry.h"
#include "install/extraction.h"
#include "payload/payload_layout.h"
#include "tests/wine/install/fixture.h"
#include "ui/progress_dialog.h"

using namespace fixture;

namespace {

// How many bytes from address on belong to the module's image.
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
    {"brnq.exe", QX_INPUT_BRNQ},
};

// The setup executable mapped as an image, its payload found through the export.
class SampleSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    InitEngine();
    context.mainWindow = nullptr;
    context.progressDialog = nullptr;
    programDir_ = std::string("C:\\sample\\") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "\\";
    MakeDirectories(programDir_);
    SetText(context.programDir, programDir_);
    SetText(context.dataDir, "");

    setup_ = LoadLibraryExA(QX_SAMPLE_SETUP, nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(setup_, nullptr) << QX_SAMPLE_SETUP;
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

  std::string programDir_;
  HMODULE setup_ = nullptr;
  PayloadView view_{};
};

TEST_F(SampleSetup, ItsFourEntriesExtractToThePackedPrograms) {
  TestProduct product;
  context.descriptor = &product;
  ASSERT_EQ(view_.entryCount, 4);
  for (int i = 0; i < 4; ++i) {
    const PayloadEntry& entry = view_.directory[i];
    SCOPED_TRACE(kPacked[i].entry);
    EXPECT_EQ(std::string(entry.name), kPacked[i].entry);
    EXPECT_NE(entry.packedSize, entry.size) << "programs travel compressed";
    BoxWatcher watcher;
    EXPECT_TRUE(ExtractPayloadFile(kPacked[i].entry, kPacked[i].entry, false, false));
    EXPECT_EQ(watcher.Texts(), std::vector<std::string>{});
    auto extracted = ReadFileText(programDir_ + kPacked[i].entry);
    auto input = ReadFileText(kPacked[i].input);
    ASSERT_TRUE(extracted && input);
    EXPECT_EQ(extracted->size(), entry.size);
    EXPECT_TRUE(*extracted == *input) << "extracted " << extracted->size() << " bytes, packed " << input->size();
  }
}

// The bar's position after every step, seen from a hook on the thread's sent messages.
std::vector<int> stepPositions;
int barMaximum = 0;
LRESULT CALLBACK AfterSentMessage(int code, WPARAM wParam, LPARAM lParam) {
  auto* sent = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
  if (code == HC_ACTION && sent->message == PBM_STEPIT) {
    stepPositions.push_back(static_cast<int>(SendMessageA(sent->hwnd, PBM_GETPOS, 0, 0)));
    barMaximum = static_cast<int>(SendMessageA(sent->hwnd, PBM_GETRANGE, FALSE, 0));
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The product this setup carries, copied behind the progress dialog as the install does.
TEST_F(SampleSetup, TheProductsCopyListRunsBehindTheProgressDialog) {
  ProductDescriptor& product = CreateProductDescriptor();
  context.descriptor = &product;
  SetText(context.baseName, product.GetBaseName());
  SetText(context.registryName, "Sample Extraction");
  SetText(context.uninstallerName, "remove.exe");
  HKEY productKey;
  CreateRegistryKey(HKEY_LOCAL_MACHINE, ProductKeyPath(context.registryName).c_str(), productKey);
  CreateRegistryKey(productKey, "Installed", context.installedKey);
  RegCloseKey(productKey);
  for (HKEY& subkey : context.installedSubkeys) subkey = nullptr;

  HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROCRET, AfterSentMessage, nullptr, GetCurrentThreadId());
  int result;
  std::vector<std::string> texts;
  {
    BoxWatcher watcher;
    result = ProgressDialog(nullptr, CopyProductFiles);
    texts = watcher.Texts();
  }
  UnhookWindowsHookEx(hook);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(texts, std::vector<std::string>{});
  EXPECT_EQ(stepPositions, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(barMaximum, 7);

  std::string files = ProductKeyPath(context.registryName) + "\\Installed\\Files";
  const std::pair<const char*, const char*> written[] = {
      {"remove.exe", QX_INPUT_BRNQ}, {"QXTarv.exe", QX_INPUT_QXTARV},
      {"QXTarvh.exe", QX_INPUT_QXTARVH}, {"QXTARVR.EXE", QX_INPUT_QXTARVR}};
  for (auto [name, input] : written) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(ReadFileText(programDir_ + name) == ReadFileText(input));
    EXPECT_EQ(ReadValue(files, name), programDir_ + name);
  }
  EXPECT_EQ(ValueCount(files), 4);
  EXPECT_EQ(ReadValue(ProductKeyPath(context.registryName) + "\\Installed\\Directories", "Target"), programDir_);
  for (HKEY& subkey : context.installedSubkeys)
    if (subkey) RegCloseKey(subkey);
  RegCloseKey(context.installedKey);
}

}  // namespace
