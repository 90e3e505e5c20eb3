// The install journal against the real registry and real files: what a run replaced comes
// back and what it created goes, newest first; a torn record is passed over; a file in use
// is left to the restart and its record kept until a later run finds it done; a successful
// run drops the set-aside files and the journal.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/install_journal.h"
#include "core/kill_point.h"
#include "core/registry.h"
#include "install/journal_undo.h"
#include "support/windows_support.h"
#include "tests/wine/install/fixture.h"

using namespace fixture;

namespace {
// Nothing here notes a service.
bool NoService(const JournalRecord&) { return true; }
const char kOtherKey[] = "Software\\QX Journal Test";

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A kill at one of the run's kill points, in-process: the run's thread ends there, as the
// process would, and what it left is found as the next run finds it.
struct KillAt {
  std::string point;
  uint32_t number = 0;
} killAt;

DWORD WINAPI RunOnThread(void* run) {
  reinterpret_cast<void (*)()>(run)();
  return 0;
}

// The journal's store forgets the killed run's open key, as a new process starts without it.
void RunUntilKilled(void (*run)()) {
  HANDLE thread = CreateThread(nullptr, 0, RunOnThread, reinterpret_cast<void*>(run), 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  killAt = {};
  CloseJournalKey(false, false);
}

// A registry link at path (below HKEY_LOCAL_MACHINE) to target; false where the registry has none.
bool MakeRegistryLink(const std::string& path, const std::string& target) {
  std::wstring wide(path.begin(), path.end());
  std::wstring to = L"\\Registry\\Machine\\" + std::wstring(target.begin(), target.end());
  HKEY link;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, wide.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK,
                      KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, &link, nullptr) != ERROR_SUCCESS)
    return false;
  bool made = RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(to.data()),
                             static_cast<DWORD>(to.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
  RegCloseKey(link);
  return made;
}

// The link itself deleted, not where it leads.
void DeleteRegistryLink(const std::string& path) {
  HKEY link;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), REG_OPTION_OPEN_LINK, DELETE, &link) != ERROR_SUCCESS) return;
  auto deleteKey = reinterpret_cast<LONG(WINAPI*)(HKEY)>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtDeleteKey"));
  deleteKey(link);
  RegCloseKey(link);
}

// The restart-time operations, all their zeros included; nullopt when none are queued.
std::optional<std::string> PendingOperations() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0, KEY_QUERY_VALUE,
                    &key) != ERROR_SUCCESS)
    return std::nullopt;
  std::string data(65536, '\0');
  DWORD size = data.size();
  LONG result = RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(&data[0]), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return std::nullopt;
  data.resize(size);
  return data;
}

}  // namespace

void KillPoint(const char* point, uint32_t number) {
  if (killAt.point == point && killAt.number == number) ExitThread(9);
}

namespace {
class Journal : public ::testing::Test {
 protected:
  void SetUp() override {
    InitEngine();
    name_ = std::string("Journal ") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    folder_ = "C:\\journal\\" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "\\";
    MakeDirectories(folder_);
    DeleteKeyTree(ProductKeyPath(name_));
    DeleteKeyTree(kOtherKey);
  }
  void TearDown() override { DeleteKeyTree(kOtherKey); }

  // A key opened through the registry's hooks, as the setup opens every key it writes.
  HKEY Open(const std::string& path) {
    HKEY key = nullptr;
    CreateRegistryKey(HKEY_LOCAL_MACHINE, path.c_str(), key);
    return key;
  }

  std::string name_, folder_;
};

TEST_F(Journal, UndoPutsBackWhatTheRunReplacedAndRemovesWhatItCreated) {
  // Before the run: the product key with a value, another key with a default value, a file.
  HKEY key = Open(ProductKeyPath(name_));
  SetRegistryText(key, "Location", "earlier");
  RegCloseKey(key);
  key = Open(std::string(kOtherKey) + "\\Kept");
  SetRegistryText(key, nullptr, "earlier default");
  RegCloseKey(key);
  WriteFile(folder_ + "program.exe", "earlier build");

  BeginInstallJournal(name_.c_str());
  ASSERT_TRUE(InstallJournalActive());
  key = Open(ProductKeyPath(name_));
  SetRegistryText(key, "Location", "new");
  SetRegistryText(key, "Added", "new");
  HKEY installed = nullptr;
  CreateRegistryKey(key, "Installed\\Files", installed);
  SetRegistryText(installed, "program.exe", "new");
  RegCloseKey(installed);
  RegCloseKey(key);
  key = Open(std::string(kOtherKey) + "\\Kept");
  SetRegistryText(key, nullptr, "new default");
  SetRegistryText(key, nullptr, "newer default");  // written twice: the earliest comes back
  RegCloseKey(key);
  key = Open(std::string(kOtherKey) + "\\New\\Deep");
  SetRegistryText(key, "Value", "new");
  RegCloseKey(key);
  NoteCreatedFolder((folder_ + "data").c_str());
  CreateDirectoryA((folder_ + "data").c_str(), nullptr);
  DWORD error = 0;
  ASSERT_TRUE(SetAsideForReplacement((folder_ + "program.exe").c_str(), error));
  WriteFile(folder_ + "program.exe", "new build");
  ASSERT_TRUE(SetAsideForReplacement((folder_ + "help.exe").c_str(), error));
  WriteFile(folder_ + "help.exe", "new help");
  // A record torn by a run that was killed while writing it.
  HKEY journal;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (ProductKeyPath(name_) + "\\Journal").c_str(), 0, KEY_SET_VALUE, &journal),
            ERROR_SUCCESS);
  RegSetValueExA(journal, "00000999", 0, REG_BINARY, reinterpret_cast<const BYTE*>("J\x05torn"), 6);
  RegCloseKey(journal);

  EXPECT_TRUE(UndoInstallJournal(NoService));
  EXPECT_FALSE(InstallJournalActive());
  EXPECT_EQ(ReadValue(ProductKeyPath(name_), "Location"), "earlier");
  EXPECT_EQ(ReadValue(ProductKeyPath(name_), "Added"), std::nullopt);
  EXPECT_FALSE(KeyExists(ProductKeyPath(name_) + "\\Installed"));
  EXPECT_FALSE(KeyExists(ProductKeyPath(name_) + "\\Journal"));
  EXPECT_EQ(ReadValue(std::string(kOtherKey) + "\\Kept", ""), "earlier default");
  EXPECT_FALSE(KeyExists(std::string(kOtherKey) + "\\New"));
  EXPECT_EQ(ReadFileText(folder_ + "program.exe"), "earlier build");
  EXPECT_EQ(FileNames(folder_), std::vector<std::string>{"program.exe"});
  EXPECT_FALSE(DirectoryExists((folder_ + "data").c_str()));
}

TEST_F(Journal, AFirstInstallsProductKeyGoesWithEverythingBelowIt) {
  BeginInstallJournal(name_.c_str());
  HKEY key = Open(ProductKeyPath(name_));
  SetRegistryText(key, "Location", "new");
  RegCloseKey(key);
  EXPECT_TRUE(UndoInstallJournal(NoService));
  EXPECT_FALSE(KeyExists(ProductKeyPath(name_)));
}

TEST_F(Journal, AJournalThatCannotBeKeptIsRefusedAndOnlyTheEmptyFoldersMadeBeforeItGo) {
  const std::string made = folder_ + "made";
  NoteCreatedFolder(made.c_str());
  ASSERT_TRUE(CreateDirectoryA(made.c_str(), nullptr));
  const std::string journalKey = ProductKeyPath(name_) + "\\Journal";
  SetKeyAccess(journalKey, false);
  EXPECT_EQ(BeginInstallJournal(name_.c_str()), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(InstallJournalActive());
  EXPECT_TRUE(UndoInstallJournal(NoService));
  EXPECT_FALSE(DirectoryExists(made.c_str()));
  SetKeyAccess(journalKey, true);
  DeleteKeyTree(ProductKeyPath(name_));
}

TEST_F(Journal, AKeyNobodyMayOpenIsNotTakenForOneTheRunMade) {
  const std::string denied = std::string(kOtherKey) + "\\Denied";
  SetKeyAccess(denied, false);
  ASSERT_EQ(BeginInstallJournal(name_.c_str()), ERROR_SUCCESS);
  // Wine lets a key be made below one that refuses to be opened; Windows may refuse it.
  if (HKEY below = Open(denied + "\\Below")) RegCloseKey(below);
  // Its access is back before the undo, as for a killed run undone at a later start.
  SetKeyAccess(denied, true);
  EXPECT_TRUE(UndoInstallJournal(NoService));
  EXPECT_TRUE(KeyExists(denied));
  EXPECT_FALSE(KeyExists(denied + "\\Below"));
}

TEST_F(Journal, AFileInUseWaitsForTheRestartAndItsRecordStaysUntilALaterRunFindsItDone) {
  std::optional<std::string> pendingBefore = PendingOperations();
  BeginInstallJournal(name_.c_str());
  std::string path = folder_ + "held.exe";
  NoteCreatedFile(path.c_str());
  HANDLE held = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  EXPECT_FALSE(UndoInstallJournal(NoService));
  std::optional<std::string> pending = PendingOperations();
  ASSERT_TRUE(pending.has_value());
  EXPECT_NE(pending->find("held.exe"), std::string::npos);
  EXPECT_TRUE(KeyExists(ProductKeyPath(name_) + "\\Journal"));  // kept, though its product key was new
  EXPECT_GE(ValueCount(ProductKeyPath(name_) + "\\Journal"), 1);

  CloseHandle(held);
  EXPECT_TRUE(RecoverInstallJournal(name_.c_str(), NoService));
  EXPECT_FALSE(FileExists(path));
  EXPECT_FALSE(KeyExists(ProductKeyPath(name_)));
  EXPECT_FALSE(RecoverInstallJournal(name_.c_str(), NoService));  // nothing left to recover

  // The restart-time queue as it was, so that other tests' restarts are not affected.
  HKEY session;
  RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0, KEY_SET_VALUE, &session);
  if (pendingBefore)
    RegSetValueExA(session, "PendingFileRenameOperations", 0, REG_MULTI_SZ,
                   reinterpret_cast<const BYTE*>(pendingBefore->data()), pendingBefore->size());
  else
    RegDeleteValueA(session, "PendingFileRenameOperations");
  RegCloseKey(session);
}

TEST_F(Journal, SuccessDropsTheSetAsideFilesAndTheJournal) {
  WriteFile(folder_ + "program.exe", "earlier build");
  HKEY key = Open(ProductKeyPath(name_));
  RegCloseKey(key);
  BeginInstallJournal(name_.c_str());
  DWORD error = 0;
  ASSERT_TRUE(SetAsideForReplacement((folder_ + "program.exe").c_str(), error));
  EXPECT_EQ(FileNames(folder_).size(), 1u);  // the earlier file under its set-aside name
  WriteFile(folder_ + "program.exe", "new build");
  CommitInstallJournal();
  EXPECT_FALSE(InstallJournalActive());
  EXPECT_EQ(FileNames(folder_), std::vector<std::string>{"program.exe"});
  EXPECT_EQ(ReadFileText(folder_ + "program.exe"), "new build");
  EXPECT_FALSE(KeyExists(ProductKeyPath(name_) + "\\Journal"));
  EXPECT_TRUE(KeyExists(ProductKeyPath(name_)));
}

// A kill at each step of a commit: before the journal is marked (the next start undoes the
// run whole), after the mark, and after each set-aside file has gone (the next start finishes
// the commit). Never the earlier build's files beside the new one's.
TEST_F(Journal, ACommitKilledAtAnyStepLeavesOneBuildWhole) {
  const std::vector<std::string> programs = {"help.exe", "program.exe", "service.exe"};
  struct Kill {
    const char* point;
    uint32_t number;  // for "record": counted from the journal's last record before the commit
    const char* build;
  };
  const Kill kills[] = {{"record", 0, "earlier"}, {"record", 1, "new"}, {"commit", 1, "new"},
                        {"commit", 2, "new"},     {"commit", 3, "new"}};
  for (const Kill& kill : kills) {
    SCOPED_TRACE(std::string(kill.point) + " " + std::to_string(kill.number));
    for (const std::string& program : programs) WriteFile(folder_ + program, "earlier " + program);
    BeginInstallJournal(name_.c_str());
    HKEY key = Open(ProductKeyPath(name_));
    SetRegistryText(key, "Location", "new");
    RegCloseKey(key);
    DWORD error = 0;
    for (const std::string& program : programs) {
      ASSERT_TRUE(SetAsideForReplacement((folder_ + program).c_str(), error));
      WriteFile(folder_ + program, "new " + program);
    }
    if (kill.number > 0) {
      killAt = {kill.point, kill.number};
      if (killAt.point == "record") killAt.number += NextJournalRecordIndex() - 1;
      RunUntilKilled(CommitInstallJournal);
    } else {
      CloseJournalKey(false, false);  // killed before the commit began
    }
    ASSERT_FALSE(InstallJournalActive());
    ASSERT_TRUE(KeyExists(ProductKeyPath(name_) + "\\Journal")) << "the kill point was not reached";

    EXPECT_TRUE(RecoverInstallJournal(name_.c_str(), NoService));
    EXPECT_EQ(FileNames(folder_), programs);
    for (const std::string& program : programs)
      EXPECT_EQ(ReadFileText(folder_ + program), std::string(kill.build) + " " + program);
    EXPECT_EQ(ReadValue(ProductKeyPath(name_), "Location"), std::string(kill.build) == "new" ? "new" : std::optional<std::string>());
    EXPECT_FALSE(KeyExists(ProductKeyPath(name_) + "\\Journal"));
    DeleteKeyTree(ProductKeyPath(name_));
  }
}

// A registry link below a key the run made is removed as itself: where it leads is not the
// run's, and nothing there goes.
TEST_F(Journal, ALinkBelowAKeyTheRunMadeIsNotFollowed) {
  const std::string target = std::string(kOtherKey) + "\\Target";
  HKEY key = Open(target + "\\Child");
  SetRegistryText(key, "Value", "not the run's");
  RegCloseKey(key);
  BeginInstallJournal(name_.c_str());
  key = Open(ProductKeyPath(name_));
  SetRegistryText(key, "Location", "new");
  RegCloseKey(key);
  const std::string link = ProductKeyPath(name_) + "\\Link";
  ASSERT_TRUE(MakeRegistryLink(link, target));
  ASSERT_EQ(ReadValue(link + "\\Child", "Value"), "not the run's");  // the link leads there

  UndoInstallJournal(NoService);
  EXPECT_EQ(ReadValue(target + "\\Child", "Value"), "not the run's");
  EXPECT_FALSE(KeyExists(ProductKeyPath(name_) + "\\Journal"));
  DeleteRegistryLink(link);
  DeleteKeyTree(ProductKeyPath(name_));
}

// A registry that takes no more records (its disk full) refuses every replacement with its own
// reason, and leaves the earlier file where it was. Here the journal's key goes from under the
// run, which fails its writes the same way.
TEST_F(Journal, ARecordThatCannotBeWrittenRefusesTheReplacementWithTheRegistrysReason) {
  WriteFile(folder_ + "program.exe", "earlier build");
  BeginInstallJournal(name_.c_str());
  ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, (ProductKeyPath(name_) + "\\Journal").c_str()), ERROR_SUCCESS);
  DWORD error = 0;
  EXPECT_FALSE(SetAsideForReplacement((folder_ + "program.exe").c_str(), error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_KEY_DELETED));
  EXPECT_EQ(FileNames(folder_), std::vector<std::string>{"program.exe"});
  EXPECT_EQ(ReadFileText(folder_ + "program.exe"), "earlier build");
  error = 0;
  EXPECT_FALSE(SetAsideForReplacement((folder_ + "new.exe").c_str(), error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_KEY_DELETED));
  UndoInstallJournal(NoService);
  EXPECT_FALSE(InstallJournalActive());
  EXPECT_EQ(ReadFileText(folder_ + "program.exe"), "earlier build");
}
// The registry's writes likewise: a key or a value whose undo cannot be noted is not changed.
TEST_F(Journal, ARegistryChangeWhoseUndoCannotBeNotedIsRefused) {
  HKEY key = Open(std::string(kOtherKey) + "\\Kept");
  SetRegistryText(key, "Location", "earlier");
  RegCloseKey(key);
  BeginInstallJournal(name_.c_str());
  key = Open(std::string(kOtherKey) + "\\Kept");
  ASSERT_NE(key, nullptr);
  ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, (ProductKeyPath(name_) + "\\Journal").c_str()), ERROR_SUCCESS);
  EXPECT_EQ(SetRegistryText(key, "Location", "new"), ERROR_KEY_DELETED);
  EXPECT_EQ(SetRegistryText(key, "Added", "new"), ERROR_KEY_DELETED);
  RegCloseKey(key);
  HKEY created = nullptr;
  EXPECT_EQ(CreateRegistryKey(HKEY_LOCAL_MACHINE, (std::string(kOtherKey) + "\\New").c_str(), created),
            ERROR_KEY_DELETED);
  EXPECT_EQ(created, nullptr);
  UndoInstallJournal(NoService);
  EXPECT_EQ(ReadValue(std::string(kOtherKey) + "\\Kept", "Location"), "earlier");
  EXPECT_EQ(ReadValue(std::string(kOtherKey) + "\\Kept", "Added"), std::nullopt);
  EXPECT_FALSE(KeyExists(std::string(kOtherKey) + "\\New"));
}

// An earlier value of any length or type comes back whole.
TEST_F(Journal, AnEarlierValueOfAnyLengthOrTypeIsPutBackWhole) {
  const std::string earlier(20000, 'e');
  HKEY key = Open(std::string(kOtherKey) + "\\Kept");
  SetRegistryText(key, "Long", earlier.c_str());
  SetRegistryNumber(key, "Size", 5);
  RegCloseKey(key);
  BeginInstallJournal(name_.c_str());
  key = Open(std::string(kOtherKey) + "\\Kept");
  EXPECT_EQ(SetRegistryText(key, "Long", "new"), ERROR_SUCCESS);
  EXPECT_EQ(SetRegistryNumber(key, "Size", 7), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_TRUE(UndoInstallJournal(NoService));
  HKEY read;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kOtherKey) + "\\Kept").c_str(), 0, KEY_QUERY_VALUE, &read),
            ERROR_SUCCESS);
  std::string back(30000, '\0');
  DWORD size = back.size();
  EXPECT_EQ(RegQueryValueExA(read, "Long", nullptr, nullptr, reinterpret_cast<BYTE*>(&back[0]), &size), ERROR_SUCCESS);
  DWORD number = 0, numberSize = sizeof number, type = 0;
  EXPECT_EQ(RegQueryValueExA(read, "Size", nullptr, &type, reinterpret_cast<BYTE*>(&number), &numberSize),
            ERROR_SUCCESS);
  RegCloseKey(read);
  back.resize(size ? size - 1 : 0);
  EXPECT_EQ(back, earlier);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(number, 5u);
}
// A key held open while the run opens and closes many others (as the product key is, from the
// first value to AfterInstall) still has its changes noted; and when more keys are open at
// once than the journal can name, the next one is refused rather than changed unnoted.
TEST_F(Journal, AKeyHeldOpenIsStillKnownAfterManyOthersAndOneTooManyIsRefused) {
  const std::string held = std::string(kOtherKey) + "\\Held";
  HKEY key = Open(held);
  SetRegistryText(key, "Location", "earlier");
  RegCloseKey(key);
  BeginInstallJournal(name_.c_str());
  key = Open(held);
  ASSERT_NE(key, nullptr);
  for (int i = 0; i < 60; ++i) {
    std::string path = std::string(kOtherKey) + "\\Passing\\" + std::to_string(i);
    ASSERT_EQ(WriteRegistryText(HKEY_LOCAL_MACHINE, path.c_str(), "Value", "new"), ERROR_SUCCESS) << i;
  }
  EXPECT_EQ(SetRegistryText(key, "Location", "new"), ERROR_SUCCESS);
  HKEY below = nullptr;
  EXPECT_EQ(CreateRegistryKey(key, "Below", below), ERROR_SUCCESS);
  EXPECT_EQ(SetRegistryText(below, "Value", "new"), ERROR_SUCCESS);
  CloseRegistryKey(below);

  std::vector<HKEY> open;
  LONG refusal = ERROR_SUCCESS;
  for (int i = 0; i < 100 && refusal == ERROR_SUCCESS; ++i) {
    HKEY other = nullptr;
    refusal = CreateRegistryKey(HKEY_LOCAL_MACHINE, (std::string(kOtherKey) + "\\Open\\" + std::to_string(i)).c_str(), other);
    if (other) open.push_back(other);
  }
  EXPECT_EQ(refusal, ERROR_TOO_MANY_OPEN_FILES);
  EXPECT_LT(open.size(), 100u);
  EXPECT_FALSE(KeyExists(std::string(kOtherKey) + "\\Open\\" + std::to_string(open.size())));
  for (HKEY other : open) CloseRegistryKey(other);
  CloseRegistryKey(key);

  EXPECT_TRUE(UndoInstallJournal(NoService));
  EXPECT_EQ(ReadValue(held, "Location"), "earlier");
  EXPECT_FALSE(KeyExists(held + "\\Below"));
  EXPECT_FALSE(KeyExists(std::string(kOtherKey) + "\\Passing"));
  EXPECT_FALSE(KeyExists(std::string(kOtherKey) + "\\Open"));
}
}  // namespace
