// The install journal's records: every kind round-trips, and anything but one whole record
// (cut short, one byte changed, a foreign value) is refused. The restart-time operation list
// loses exactly the pairs whose source lies in the setup's folders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/journal_record.h"

namespace {
std::vector<uint8_t> Encode(const JournalRecord& record) {
  uint32_t size = EncodeJournalRecord(record, nullptr, 0);
  std::vector<uint8_t> bytes(size);
  EXPECT_EQ(EncodeJournalRecord(record, bytes.data(), size), size);
  return bytes;
}

TEST(JournalRecord, EveryKindComesBackAsItWasWritten) {
  const uint8_t value[] = {'o', 'l', 'd', 0, 0xFF};
  const JournalRecord records[] = {
      {JournalKind::FileCreated, "C:\\QX Tarv\\QXTarv.exe", nullptr, 0, nullptr, 0},
      {JournalKind::FileSetAside, "C:\\QX Tarv\\QXTarv.exe", "C:\\QX Tarv\\~qxold1.tmp", 0, nullptr, 0},
      {JournalKind::FolderCreated, "C:\\QX Tarv\\", "", 0, nullptr, 0},
      {JournalKind::KeyCreated, "Software\\QX Software", "", 0, nullptr, 0},
      {JournalKind::ValueWritten, "Software\\Classes\\.qxt", "", 1, value, sizeof value},
      {JournalKind::ValueWritten, "Software\\QX Software\\QX Tarv", "Location", kNoValue, nullptr, 0},
      {JournalKind::ServiceStopped, "QXTARVR", "", 0, nullptr, 0},
      {JournalKind::ServiceCreated, "QXTARVR", "", 0, nullptr, 0},
      {JournalKind::ServiceReconfigured, "QXTARVR", "QX Tarv", 0x1022, value, 4},
      {JournalKind::Committed, "", "", 0, nullptr, 0},
  };
  for (const JournalRecord& written : records) {
    std::vector<uint8_t> bytes = Encode(written);
    JournalRecord read = {};
    ASSERT_TRUE(DecodeJournalRecord(bytes.data(), bytes.size(), read)) << written.path;
    EXPECT_EQ(read.kind, written.kind);
    EXPECT_STREQ(read.path, written.path);
    EXPECT_STREQ(read.other, written.other ? written.other : "");
    EXPECT_EQ(read.type, written.type);
    ASSERT_EQ(read.dataSize, written.dataSize);
    EXPECT_EQ(std::vector<uint8_t>(read.data, read.data + read.dataSize),
              std::vector<uint8_t>(written.data, written.data + written.dataSize));
  }
}

TEST(JournalRecord, OnlyOneWholeRecordIsRead) {
  const uint8_t value[] = {1, 2, 3};
  std::vector<uint8_t> bytes = Encode({JournalKind::ValueWritten, "Software\\K", "V", 3, value, sizeof value});
  JournalRecord read;
  for (size_t size = 0; size < bytes.size(); ++size)
    EXPECT_FALSE(DecodeJournalRecord(bytes.data(), size, read)) << "cut to " << size;
  for (size_t at = 0; at < bytes.size(); ++at) {
    std::vector<uint8_t> changed = bytes;
    changed[at] ^= 0x10;
    EXPECT_FALSE(DecodeJournalRecord(changed.data(), changed.size(), read)) << "byte " << at;
  }
  std::vector<uint8_t> longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(DecodeJournalRecord(longer.data(), longer.size(), read));
  // Too small a buffer gets nothing but the size it needs.
  std::vector<uint8_t> small(bytes.size() - 1, 0xAA);
  EXPECT_EQ(EncodeJournalRecord({JournalKind::ValueWritten, "Software\\K", "V", 3, value, sizeof value}, small.data(),
                                small.size()),
            bytes.size());
  EXPECT_FALSE(DecodeJournalRecord(small.data(), small.size(), read));
  EXPECT_EQ(EncodeJournalRecord({JournalKind::FileCreated, std::string(70000, 'x').c_str(), "", 0, nullptr, 0},
                                nullptr, 0),
            0u);
}

TEST(JournalRecord, NamesAreEightDigitsInOrder) {
  char name[9];
  JournalRecordName(1, name);
  EXPECT_STREQ(name, "00000001");
  JournalRecordName(12345678, name);
  EXPECT_STREQ(name, "12345678");
}

std::string List(std::initializer_list<const char*> paths) {
  std::string list;
  for (const char* path : paths) list += std::string(path) + '\0';
  return list + '\0';
}

TEST(PendingOperations, ThoseInTheSetupsFoldersAreDropped) {
  const char* folders[] = {"C:\\QX Tarv\\", "C:\\QX Data\\"};
  struct Case {
    std::string list, expected;
  } cases[] = {
      // The uninstaller's own file and its folder, queued for deletion, in any letter case.
      {List({"\\??\\C:\\QX Tarv\\abc.exe", "", "\\??\\c:\\qx tarv", "", "\\??\\C:\\Other\\x", ""}),
       List({"\\??\\C:\\Other\\x", ""})},
      // A rename out of another folder into ours stays; one out of ours goes.
      {List({"\\??\\C:\\tmp\\a", "!\\??\\C:\\QX Tarv\\a", "\\??\\C:\\QX Data\\b", "!\\??\\C:\\x"}),
       List({"\\??\\C:\\tmp\\a", "!\\??\\C:\\QX Tarv\\a"})},
      // A folder that only starts like ours is another folder.
      {List({"\\??\\C:\\QX Tarv2\\a", "", "\\??\\C:\\QX Tarv2", ""}), List({"\\??\\C:\\QX Tarv2\\a", "", "\\??\\C:\\QX Tarv2", ""})},
      {List({"\\??\\C:\\QX Tarv\\a", ""}), std::string(1, '\0')},
  };
  for (Case& c : cases) {
    std::string list = c.list;
    uint32_t size = DropPendingOperationsIn(&list[0], list.size(), folders, 2);
    EXPECT_EQ(list.substr(0, size), c.expected);
  }
}
}  // namespace
