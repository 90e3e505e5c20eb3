// Payload entries to real files under Wine: lookup, targets, the four failures and their
// texts, the "Files" record, the bar's steps, and the engine's copy list.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/install_journal.h"
#include "core/registry.h"
#include "install/extraction.h"
#include "install/journal_undo.h"
#include "payload/inflate.h"
#include "setup/program_folder.h"
#include "support/windows_support.h"
#include "tests/wine/install/fixture.h"

using namespace fixture;

namespace {
// Nothing here notes a service.
bool NoService(const JournalRecord&) { return true; }

// Gives each test its own folders and product key, both named after the test, and a progress bar
// that counts files. The shared context points at product_, which lives only as long as the test,
// so each SetUp has to set the descriptor anew. Files stay on the disk after a test; only the
// registry key is cleared at the next start.
class Extraction : public ::testing::Test {
 protected:
  void SetUp() override {
    InitEngine();
    testName_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    programDir_ = "C:\\extraction\\" + testName_ + "\\program\\";
    dataDir_ = "C:\\extraction\\" + testName_ + "\\data\\";
    MakeDirectories(programDir_);
    MakeDirectories(dataDir_);
    SetText(context.programDir, programDir_);
    SetText(context.dataDir, "");
    SetText(context.baseName, product_.GetBaseName());
    SetText(context.uninstallerName, "unins.exe");
    SetText(context.registryName, "Extraction " + testName_);
    context.descriptor = &product_;
    context.mainWindow = nullptr;
    DeleteKeyTree(ProductKeyPath(context.registryName));
    HKEY productKey;
    // The Installed key is opened through the product key, whose handle is then no longer needed.
    // RecordInstalled opens its own subkeys below context.installedKey.
    CreateRegistryKey(HKEY_LOCAL_MACHINE, ProductKeyPath(context.registryName).c_str(), productKey);
    CreateRegistryKey(productKey, "Installed", context.installedKey);
    RegCloseKey(productKey);
    // Subkeys start as null so that the first record opens them under this test's key; a handle
    // from elsewhere would send the values to another product.
    for (HKEY& subkey : context.installedSubkeys) subkey = nullptr;

    // A stand-in for the progress dialog: a window whose control 102 is a progress bar.
    context.progressDialog = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 300, 40, nullptr, nullptr,
                                             GetModuleHandleA(nullptr), nullptr);
    bar_ = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 20, context.progressDialog,
                           reinterpret_cast<HMENU>(102), GetModuleHandleA(nullptr), nullptr);
    // With a range of 0 to 100 and a step of 1, the bar's position is the number of files handled
    // so far, which the tests read as a count.
    SendMessageA(bar_, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SendMessageA(bar_, PBM_SETSTEP, 1, 0);
  }

  void TearDown() override {
    // Destroying the parent destroys the bar with it, so bar_ needs no call of its own.
    DestroyWindow(context.progressDialog);
    context.progressDialog = nullptr;
    for (HKEY& subkey : context.installedSubkeys) {
      if (subkey) RegCloseKey(subkey);
      subkey = nullptr;
    }
    RegCloseKey(context.installedKey);
    context.installedKey = nullptr;
  }

  int BarPosition() const { return static_cast<int>(SendMessageA(bar_, PBM_GETPOS, 0, 0)); }
  std::string FilesKey() const { return ProductKeyPath(context.registryName) + "\\Installed\\Files"; }
  std::string DirectoriesKey() const { return ProductKeyPath(context.registryName) + "\\Installed\\Directories"; }

  // Runs extraction with every message box answered; returns its texts.
  template <typename Run>
  std::vector<std::string> WithBoxes(Run run) {
    // The watcher has to exist before run starts: a message box is modal and would hold run up
    // until somebody answered it. An empty list of texts therefore means that no box was shown.
    BoxWatcher watcher;
    run();
    return watcher.Texts();
  }

  TestProduct product_;
  std::string testName_, programDir_, dataDir_;
  HWND bar_ = nullptr;
};

using Texts = std::vector<std::string>;

TEST_F(Extraction, AnEntryIsFoundByItsUpperCaseName) {
  // The wanted entry stands second and in lower case, so the lookup must go past the first one and
  // ignore case. The recorded path keeps the spelling the caller asked for.
  Payload payload({Stored("other.exe", "other"), Stored("qxtarvr.exe", "service program")});
  payload.Install();
  bool result = false;
  EXPECT_EQ(WithBoxes([&] { result = ExtractFile("QXTARVR.EXE", false, true); }), Texts{});
  EXPECT_TRUE(result);
  EXPECT_EQ(ReadFileText(programDir_ + "QXTARVR.EXE"), "service program");
  EXPECT_EQ(ReadValue(FilesKey(), "QXTARVR.EXE"), programDir_ + "QXTARVR.EXE");
  EXPECT_EQ(BarPosition(), 1);
}

TEST_F(Extraction, ACompressedEntryIsDecodedIntoItsFile) {
  // The size given with the stream is that of the decoded text, and the decoder must produce
  // exactly that many bytes.
  Payload payload({Compressed("packed.txt", kCompressedStream, static_cast<uint32_t>(kCompressedText.size()))});
  payload.Install();
  bool result = false;
  EXPECT_EQ(WithBoxes([&] { result = ExtractFile("packed.txt", false, false); }), Texts{});
  EXPECT_TRUE(result);
  EXPECT_EQ(ReadFileText(programDir_ + "packed.txt"), kCompressedText);
  // Not recorded: the Files subkey was never needed.
  EXPECT_EQ(ValueCount(FilesKey()), -1);
}

TEST_F(Extraction, TargetsAndTheirDirectories) {
  Payload payload({Stored("data.txt", "data"), Stored("conf.ini", "settings")});
  payload.Install();
  // The subdirectories are made here because ExtractFile does not make them: a target in an absent
  // one fails with error 3, as AFileThatCannotBeCreated shows.
  MakeDirectories(programDir_ + "sub");
  MakeDirectories(dataDir_ + "sub");
  struct Case {
    const char* dataDir;  // what context.dataDir holds
    const char* targetName;
    bool toDataDir;
    std::string written;
  } cases[] = {
      {"", "sub\\data.txt", false, programDir_ + "sub\\data.txt"},
      {"", "conf.ini", true, programDir_ + "conf.ini"},  // no dataDir: the program directory
      {"data", "conf.ini", true, dataDir_ + "conf.ini"},
      {"data", "sub\\data.txt", true, dataDir_ + "sub\\data.txt"},
      {"data", "data.txt", false, programDir_ + "data.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.targetName) + (c.toDataDir ? " to the data directory" : "") + " with dataDir '" +
                 c.dataDir + "'");
    // The word "data" in the table only marks the cases with a data directory; the real path is
    // put in here, as it depends on the test's name.
    SetText(context.dataDir, *c.dataDir ? dataDir_ : "");
    // Removes what an earlier run may have left, so a file found afterwards was written by this
    // case.
    DeleteFileA(c.written.c_str());
    bool result = false;
    EXPECT_EQ(WithBoxes([&] { result = ExtractFile(c.targetName, c.toDataDir, true); }), Texts{});
    EXPECT_TRUE(result);
    EXPECT_TRUE(ReadFileText(c.written).has_value());
    // The value is named by the whole target name, subdirectory included, while the payload is
    // searched by the last part: "sub\data.txt" is filled from the entry "data.txt".
    EXPECT_EQ(ReadValue(FilesKey(), c.targetName), c.written);
  }
  EXPECT_EQ(ReadFileText(programDir_ + "sub\\data.txt"), "data");
  EXPECT_EQ(ReadFileText(dataDir_ + "conf.ini"), "settings");
}

TEST_F(Extraction, AnExistingFileIsReplaced) {
  Payload payload({Stored("ExTest.exe", "new")});
  payload.Install();
  HANDLE old = CreateFileA((programDir_ + "ExTest.exe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written;
  WriteFile(old, "a longer old program", 20, &written, nullptr);
  CloseHandle(old);
  bool result = false;
  EXPECT_EQ(WithBoxes([&] { result = ExtractFile("ExTest.exe", false, true); }), Texts{});
  EXPECT_TRUE(result);
  // The old file held 20 bytes and the new one has 3. The exact comparison would show any tail of
  // the old content behind the new.
  EXPECT_EQ(ReadFileText(programDir_ + "ExTest.exe"), "new");
}

// Each failure shows its message naming the file alone, leaves its "Files" value, and steps
// the bar all the same.
TEST_F(Extraction, FailuresBeforeTheFileIsWritten) {
  // In binary 0x07 is 111: read from the lowest bit, a set final bit and then block type 3, which
  // Deflate reserves.
  std::vector<uint8_t> reservedBlockType = {0x07};  // final block of type 3
  std::vector<uint8_t> shortStream(kCompressedStream);
  Entry beyondData = Stored("beyond.bin", "0123456789");
  // The entry's 10 bytes are said to start at offset 100000, far behind the end of this small
  // payload, so the start alone has to be refused.
  beyondData.dataOffset = 100000;
  Entry overrunning = Stored("overrun.bin", "0123456789");
  // Both sizes become 20, so the entry still looks like a consistent stored file, and only the
  // check against the payload's end can refuse it.
  overrunning.size = overrunning.packedSize.emplace(20);  // the last entry: 20 bytes would run past the end
  Payload payload({Stored("empty.bin", ""), Compressed("short.txt", kCompressedStream, 300),
                   Compressed("long.txt", kCompressedStream, 100), Compressed("reserved.bin", reservedBlockType, 10),
                   beyondData, overrunning});
  payload.Install();
  const std::string corrupted = "The file has been corrupted in transfer.\r\nRedownload the installer.";
  struct Case {
    const char* targetName;
    std::string message;
  } cases[] = {
      {"sub\\missing.dll", "The missing.dll cannot be installed because the source is missing."},
      {"empty.bin", "Not enough memory!"},
      {"short.txt", corrupted},     // the stream ends before size bytes
      {"long.txt", corrupted},      // the stream holds more than size bytes
      {"reserved.bin", corrupted},  // no block can be decoded
      {"beyond.bin", corrupted},
      {"overrun.bin", corrupted},
  };
  int steps = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.targetName);
    // Starts as true, so the false expected below must come from ExtractFile.
    bool result = true;
    EXPECT_EQ(WithBoxes([&] { result = ExtractFile(c.targetName, false, true); }), Texts{c.message});
    EXPECT_FALSE(result);
    EXPECT_FALSE(FileExists(programDir_ + c.targetName));
    EXPECT_EQ(ReadValue(FilesKey(), c.targetName), programDir_ + c.targetName);
    EXPECT_EQ(BarPosition(), ++steps);
  }
}

TEST_F(Extraction, AFileThatCannotBeCreated) {
  Payload payload({Stored("locked.bin", "new content"), Stored("nowhere.txt", "text")});
  payload.Install();
  std::string locked = programDir_ + "locked.bin";
  // CREATE_ALWAYS leaves an empty file, and the handle shares reading only. Replacing the file
  // then fails with error 32, a sharing violation, and the empty content read later shows that
  // nothing was written.
  HANDLE held = CreateFileA(locked.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  bool result = true;
  EXPECT_EQ(WithBoxes([&] { result = ExtractFile("locked.bin", false, true); }),
            Texts{"The locked.bin cannot be created.\r\nWindows Error #32."});
  EXPECT_FALSE(result);
  CloseHandle(held);
  EXPECT_EQ(ReadFileText(locked), "");
  EXPECT_EQ(ReadValue(FilesKey(), "locked.bin"), locked);

  // A subdirectory that does not exist: the path is not found.
  EXPECT_EQ(WithBoxes([&] { result = ExtractFile("absent\\nowhere.txt", false, true); }),
            Texts{"The nowhere.txt cannot be created.\r\nWindows Error #3."});
  EXPECT_FALSE(result);
  EXPECT_EQ(BarPosition(), 2);
}

// What the journal cannot note, the undo could not remove: a temporary file is removed again
// before any of its data is written, and the file counts as not created with the registry's
// reason; a program folder is not made.
TEST_F(Extraction, AFileOrFolderTheJournalCannotNoteIsNotMade) {
  Payload payload({Stored("unnoted.bin", "new content")});
  payload.Install();
  // The journal is begun and its key then deleted beneath it. Writes through a handle to a deleted
  // key fail with error 1018, which is the number the message must carry.
  ASSERT_EQ(BeginInstallJournal(context.registryName), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, (ProductKeyPath(context.registryName) + "\\Journal").c_str()),
            ERROR_SUCCESS);
  bool result = true;
  EXPECT_EQ(WithBoxes([&] { result = ExtractFile("unnoted.bin", false, true); }),
            Texts{"The unnoted.bin cannot be created.\r\nWindows Error #1018."});
  EXPECT_FALSE(result);
  // An empty folder shows that the temporary file is gone too, not just that the target is
  // missing.
  EXPECT_EQ(FileNames(programDir_), std::vector<std::string>{});
  const std::string folder = programDir_ + "new\\";
  // The second half points the program folder at a directory that does not exist yet, so
  // TakeProgramFolder would have to make it and note it in the same broken journal.
  SetText(context.programDir, folder);
  EXPECT_EQ(WithBoxes([&] { result = TakeProgramFolder(nullptr, true); }),
            Texts{"Setup cannot use the folder\r\n" + folder +
                  "\r\nbecause it cannot be created.\r\n\r\nSetup has changed nothing. Choose another folder and run "
                  "Setup again."});
  EXPECT_FALSE(result);
  EXPECT_FALSE(DirectoryExists(folder.c_str()));
  // Undoes the journal begun above, so that it does not reach into the next test.
  UndoInstallJournal(NoService);
}

TEST_F(Extraction, ATargetPathOfMoreThan260CharactersIsRefused) {
  Payload payload({Stored("fits.txt", "fits"), Stored("toolong.txt", "too long")});
  payload.Install();
  // A directory that leaves room for exactly "fits.txt" within 260 characters.
  std::string deep = "C:\\extraction\\" + testName_ + "\\";
  // Room is left for the 8 characters of "fits.txt" and the closing backslash. The directory comes
  // to 252 characters and the file's path to 260; "toolong.txt", with 11, would reach 263.
  deep += std::string(260 - 8 - 1 - deep.size(), 'd') + "\\";
  ASSERT_EQ(deep.size() + 8, 260u);
  MakeDirectories(deep);
  SetText(context.programDir, deep);
  bool result = false;
  EXPECT_EQ(WithBoxes([&] { result = ExtractFile("fits.txt", false, true); }), Texts{});
  EXPECT_TRUE(result);
  EXPECT_EQ(ReadFileText(deep + "fits.txt"), "fits");

  EXPECT_EQ(WithBoxes([&] { result = ExtractFile("toolong.txt", false, true); }),
            Texts{"The toolong.txt cannot be installed because the path is too long."});
  EXPECT_FALSE(result);
  EXPECT_FALSE(FileExists(deep + "toolong.txt"));
  // This refusal comes before the record: unlike the failures in the tests above, it leaves no
  // "Files" value. The bar still takes its step.
  EXPECT_EQ(ReadValue(FilesKey(), "toolong.txt"), std::nullopt);
  EXPECT_EQ(BarPosition(), 2);
}

// The engine's copy list, in order, for the product kinds it knows.
TEST_F(Extraction, TheCopyListWritesTheProductsFilesThenTheExtraOnes) {
  // The entry "brnq.exe" becomes the product's uninstaller and is written under
  // context.uninstallerName, here "unins.exe". The other names are built from the base name.
  Payload payload({Stored("brnq.exe", "uninstaller"), Stored("extest.exe", "main"), Stored("extesth.exe", "help"),
                   Stored("extra.dll", "extra"), Stored("extest.hlp", "help file")});
  payload.Install();
  // With both flags the help is the program named by the base name and "h.exe". The payload also
  // holds a .hlp file, which must then stay unused.
  product_.flags = HasHelp | HelpIsProgram;
  std::vector<int> positionsSeenByExtra;
  product_.copyExtra = [&] {
    // Notes the bar's position when the product's own copy step runs. The single 3 expected below
    // proves that it runs once, after the uninstaller, the main program and the help.
    positionsSeenByExtra.push_back(BarPosition());
    return ExtractFile("EXTRA.DLL", false, true);
  };
  bool result = false;
  EXPECT_EQ(WithBoxes([&] { result = CopyProductFiles(); }), Texts{});
  EXPECT_TRUE(result);
  EXPECT_EQ(positionsSeenByExtra, std::vector<int>{3});
  EXPECT_EQ(BarPosition(), 4);
  // The first element spells out std::pair because the loop's type is deduced from it; the bare
  // braces that follow are then converted to that type.
  for (auto [name, content] : {std::pair{"unins.exe", "uninstaller"}, {"ExTest.exe", "main"}, {"ExTesth.exe", "help"},
                               {"EXTRA.DLL", "extra"}}) {
    EXPECT_EQ(ReadFileText(programDir_ + name), content) << name;
    EXPECT_EQ(ReadValue(FilesKey(), name), programDir_ + name) << name;
  }
  // Exactly four values means that nothing else was recorded, such as the help file that was not
  // copied.
  EXPECT_EQ(ValueCount(FilesKey()), 4);
  EXPECT_FALSE(FileExists(programDir_ + "ExTest.hlp"));
  EXPECT_EQ(ReadValue(DirectoriesKey(), "Target"), programDir_);
}

TEST_F(Extraction, AHelpFileIsListedWithItsIndexFile) {
  Payload payload({Stored("brnq.exe", "uninstaller"), Stored("extest.exe", "main"), Stored("extest.hlp", "help")});
  payload.Install();
  product_.flags = HasHelp;
  bool result = false;
  EXPECT_EQ(WithBoxes([&] { result = CopyProductFiles(); }), Texts{});
  EXPECT_TRUE(result);
  EXPECT_EQ(ReadFileText(programDir_ + "ExTest.hlp"), "help");
  // Windows Help creates the .gid file beside the .hlp later, so the name is recorded in advance
  // though no such file exists now. It takes no step of the bar either: three files, position 3.
  EXPECT_EQ(ReadValue(FilesKey(), "ExTest.gid"), programDir_ + "ExTest.gid");
  EXPECT_FALSE(FileExists(programDir_ + "ExTest.gid"));
  EXPECT_EQ(product_.copyExtraCalls, 1);
  EXPECT_EQ(BarPosition(), 3);
}

TEST_F(Extraction, WithoutHelpOnlyTheUninstallerAndTheMainProgram) {
  // The help program is in the payload, so its absence from the folder comes from the flags and
  // not from a missing source.
  Payload payload({Stored("brnq.exe", "uninstaller"), Stored("extest.exe", "main"), Stored("extesth.exe", "help")});
  payload.Install();
  product_.flags = HelpIsProgram;  // without HasHelp it means nothing
  bool result = false;
  EXPECT_EQ(WithBoxes([&] { result = CopyProductFiles(); }), Texts{});
  EXPECT_TRUE(result);
  EXPECT_FALSE(FileExists(programDir_ + "ExTesth.exe"));
  EXPECT_EQ(ValueCount(FilesKey()), 2);
  EXPECT_EQ(BarPosition(), 2);
}

TEST_F(Extraction, TheFirstFailureEndsTheCopyList) {
  // The main program is left out. The uninstaller succeeds and takes step 1, the main program
  // fails at step 2, and the help program, though present, is not reached.
  Payload payload({Stored("brnq.exe", "uninstaller"), Stored("extesth.exe", "help")});
  payload.Install();
  product_.flags = HasHelp | HelpIsProgram;
  bool result = true;
  EXPECT_EQ(WithBoxes([&] { result = CopyProductFiles(); }),
            Texts{"The ExTest.exe cannot be installed because the source is missing."});
  EXPECT_FALSE(result);
  EXPECT_EQ(product_.copyExtraCalls, 0);
  EXPECT_FALSE(FileExists(programDir_ + "ExTesth.exe"));
  // The target directory is recorded only once the engine's own files are all copied, so a list
  // that ends early has none.
  EXPECT_EQ(ReadValue(DirectoriesKey(), "Target"), std::nullopt);
  EXPECT_EQ(ReadValue(FilesKey(), "ExTest.exe"), programDir_ + "ExTest.exe");
  EXPECT_EQ(BarPosition(), 2);
}

TEST_F(Extraction, AFailedExtraCopyFailsTheListButTheTargetIsRecorded) {
  Payload payload({Stored("brnq.exe", "uninstaller"), Stored("extest.exe", "main")});
  payload.Install();
  product_.copyExtra = [] { return ExtractFile("EXTRA.DLL", false, true); };
  bool result = true;
  EXPECT_EQ(WithBoxes([&] { result = CopyProductFiles(); }),
            Texts{"The EXTRA.DLL cannot be installed because the source is missing."});
  EXPECT_FALSE(result);
  // The contrast to TheFirstFailureEndsTheCopyList: the engine's own files were copied, so the
  // target is recorded even though the product's extra step then fails and makes the whole list
  // fail.
  EXPECT_EQ(ReadValue(DirectoriesKey(), "Target"), programDir_);
}

TEST_F(Extraction, AnAddOnExtractsOnlyItsExtraFiles) {
  Payload payload({Stored("brnq.exe", "uninstaller"), Stored("extest.exe", "main"), Stored("addon.dll", "add-on")});
  payload.Install();
  // The help flags are set as well, to show that AddOn overrides them. The payload holds an
  // uninstaller and a main program, so only the flag keeps them from being written.
  product_.flags = AddOn | HasHelp | HelpIsProgram;
  // With an empty base name the main program would be called ".exe", a name the test looks for
  // below.
  SetText(context.baseName, "");
  product_.copyExtra = [] { return ExtractFile("addon.dll", false, true); };
  bool result = false;
  EXPECT_EQ(WithBoxes([&] { result = CopyProductFiles(); }), Texts{});
  EXPECT_TRUE(result);
  EXPECT_EQ(product_.copyExtraCalls, 1);
  EXPECT_EQ(ReadFileText(programDir_ + "addon.dll"), "add-on");
  EXPECT_FALSE(FileExists(programDir_ + "unins.exe"));
  EXPECT_FALSE(FileExists(programDir_ + ".exe"));
  EXPECT_EQ(ValueCount(FilesKey()), 1);
  EXPECT_EQ(ReadValue(DirectoriesKey(), "Target"), programDir_);
  EXPECT_EQ(BarPosition(), 1);
}

TEST_F(Extraction, ABaseNameTooLongForItsFileNamesIsRefused) {
  Payload payload({Stored("brnq.exe", "uninstaller")});
  payload.Install();
  // The longest name built from the base name adds "h.exe": 26 + 5 = 31 characters. With the extra
  // "x" it would be 32, which is refused.
  std::string longest(26, 'n');
  SetText(context.baseName, longest + "x");
  bool result = true;
  EXPECT_EQ(WithBoxes([&] { result = CopyProductFiles(); }),
            Texts{"The " + longest + "x.exe cannot be installed because its name is too long."});
  EXPECT_FALSE(result);
  // The length is checked before the first copy: no uninstaller is written, the extra step is not
  // called and the bar has not moved.
  EXPECT_FALSE(FileExists(programDir_ + "unins.exe"));
  EXPECT_EQ(product_.copyExtraCalls, 0);
  EXPECT_EQ(BarPosition(), 0);

  // 26 characters still fit baseName + "h.exe": the list runs and meets the missing program.
  SetText(context.baseName, longest);
  EXPECT_EQ(WithBoxes([&] { result = CopyProductFiles(); }),
            Texts{"The " + longest + ".exe cannot be installed because the source is missing."});
  // The uninstaller comes first in the list, so its presence shows that the name passed the check
  // and the copying began.
  EXPECT_EQ(ReadFileText(programDir_ + "unins.exe"), "uninstaller");
}

// Run by extraction_disk_full.sh, which maps QX_FULL_DRIVE onto a filesystem of 64 KiB. The
// file that does not fit leaves nothing behind: an earlier version stays as it was, and no
// temporary file is left on the drive.
TEST_F(Extraction, ADiskThatFillsUpMidWrite) {
  const char* drive = getenv("QX_FULL_DRIVE");
  if (!drive) GTEST_SKIP() << "needs the small drive that extraction_disk_full.sh maps";
  // 1 MiB against a drive of 64 KiB: the file cannot fit, whatever the filesystem keeps for
  // itself, while "small.txt" can.
  std::string big(1 << 20, 'b');
  Payload payload({Stored("big.bin", big), Stored("small.txt", "fits")});
  payload.Install();
  // The drive's text is used as a directory and joined directly with file names, so the variable
  // has to end with a backslash.
  SetText(context.programDir, drive);
  std::string earlier = std::string(drive) + "big.bin";
  HANDLE file = CreateFileA(earlier.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written;
  WriteFile(file, "earlier version", 15, &written, nullptr);
  CloseHandle(file);
  bool result = false;
  EXPECT_EQ(WithBoxes([&] { result = ExtractFile("small.txt", false, true); }), Texts{});
  EXPECT_TRUE(result);
  // Error 112 is the one for a full disk. The message says "copied" and not "created", since the
  // file could be made and only its data did not fit.
  EXPECT_EQ(WithBoxes([&] { result = ExtractFile("big.bin", false, true); }),
            Texts{"The big.bin cannot be copied.\r\nWindows Error #112."});
  EXPECT_FALSE(result);
  EXPECT_EQ(ReadFileText(earlier), "earlier version");
  EXPECT_EQ(FileNames(drive), (std::vector<std::string>{"big.bin", "small.txt"}));
  // The record still names big.bin, which is on the drive as the earlier version.
  EXPECT_EQ(ReadValue(FilesKey(), "big.bin"), earlier);
  EXPECT_EQ(BarPosition(), 2);
}

// A raw Deflate stream of content, as zlib writes it at its fastest level.
std::vector<uint8_t> Deflated(const std::string& content) {
  z_stream stream = {};
  // A negative window size makes zlib write raw Deflate data with a 32 KiB window and no header or
  // checksum around it, the form the payload's compressed entries have.
  deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives enough room for the worst case, so the single call with Z_FINISH completes
  // the stream. The buffer is cut to the bytes really written afterwards.
  std::vector<uint8_t> packed(deflateBound(&stream, content.size()));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  stream.avail_in = static_cast<uInt>(content.size());
  stream.next_out = packed.data();
  stream.avail_out = static_cast<uInt>(packed.size());
  deflate(&stream, Z_FINISH);
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  return packed;
}

// Several MB that compress without being trivial: numbered lines among pseudo-random bytes.
std::string LargeContent(size_t size) {
  std::string content;
  content.reserve(size);
  // The fixed start makes the content the same in every run. The generator relies on unsigned
  // arithmetic wrapping at 32 bits.
  uint32_t state = 12345;
  for (int line = 0; content.size() < size; ++line) {
    content += "line " + std::to_string(line) + " of a large file\r\n";
    // The top eight bits of each state become one byte. Forty such bytes a line hardly compress,
    // while the text before them does, so the packed stream stays large but is still smaller than
    // its content.
    for (int i = 0; i < 40; ++i) content += static_cast<char>((state = state * 1103515245 + 12345) >> 24);
  }
  // The loop stops after the line that passes size, so the last line is cut to give the exact
  // length.
  content.resize(size);
  return content;
}

// A failed file never replaces an earlier one, and nothing of it stays in the folder.
TEST_F(Extraction, AFailedFileLeavesTheEarlierVersionUntouched) {
  std::string large = LargeContent(3 << 20);
  std::vector<uint8_t> truncated = Deflated(large);
  // Half of a 3 MiB file's stream decodes correctly before it runs out, so the failure comes when
  // much of the file has already been produced.
  truncated.resize(truncated.size() / 2);
  Payload payload({Compressed("short.txt", kCompressedStream, 300), Compressed("long.txt", kCompressedStream, 100),
                   Compressed("reserved.bin", {0x07}, 10), Compressed("cut.bin", truncated, large.size()),
                   Stored("held.bin", "new content")});
  payload.Install();
  const std::string corrupted = "The file has been corrupted in transfer.\r\nRedownload the installer.";
  struct Case {
    const char* targetName;
    std::string message;
    bool held;  // another program holds the earlier file open without write sharing
  } cases[] = {
      {"short.txt", corrupted, false},
      {"long.txt", corrupted, false},
      {"reserved.bin", corrupted, false},
      {"cut.bin", corrupted, false},  // the stream ends a long way into the file
      {"held.bin", "The held.bin cannot be created.\r\nWindows Error #32.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.targetName);
    std::string target = programDir_ + c.targetName;
    HANDLE earlier = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written;
    WriteFile(earlier, "earlier version", 15, &written, nullptr);
    CloseHandle(earlier);
    // The held case opens the earlier file after its writer has closed it, sharing reading only,
    // so the new file cannot take its place.
    HANDLE held = c.held ? CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)
                         : INVALID_HANDLE_VALUE;
    bool result = true;
    EXPECT_EQ(WithBoxes([&] { result = ExtractFile(c.targetName, false, true); }), Texts{c.message});
    EXPECT_FALSE(result);
    // Must be closed before the clean-up below: the handle does not share deletion, so DeleteFileA
    // would fail and the file would show up in the next case's listing.
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    EXPECT_EQ(ReadFileText(target), "earlier version");
    // The folder holds the earlier file and nothing else, so the temporary file is gone as well.
    // The loop deletes the earlier file at its end to keep this list valid for each case.
    EXPECT_EQ(FileNames(programDir_), std::vector<std::string>{c.targetName});
    DeleteFileA(target.c_str());
  }
}

// What the thread's window saw while a large file was being written.
struct SeenDuringCopy {
  // The starting values are the failing ones: no message, a target that exists, a position of -1.
  // If the window's message is not handled during the copy, the expectations fail.
  int messages = 0;
  bool targetExisted = true;
  std::vector<std::string> files;
  long long barPosition = -1, barTop = 0;  // the bar's position and the top of its range
};
// Global because a window procedure receives only its four parameters. The test resets it before
// each case.
SeenDuringCopy seenDuringCopy;

// A temporary file's name is drawn at random: the names with its form are shown as this,
// sorted with the others.
const char kTemporary[] = "(temporary)";
std::vector<std::string> TemporaryNamesMarked(std::vector<std::string> names) {
  for (std::string& name : names) {
    // The form is "~qx", 8 lower-case hexadecimal digits and ".tmp": 3 + 8 + 4 = 15 characters.
    // The search from position 3 must stop at 11, the dot, so all eight are digits. "~qx1.tmp" has
    // only 8 characters and keeps its name.
    bool temporary = name.size() == 15 && name.compare(0, 3, "~qx") == 0 && name.compare(11, 4, ".tmp") == 0 &&
                     name.find_first_not_of("0123456789abcdef", 3) == 11;
    if (temporary) name = kTemporary;
  }
  // Sorted after the renaming, because "(" comes before letters and "~": the marked name then
  // stands first, as the expected lists have it.
  std::sort(names.begin(), names.end());
  return names;
}
std::string watchedTarget, watchedDirectory;
HWND watchedBar = nullptr;

// Takes a snapshot of the folder and the bar when WM_APP arrives. The message is dispatched on the
// test's own thread from inside ExtractFile, so the snapshot shows the middle of a copy and needs
// no locking.
LRESULT CALLBACK WatchingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) {
    SeenDuringCopy& seen = seenDuringCopy;
    ++seen.messages;
    seen.targetExisted = FileExists(watchedTarget);
    seen.files = FileNames(watchedDirectory);
    // With FALSE the message returns the upper end of the range. It is read together with the
    // position because the range may differ while a file is being written.
    seen.barTop = SendMessageA(watchedBar, PBM_GETRANGE, FALSE, 0);
    seen.barPosition = SendMessageA(watchedBar, PBM_GETPOS, 0, 0);
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// While a large file is written, the thread's messages are handled and the bar moves within
// the file's own step; the file appears under its name only once it is whole, and the bar ends
// where its step puts it, on its own range.
TEST_F(Extraction, ALargeFileIsWrittenAsItIsDecodedWithTheSetupResponsive) {
  // Covers both ways of writing: 24 MiB that must be decoded and the first 8 MiB of the same
  // content stored as it is.
  std::string large = LargeContent(24 << 20);
  std::string stored = large.substr(0, 8 << 20);
  Payload payload({Compressed("large.bin", Deflated(large), static_cast<uint32_t>(large.size())),
                   Stored("stored.bin", stored), Stored("~qx1.tmp", "named like a temporary file")});
  payload.Install();
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = WatchingProcedure;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "ExtractionWatcher";
  RegisterClassA(&windowClass);
  // The window is not visible; it exists only to receive the posted message.
  HWND window = CreateWindowExA(0, "ExtractionWatcher", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  watchedDirectory = programDir_;
  watchedBar = bar_;
  // Starting at 10 rather than 0 shows that progress within a file is added to the steps already
  // taken.
  SendMessageA(bar_, PBM_SETPOS, 10, 0);
  struct Case {
    const char* name;
    std::vector<std::string> filesDuring;  // what the folder holds while the file is written
  } cases[] = {
      {"large.bin", {kTemporary}},
      {"stored.bin", {kTemporary, "large.bin"}},
      {"~qx1.tmp", {kTemporary, "large.bin", "stored.bin"}},  // never written under its own name first
  };
  int steps = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the message is posted, since the window procedure looks for this path.
    watchedTarget = programDir_ + c.name;
    seenDuringCopy = SeenDuringCopy{};
    // Posted, not sent: the message waits in the queue until ExtractFile handles messages itself,
    // which is what the case checks.
    PostMessageA(window, WM_APP, 0, 0);
    bool result = false;
    EXPECT_EQ(WithBoxes([&] { result = ExtractFile(c.name, false, true); }), Texts{});
    EXPECT_TRUE(result);
    const SeenDuringCopy& seen = seenDuringCopy;
    EXPECT_EQ(seen.messages, 1);
    EXPECT_FALSE(seen.targetExisted);
    EXPECT_EQ(TemporaryNamesMarked(seen.files), c.filesDuring);
    // Past the step before the file's own, and at most at the file's step (a file written in
    // one run is done at its first).
    EXPECT_GT(seen.barPosition * 100, steps * seen.barTop);
    EXPECT_LE(seen.barPosition * 100, (steps + 1) * seen.barTop);
    EXPECT_EQ(BarPosition(), ++steps);
    // Whatever range the bar had during the copy, its top is back at 100, so the next file's step
    // again counts as one.
    EXPECT_EQ(SendMessageA(bar_, PBM_GETRANGE, FALSE, 0), 100);
  }
  EXPECT_EQ(ReadFileText(programDir_ + "large.bin"), large);
  EXPECT_EQ(ReadFileText(programDir_ + "stored.bin"), stored);
  EXPECT_EQ(ReadFileText(programDir_ + "~qx1.tmp"), "named like a temporary file");
  EXPECT_EQ(FileNames(programDir_), (std::vector<std::string>{"large.bin", "stored.bin", "~qx1.tmp"}));
  DestroyWindow(window);
}

// Counts the WM_APP messages that reach the window; global for the same reason as seenDuringCopy.
int appMessagesHandled = 0;
LRESULT CALLBACK CountingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) ++appMessagesHandled;
  return DefWindowProcA(window, message, wParam, lParam);
}

// Messages waiting in the thread's queue are handled after each file.
TEST_F(Extraction, TheMessageQueueIsDrainedAfterEachFile) {
  Payload payload({Stored("a.txt", "a")});
  payload.Install();
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = CountingProcedure;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "ExtractionCounter";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, "ExtractionCounter", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  // All three are queued before the extraction, and the test runs no message loop of its own, so
  // the count of 3 comes from the handling inside ExtractFile.
  for (int i = 0; i < 3; ++i) PostMessageA(window, WM_APP, 0, 0);
  bool result = false;
  EXPECT_EQ(WithBoxes([&] { result = ExtractFile("a.txt", false, false); }), Texts{});
  EXPECT_TRUE(result);
  EXPECT_EQ(appMessagesHandled, 3);
  MSG left;
  // Looks without removing: no message may be left in the queue once the file is done.
  EXPECT_FALSE(PeekMessageA(&left, nullptr, 0, 0, PM_NOREMOVE));
  DestroyWindow(window);
}

// The setup's own decoder copies stored blocks 16 bytes at a time where the system reports
// SSE2: at every alignment of source and destination, and at lengths beside the wide copy's
// thresholds, whole and through a window, the bytes are those of the string move.
TEST(WideCopies, StoredBlocksDecodeAlikeAtEveryAlignment) {
  ASSERT_TRUE(IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE)) << "no SSE2: the wide copy is not tried";
  const InflateMemory memory = {[](int32_t size) -> void* { return malloc(size); }, [](void* block) { free(block); }};
  // The narrow copy runs first and the wide one second, with the same expectations. SetWideCopies
  // is not set back, so the wide copy stays on after the test.
  for (bool wide : {false, true}) {
    SetWideCopies(wide);
    // 65535 is the longest a stored block can be, as its length field has 16 bits.
    for (int32_t length : {127, 128, 129, 191, 192, 4113, 65535}) {
      std::vector<uint8_t> data(length);
      // The product alone repeats every 256 bytes. Adding i >> 8 makes each stretch of 256 differ
      // from the one before, so a piece copied from the wrong place shows, and adding the length
      // varies the data between rounds.
      for (int32_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(i * 131 + (i >> 8) + length);
      for (int32_t shift = 0; shift < 32; ++shift) {
        // Two stored blocks, the last one marked final.
        std::vector<uint8_t> stream(shift);
        for (int32_t block = 0; block < 2; ++block) {
          // The byte 0 or 1 is the whole block header: the lowest bit marks the final block, and
          // the type bits, both zero, mean stored. The remaining bits are padding up to the next
          // byte.
          stream.push_back(block);
          uint16_t size = static_cast<uint16_t>(length);
          // Writes the length and its complement, low byte first. For 127 the four bytes are 7F 00
          // 80 FF; a decoder can reject a block where the two do not match.
          for (uint16_t half : {size, static_cast<uint16_t>(~size)}) stream.push_back(half & 0xFF), stream.push_back(half >> 8);
          stream.insert(stream.end(), data.begin(), data.end());
        }
        std::vector<uint8_t> out(2 * length + 64, 0);
        // 7 has no common factor with 32, so the 32 shifts give 32 different destination offsets,
        // paired with other source offsets: shift 1 goes to 7, shift 5 to 3. The 64 spare bytes
        // cover the largest offset, 31.
        uint8_t* destination = out.data() + (shift * 7) % 32;
        const uint8_t* source = stream.data() + shift;
        InflateResult result = Inflate(destination, source, stream.data() + stream.size(), 2 * length, memory);
        ASSERT_EQ(result.status, InflateStatus::Complete) << wide << " " << length << " " << shift;
        ASSERT_EQ(result.written, 2 * length);
        ASSERT_TRUE(std::equal(data.begin(), data.end(), destination)) << wide << " " << length << " " << shift;
        ASSERT_TRUE(std::equal(data.begin(), data.end(), destination + length)) << wide << " " << length << " " << shift;

        // Through the least window, so that its history is moved down often.
        std::vector<uint8_t> window(65536 + shift), received;
        // The sink appends each piece to received, so the output can be compared as a whole
        // however the decoder divides it.
        InflateSink sink = {[](void* context, const uint8_t* bytes, int32_t count) {
                              auto* into = static_cast<std::vector<uint8_t>*>(context);
                              into->insert(into->end(), bytes, bytes + count);
                              return true;
                            },
                            &received};
        std::vector<uint8_t> repeated;
        // Eight copies of the two-block stream give 16 blocks. The shift bytes of padding at the
        // front are left out.
        for (int32_t round = 0; round < 8; ++round) repeated.insert(repeated.end(), stream.begin() + shift, stream.end());
        // Block headers lie 5 + length bytes apart: one header byte, four length bytes and the
        // data. Each is rewritten so that only the sixteenth is final; otherwise decoding would
        // end after the second block, whose final bit was copied along.
        for (size_t at = 0, block = 0; at < repeated.size(); at += 5 + length, ++block) repeated[at] = block == 15;
        // At the greatest length 16 * 65535 = 1048560 bytes pass through a window of little more
        // than 64 KiB, so its space is used many times over.
        result = InflateToSink(sink, window.data(), static_cast<int32_t>(window.size()), repeated.data(),
                               repeated.data() + repeated.size(), 16 * length, memory);
        ASSERT_EQ(result.status, InflateStatus::Complete) << wide << " " << length << " " << shift;
        ASSERT_EQ(received.size(), static_cast<size_t>(16 * length));
        for (int32_t copy = 0; copy < 16; ++copy)
          ASSERT_TRUE(std::equal(data.begin(), data.end(), received.begin() + copy * length)) << copy;
      }
    }
  }
}
}  // namespace
