// The uninstaller's files and folders opened as themselves, on real folders under Wine: what
// the handle says, deletion through it, and a folder swapped between the check and the
// deletion, which is then no longer the folder that was checked and keeps the file put there.
#include "programs/brnq/file_objects.h"

#include <gtest/gtest.h>

#include <string>

namespace {
const std::string kRoot = "C:\\objects\\";

void MakeFile(const std::string& path, const char* text) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  WriteFile(file, text, lstrlenA(text), &written, nullptr);
  CloseHandle(file);
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Read(const std::string& path) {
  char text[64] = "";
  DWORD read = 0;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  ReadFile(file, text, sizeof text - 1, &read, nullptr);
  CloseHandle(file);
  return std::string(text, read);
}

class FileObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDirectoryA(kRoot.c_str(), nullptr);
    folder = kRoot + "data" + std::to_string(next++) + "\\";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
  }
  static int next;
  std::string folder;
};
int FileObjects::next = 0;

TEST_F(FileObjects, TellFilesFromFoldersAndGoThroughTheirHandles) {
  FolderIdentity identity;
  ASSERT_EQ(IdentifyFolder(folder.c_str(), identity), OpenResult::Opened);
  std::string path = folder + "settings.qxt";
  MakeFile(path, "settings");

  FileObject file;
  ASSERT_EQ(file.Open(path.c_str(), false, DELETE | FILE_READ_ATTRIBUTES), OpenResult::Opened);
  EXPECT_TRUE(file.IsPlainFile());
  EXPECT_FALSE(file.IsPlainFolder());
  EXPECT_TRUE(file.IsOnVolumeOf(identity));
  EXPECT_FALSE(file.Is(identity));
  DWORD error = 99;
  EXPECT_TRUE(file.Delete(path.c_str(), error));
  EXPECT_FALSE(Exists(path));

  EXPECT_EQ(file.Open(path.c_str(), false, DELETE), OpenResult::Absent);
  EXPECT_EQ(file.Open((folder + "absent\\deeper.txt").c_str(), false, DELETE), OpenResult::Absent);
  FolderIdentity unused;
  EXPECT_EQ(IdentifyFolder((folder + "absent\\").c_str(), unused), OpenResult::Absent);
  MakeFile(path, "a file, not a folder");
  EXPECT_EQ(IdentifyFolder(path.c_str(), unused), OpenResult::Refused);

  // Held by a program that lets nobody delete it: in use, yet its attributes can be read.
  HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(file.Open(path.c_str(), false, DELETE | FILE_READ_ATTRIBUTES), OpenResult::InUse);
  EXPECT_EQ(file.Open(path.c_str(), false, FILE_READ_ATTRIBUTES), OpenResult::Opened);
  file.Close();
  CloseHandle(held);

  // Read-only: refused for its rights.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
  ASSERT_EQ(file.Open(path.c_str(), false, DELETE | FILE_READ_ATTRIBUTES), OpenResult::Opened);
  EXPECT_FALSE(file.Delete(path.c_str(), error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(Exists(path));

  // A folder goes only when it is empty.
  FileObject object;
  std::string plain = folder.substr(0, folder.size() - 1);
  ASSERT_EQ(object.Open(plain.c_str(), true, DELETE | FILE_READ_ATTRIBUTES), OpenResult::Opened);
  EXPECT_TRUE(object.IsPlainFolder());
  EXPECT_TRUE(object.Is(identity));
  EXPECT_FALSE(object.Delete(plain.c_str(), error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(path.c_str());
  ASSERT_EQ(object.Open(plain.c_str(), true, DELETE | FILE_READ_ATTRIBUTES), OpenResult::Opened);
  EXPECT_TRUE(object.Delete(plain.c_str(), error));
  EXPECT_FALSE(Exists(plain));
}

// The data folder is open to everyone: a user can rename it away and put another folder in
// its place between the check and the deletion. The folder is then no longer the one read at
// the start, and the file put in its place is not the one deleted.
TEST_F(FileObjects, AFolderSwappedAfterTheCheckIsToldApartAndKeepsTheFilePutThere) {
  FolderIdentity identity;
  ASSERT_EQ(IdentifyFolder(folder.c_str(), identity), OpenResult::Opened);
  std::string path = folder + "settings.qxt";
  MakeFile(path, "the product's");
  FileObject file;
  ASSERT_EQ(file.Open(path.c_str(), false, DELETE | FILE_READ_ATTRIBUTES), OpenResult::Opened);
  EXPECT_TRUE(StillNames(folder.c_str(), identity));

  std::string moved = kRoot + "moved" + std::to_string(next) + "\\";
  ASSERT_TRUE(MoveFileA(folder.c_str(), moved.c_str()));
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  MakeFile(path, "somebody else's");

  EXPECT_FALSE(StillNames(folder.c_str(), identity));
  EXPECT_TRUE(StillNames(moved.c_str(), identity));
  EXPECT_TRUE(file.IsOnVolumeOf(identity));
  DWORD error = 0;
  file.Delete(path.c_str(), error);
  EXPECT_EQ(Read(path), "somebody else's");
}
}  // namespace
