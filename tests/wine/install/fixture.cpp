#include "tests/wine/install/fixture.h"

#include <commctrl.h>
#define NO_SHLWAPI_STRFCNS  // its StrCat would name lstrcatA in place of the setup's own
#include <shlwapi.h>

#include <algorithm>
#include <cstring>

#include "core/setup_context.h"
#include "support/text.h"
#include "tests/wine/dialog_driver.h"
#include "ui/control_ids.h"
#include "ui/message_box.h"

namespace fixture {
namespace {
}  // namespace

const std::string kCompressedText = [] {
  std::string text;
  for (int i = 0; i < 4; ++i) text += "compressed content, compressed content, compressed content!\r\n";
  return text;
}();

const std::vector<uint8_t> kCompressedStream = {0x4b, 0xce, 0xcf, 0x2d, 0x28, 0x4a, 0x2d, 0x2e, 0x4e, 0x4d, 0x51,
                                                0x48, 0xce, 0xcf, 0x2b, 0x49, 0xcd, 0x2b, 0xd1, 0x01, 0x32, 0x88,
                                                0x11, 0x53, 0xe4, 0xe5, 0x4a, 0x1e, 0x9a, 0x9a, 0x01};

Entry Stored(const std::string& name, const std::string& content) {
  Entry entry;
  entry.name = name;
  entry.data.assign(content.begin(), content.end());
  entry.size = static_cast<uint32_t>(content.size());
  return entry;
}

Entry Compressed(const std::string& name, const std::vector<uint8_t>& stream, uint32_t size) {
  Entry entry;
  entry.name = name;
  entry.data = stream;
  entry.size = size;
  return entry;
}

Payload::Payload(std::vector<Entry> entries) : count_(static_cast<int32_t>(entries.size())) {
  std::vector<uint8_t> data;
  std::vector<PayloadEntry> directory(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    PayloadEntry& record = directory[i];
    std::memset(&record, 0, sizeof record);
    std::memcpy(record.name, entries[i].name.data(), std::min<size_t>(entries[i].name.size(), sizeof record.name));
    record.isLast = i + 1 == entries.size();
    record.size = entries[i].size;
    record.packedSize = entries[i].packedSize.value_or(static_cast<uint32_t>(entries[i].data.size()));
    record.dataOffset = entries[i].dataOffset.value_or(static_cast<uint32_t>(data.size()));
    data.insert(data.end(), entries[i].data.begin(), entries[i].data.end());
  }
  bytes_.resize(directory.size() * sizeof(PayloadEntry));
  std::memcpy(bytes_.data(), directory.data(), bytes_.size());
  bytes_.insert(bytes_.end(), data.begin(), data.end());
}

void Payload::Install() const {
  context.payloadDirectory = reinterpret_cast<const PayloadEntry*>(bytes_.data());
  context.entryCount = count_;
  context.payloadData = bytes_.data() + count_ * sizeof(PayloadEntry);
  context.payloadEnd = bytes_.data() + bytes_.size();
}

BoxWatcher::BoxWatcher()
    : thread_([this] {
        while (!stop_) {
          HWND box = dialog_driver::WaitForWindow(messageCaption, "#32770", 50);
          if (!box) continue;
          std::string text = dialog_driver::ItemText(box, MSGBOX_TEXT);
          {
            std::lock_guard<std::mutex> lock(mutex_);
            texts_.push_back(text);
          }
          dialog_driver::Click(box, MSGBOX_BUTTON1);
          for (int i = 0; i < 500 && IsWindow(box) && IsWindowVisible(box); ++i) Sleep(10);
        }
      }) {}

BoxWatcher::~BoxWatcher() {
  stop_ = true;
  thread_.join();
}

std::vector<std::string> BoxWatcher::Texts() {
  std::lock_guard<std::mutex> lock(mutex_);
  return texts_;
}

void InitEngine() {
  InitCaseTable();
  InitCommonControls();
  moduleInstance = GetModuleHandleA(nullptr);
  SetText(messageCaption, "Extraction Test Setup");
}

std::string ProductKeyPath(const std::string& registryName) { return "Software\\QX Software\\" + registryName; }

void DeleteKeyTree(const std::string& path) { SHDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str()); }

std::optional<std::string> ReadValue(const std::string& keyPath, const std::string& name) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return std::nullopt;
  char data[4096];
  DWORD type = 0, size = sizeof data;
  LONG result = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_SZ || size == 0 || data[size - 1] != 0) return std::nullopt;
  return std::string(data, size - 1);
}

int ValueCount(const std::string& keyPath) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return -1;
  DWORD values = 0;
  RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                   nullptr);
  RegCloseKey(key);
  return static_cast<int>(values);
}

bool KeyExists(const std::string& keyPath) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

void SetKeyAccess(const std::string& keyPath, bool allow) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, WRITE_DAC, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  SECURITY_DESCRIPTOR descriptor;
  ACL empty;
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  InitializeAcl(&empty, sizeof empty, ACL_REVISION);
  SetSecurityDescriptorDacl(&descriptor, TRUE, allow ? nullptr : &empty, FALSE);  // no list: no limits
  EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor), ERROR_SUCCESS);
  RegCloseKey(key);
}

void MakeDirectories(const std::string& path) {
  for (size_t i = 3; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '\\') CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
}

std::optional<std::string> ReadFileText(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string text;
  char chunk[65536];
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read) text.append(chunk, read);
  CloseHandle(file);
  return text;
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::string> FileNames(const std::string& directory) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((directory + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

void SetText(char* field, const std::string& text) { std::strcpy(field, text.c_str()); }

}  // namespace fixture
