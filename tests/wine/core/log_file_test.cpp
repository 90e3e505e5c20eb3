// The log's file and the product's lock against real files under Wine: what stands at the log's
// name first is never written through, network and device paths are refused, and a lock file
// held without sharing excludes a second run whatever was made under the old mutex's name. The
// owner of a file that stands at the name, which Wine cannot show, comes from the owner
// function's seam.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/log_file.h"
#include "core/product_lock.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

void Write(HANDLE file, const std::string& text) {
  DWORD written;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

class LogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::string("C:\\log_file_test_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    CreateDirectoryA(folder_.c_str(), nullptr);
    folder_ += "\\";
    log_ = folder_ + "QX Tarv Setup.log";
    logFileFunctions = {};  // the real functions, looked up again
  }
  void TearDown() override {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder_ + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        std::string path = folder_ + found.cFileName;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveDirectoryA(path.c_str());
        else DeleteFileA(path.c_str());
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    RemoveDirectoryA(folder_.c_str());
  }

  // Opens the log at path and writes text into it; the file it went to.
  std::string Open(const std::string& path, bool append, bool& beside, const std::string& text = "logged\n") {
    char out[MAX_PATH];
    HANDLE file = OpenLogFile(path.c_str(), append, out, beside);
    if (file == INVALID_HANDLE_VALUE) return "";
    Write(file, text);
    CloseHandle(file);
    return out;
  }

  // The one file beside the log's name: its stem, 8 hexadecimal digits, ".log".
  std::string OnlyFileBeside() {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder_ + "QX Tarv Setup.????????.log").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return "";
    std::string name = folder_ + found.cFileName;
    bool more = FindNextFileA(search, &found);
    FindClose(search);
    return more ? "more than one" : name;
  }

  std::string folder_, log_;
};

TEST_F(LogFile, NetworkAndDevicePathsAreRefused) {
  const std::string refused[] = {"\\\\?\\" + log_, "\\\\.\\" + log_, "\\\\server\\share\\x.log",
                                 "//server/share/x.log", "\\\\.\\pipe\\qx_log", "NUL", "CON", "COM1", "lpt1.log",
                                 folder_ + "nul", folder_ + "con.log", folder_ + "aux.txt"};
  for (const std::string& path : refused) {
    bool beside = true;
    char out[MAX_PATH];
    EXPECT_EQ(OpenLogFile(path.c_str(), false, out, beside), INVALID_HANDLE_VALUE) << path;
    EXPECT_FALSE(beside) << path;
  }
  EXPECT_EQ(GetFileAttributesA(log_.c_str()), INVALID_FILE_ATTRIBUTES);
  bool beside;
  char out[MAX_PATH];
  EXPECT_EQ(OpenLogFile((folder_ + "no such folder\\x.log").c_str(), false, out, beside), INVALID_HANDLE_VALUE);
}

TEST_F(LogFile, AFreeNameOrTheRunsOwnEarlierLogIsUsedAsItIs) {
  bool beside;
  EXPECT_EQ(Open(log_, false, beside, "first run\n"), log_);
  EXPECT_FALSE(beside);
  EXPECT_EQ(Open(log_, false, beside, "second\n"), log_);  // emptied: a log of this run only
  EXPECT_FALSE(beside);
  EXPECT_EQ(ReadAll(log_), "second\n");
  EXPECT_EQ(Open(log_, true, beside, "carried on\n"), log_);
  EXPECT_EQ(ReadAll(log_), "second\ncarried on\n");
}

TEST_F(LogFile, WhatOthersPutAtTheNameIsLeftAsItWasAndTheLogGoesBeside) {
  std::string target = folder_ + "target.txt";
  WriteAll(target, "nobody writes here\n");
  struct Case {
    const char* what;
    bool append;
  } cases[] = {{"hard link", false}, {"hard link", true}, {"held file", false}, {"held file", true},
               {"folder", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.append ? ", appended" : ""));
    HANDLE holder = INVALID_HANDLE_VALUE;
    std::string what = c.what;
    if (what == "hard link") {
      ASSERT_TRUE(CreateHardLinkA(log_.c_str(), target.c_str(), nullptr));
    }
    if (what == "held file") {
      WriteAll(log_, "held\n");
      holder = CreateFileA(log_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    }
    if (what == "folder") {
      ASSERT_TRUE(CreateDirectoryA(log_.c_str(), nullptr));
    }
    bool beside;
    std::string used = Open(log_, c.append, beside);
    std::string expected = OnlyFileBeside();
    EXPECT_EQ(used, expected);
    EXPECT_TRUE(beside);
    EXPECT_EQ(ReadAll(used), "logged\n");
    EXPECT_EQ(ReadAll(target), "nobody writes here\n");
    if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
    if (what == "held file") {
      EXPECT_EQ(ReadAll(log_), "held\n");
    }
    DeleteFileA(used.c_str());
    if (what == "folder") RemoveDirectoryA(log_.c_str());
    else DeleteFileA(log_.c_str());
  }
}

// The owner the seam reports for every file.
BYTE reportedOwner[SECURITY_MAX_SID_SIZE];

DWORD WINAPI ReportOwner(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID* owner, PSID*, PACL*, PACL*,
                         PSECURITY_DESCRIPTOR* descriptor) {
  *descriptor = LocalAlloc(LMEM_FIXED, sizeof reportedOwner);
  memcpy(*descriptor, reportedOwner, sizeof reportedOwner);
  *owner = *descriptor;
  return ERROR_SUCCESS;
}

void ReportOwnerSid(WELL_KNOWN_SID_TYPE type) {
  DWORD size = sizeof reportedOwner;
  ASSERT_TRUE(CreateWellKnownSid(type, nullptr, reportedOwner, &size));
}

TEST_F(LogFile, AnEarlierFileIsWrittenOnlyWhenItsOwnerIsTrusted) {
  logFileFunctions = {ReportOwner, GetTokenInformation, OpenProcessToken, OpenThreadToken};
  const struct {
    WELL_KNOWN_SID_TYPE owner;
    bool trusted;
  } owners[] = {{WinBuiltinAdministratorsSid, true}, {WinLocalSystemSid, true}, {WinBuiltinUsersSid, false},
                {WinWorldSid, false}, {WinAnonymousSid, false}};
  for (const auto& o : owners) {
    SCOPED_TRACE(o.owner);
    ReportOwnerSid(o.owner);
    WriteAll(log_, "planted\n");
    bool beside;
    std::string used = Open(log_, false, beside);
    EXPECT_EQ(used, o.trusted ? log_ : OnlyFileBeside());
    EXPECT_EQ(beside, !o.trusted);
    EXPECT_EQ(ReadAll(log_), o.trusted ? "logged\n" : "planted\n");
    // The process that carries a run on writes after what the one before wrote, whoever that was.
    EXPECT_EQ(Open(log_, true, beside), log_);
    if (used != log_) DeleteFileA(used.c_str());
    DeleteFileA(log_.c_str());
  }
}

TEST_F(LogFile, TheLockFileExcludesASecondRunAndNoOtherObjectStandsInItsWay) {
  const char* registryName = "QX Lock Test";
  char mutexName[kProductMutexNameSize];
  ProductMutexName(registryName, true, mutexName);
  // A mutex and an event of the old name, made first by somebody else, stop nothing.
  HANDLE squat = CreateMutexA(nullptr, TRUE, mutexName);
  UseProductLockFolder(folder_.c_str());
  EXPECT_EQ(TakeProductLock(registryName), ProductLock::Taken);
  std::string lockFile = folder_ + registryName + ".lock";
  EXPECT_NE(GetFileAttributesA(lockFile.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(TakeProductLock(registryName), ProductLock::Held);  // a second opener, even this process
  ReleaseProductLock();
  EXPECT_EQ(GetFileAttributesA(lockFile.c_str()), INVALID_FILE_ATTRIBUTES);  // gone with its handle
  // Without the folder, the mutex of the old road, which the squat holds.
  UseProductLockFolder("");
  EXPECT_EQ(TakeProductLock(registryName), ProductLock::Held);
  CloseHandle(squat);
  squat = CreateEventA(nullptr, TRUE, FALSE, mutexName);
  UseProductLockFolder(folder_.c_str());
  EXPECT_EQ(TakeProductLock(registryName), ProductLock::Taken);
  ReleaseProductLock();
  CloseHandle(squat);

  // A folder removed meanwhile is told apart, to be made again.
  UseProductLockFolder((folder_ + "gone\\").c_str());
  EXPECT_EQ(TakeProductLock(registryName), ProductLock::FolderGone);
  UseProductLockFolder("");
}

}  // namespace
