// What the extraction, registry and progress tests share: a payload built in memory, a test
// product, a watcher that answers the setup's message boxes and reads their texts, and
// helpers over the real registry and the real files.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/product_descriptor.h"
#include "core/setup_context.h"
#include "payload/payload_layout.h"

namespace fixture {

// One directory entry; packedSize and dataOffset follow the data unless overridden.
struct Entry {
  std::string name;
  std::vector<uint8_t> data;
  uint32_t size = 0;
  std::optional<uint32_t> packedSize;
  std::optional<uint32_t> dataOffset;
};

Entry Stored(const std::string& name, const std::string& content);
Entry Compressed(const std::string& name, const std::vector<uint8_t>& stream, uint32_t size);

// Directory and data area in one block, as in the setup's section; Install points the
// context at it. The block lives as long as the object.
class Payload {
 public:
  explicit Payload(std::vector<Entry> entries);
  void Install() const;

 private:
  std::vector<uint8_t> bytes_;
  int32_t count_ = 0;
};

// A product whose flags, step count and extra files each test chooses.
class TestProduct : public ProductDescriptor {
 public:
  const char* GetProductName() override { return "Extraction Test"; }
  const char* GetProductTitle() override { return "Extraction Test Edition"; }
  const char* GetVersionText() override { return "Version 0"; }
  const char* GetRegistryName() override { return "Extraction Test"; }
  const char* GetBaseName() override { return "ExTest"; }
  const char* GetLicenseText() override { return ""; }
  uint32_t GetFlags() override { return flags; }
  bool BeforeInstall() override { return true; }
  int32_t GetExtraStepCount() override {
    if (onStepCount) onStepCount();
    return extraSteps;
  }
  bool CopyExtraFiles() override {
    ++copyExtraCalls;
    return copyExtra ? copyExtra() : true;
  }
  void AfterInstall(HKEY) override {}

  uint32_t flags = 0;
  int32_t extraSteps = 2;
  int copyExtraCalls = 0;
  std::function<bool()> copyExtra;
  std::function<void()> onStepCount;
};

// Answers every setup message box (caption messageCaption) with OK, keeping its text.
class BoxWatcher {
 public:
  BoxWatcher();
  ~BoxWatcher();
  std::vector<std::string> Texts();

 private:
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> texts_;
  std::thread thread_;
};

// The engine's start-up state that these tests need: case table, resources, controls.
void InitEngine();

std::string ProductKeyPath(const std::string& registryName);
void DeleteKeyTree(const std::string& path);  // below HKEY_LOCAL_MACHINE
std::optional<std::string> ReadValue(const std::string& keyPath, const std::string& name);
int ValueCount(const std::string& keyPath);  // -1 when the key is missing
bool KeyExists(const std::string& keyPath);
// The key (made when absent) grants nobody any access, or, with allow, everyone all of it.
void SetKeyAccess(const std::string& keyPath, bool allow);

void MakeDirectories(const std::string& path);  // every missing level
std::optional<std::string> ReadFileText(const std::string& path);
bool FileExists(const std::string& path);
std::vector<std::string> FileNames(const std::string& directory);  // its files (not folders), sorted; ends with "\\"
void SetText(char* field, const std::string& text);  // a context text field

// The fixed-Huffman stream of kCompressedText, as zlib writes it.
extern const std::vector<uint8_t> kCompressedStream;
extern const std::string kCompressedText;

}  // namespace fixture
