// The choice of the directories: the proposed drive with the drive queries staged through the
// setup's own table of drive functions, and the dialog with the real folder browser under
// Wine, driven from a second thread as a person would, creating real folders on drive C:.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/run_log.h"
#include "core/setup_context.h"
#include "setup/startup.h"
#include "support/text.h"
#include "support/windows_support.h"
#include "tests/wine/dialog_driver.h"
#include "ui/control_ids.h"
#include "ui/directories.h"
#include "ui/message_box.h"

namespace {
using dialog_driver::Driver;
using dialog_driver::ItemText;

// --- Staged drives -------------------------------------------------------------------------

constexpr uint64_t kMB = 1048576;

// One drive as the staged functions report it. The two flags are independent, so a case can let
// either free-space function answer, both or neither. The letter '.' marks the drive that answers
// when no root is given.
struct StagedDrive {
  char letter;
  UINT type;
  bool extendedKnows;      // GetDiskFreeSpaceExA answers
  uint64_t freeBytes;      // its total free bytes
  bool plainKnows;         // GetDiskFreeSpaceA answers
  DWORD freeClusters;      // of 8 sectors of 512 bytes: 256 clusters make a unit of 1,048,576
};
// Globals, because the staged functions must have the plain signatures of the Windows calls and
// cannot carry a pointer to the fixture.
std::vector<StagedDrive> stagedDrives;
std::vector<std::string> rootsAsked;

// Finds the drive for a root and notes the question first, so that unanswered ones are recorded
// too. Both free-space functions come through here: a measurement that falls back from the
// extended to the plain function leaves two entries in rootsAsked.
const StagedDrive* Staged(LPCSTR root) {
  rootsAsked.push_back(root ? root : "(none)");
  for (const StagedDrive& drive : stagedDrives)
    if (root ? root[0] == drive.letter : drive.letter == '.') return &drive;
  return nullptr;
}

// Builds the bit mask of GetLogicalDrives, with A: as bit 0, so C: gives 1 << 2 = 4. The '.' entry
// sorts below 'A' and gets no bit, which also avoids a negative shift.
DWORD WINAPI StagedLogicalDrives() {
  DWORD mask = 0;
  for (const StagedDrive& drive : stagedDrives)
    if (drive.letter >= 'A') mask |= 1u << (drive.letter - 'A');
  return mask;
}

// Unlike Staged, this reads the root without a null check, so callers must name a drive.
UINT WINAPI StagedDriveType(LPCSTR root) {
  for (const StagedDrive& drive : stagedDrives)
    if (root[0] == drive.letter) return drive.type;
  return DRIVE_NO_ROOT_DIR;
}

BOOL WINAPI StagedFreeSpaceEx(LPCSTR root, PULARGE_INTEGER available, PULARGE_INTEGER total,
                              PULARGE_INTEGER free) {
  const StagedDrive* drive = Staged(root);
  if (!drive || !drive->extendedKnows) return FALSE;
  available->QuadPart = 1;  // what this user may use is not what counts
  total->QuadPart = drive->freeBytes * 2;
  free->QuadPart = drive->freeBytes;
  return TRUE;
}

BOOL WINAPI StagedFreeSpace(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector, LPDWORD freeClusters,
                            LPDWORD totalClusters) {
  const StagedDrive* drive = Staged(root);
  if (!drive || !drive->plainKnows) return FALSE;
  *sectorsPerCluster = 8;
  *bytesPerSector = 512;
  *freeClusters = drive->freeClusters;
  *totalClusters = drive->freeClusters * 2;
  return TRUE;
}

// Fixed lets only the extended function answer, and Unmeasurable lets neither. OfType gives its
// drive 90,000 units, so a drive that is not fixed would win on space if its type were ignored.
StagedDrive Fixed(char letter, uint64_t freeMB) { return {letter, DRIVE_FIXED, true, freeMB * kMB, false, 0}; }
StagedDrive Unmeasurable(char letter) { return {letter, DRIVE_FIXED, false, 0, false, 0}; }
StagedDrive OfType(char letter, UINT type) { return {letter, type, true, 90000 * kMB, false, 0}; }

// Swaps the setup's global table of drive functions for the staged ones around each test. The real
// table is saved before it is overwritten and put back afterwards, since later tests in the same
// program use it.
class StagedDrives : public testing::Test {
 protected:
  void SetUp() override {
    InitCaseTable();
    system = driveFunctions;
    driveFunctions = {StagedLogicalDrives, StagedDriveType, StagedFreeSpaceEx, StagedFreeSpace};
    stagedDrives.clear();
    rootsAsked.clear();
  }
  void TearDown() override { driveFunctions = system; }
  DriveFunctions system;
};

// Ties go to the earlier letter, and 0 means that no fixed drive exists. A drive that cannot be
// measured counts as 1,048,576 units, as the next test shows, so D: beats the 900,000 units of E:.
TEST_F(StagedDrives, ProposesTheFixedDriveWithTheMostFreeSpace) {
  const struct {
    const char* what;
    std::vector<StagedDrive> drives;
    char proposed;
  } cases[] = {
      {"C: 2,000 and D: 5,000", {Fixed('C', 2000), Fixed('D', 5000)}, 'D'},
      {"equal free space", {Fixed('C', 3000), Fixed('E', 3000)}, 'C'},
      {"no fixed drive",
       {OfType('A', DRIVE_REMOVABLE), OfType('D', DRIVE_CDROM), OfType('M', DRIVE_REMOTE), OfType('R', DRIVE_RAMDISK)},
       0},
      {"free space not known", {Fixed('C', 2000), Unmeasurable('D'), Fixed('E', 900000)}, 'D'},
      {"a full drive beats none", {OfType('A', DRIVE_REMOVABLE), Fixed('C', 0)}, 'C'},
      {"only the plain function knows", {{'C', DRIVE_FIXED, false, 0, true, 2000 * 256}, {'D', DRIVE_FIXED, false, 0, true, 5000 * 256}},
       'D'},
  };
  for (const auto& c : cases) {
    stagedDrives = c.drives;
    EXPECT_EQ(LargestFixedDrive(), c.proposed) << c.what;
  }
}

TEST_F(StagedDrives, FreeSpaceInUnitsOfAMegabyte) {
  const struct {
    const char* what;
    bool extendedPresent;
    StagedDrive drive;
    int32_t units;
  } cases[] = {
      {"the extended function's total free bytes", true, {'D', DRIVE_FIXED, true, 5000 * kMB + 123, true, 1000 * 256}, 5000},
      {"no extended function", false, {'D', DRIVE_FIXED, true, 5000 * kMB, true, 1000 * 256}, 1000},
      {"the extended function fails", true, {'D', DRIVE_FIXED, false, 0, true, 1000 * 256}, 1000},
      {"exactly the unknown amount: asked again", true, {'D', DRIVE_FIXED, true, 1048576 * kMB, true, 1000 * 256}, 1000},
      {"nobody knows", true, Unmeasurable('D'), 1048576},
      {"rounded to the nearest unit", false, {'D', DRIVE_FIXED, false, 0, true, 1000 * 256 + 128}, 1001},
      {"more than 32 bits of units keep their low 32 bits", true, {'D', DRIVE_FIXED, true, (4294967296ull + 7) * kMB, false, 0}, 7},
  };
  for (const auto& c : cases) {
    stagedDrives = {c.drive};
    if (!c.extendedPresent) driveFunctions.GetDiskFreeSpaceExA = nullptr;
    EXPECT_EQ(FreeSpaceMB("D:\\Apps\\Tools"), c.units) << c.what;
    driveFunctions.GetDiskFreeSpaceExA = StagedFreeSpaceEx;
  }
}

// Only a letter, colon and backslash together name a drive to ask about. Anything shorter, a
// network path or null is measured with a null root, which the '.' entry answers.
TEST_F(StagedDrives, MeasuresTheDriveNamedByThePathElseTheCurrentOne) {
  stagedDrives = {Fixed('D', 1), Fixed('.', 2)};  // '.': the current directory's drive
  const struct {
    const char* path;
    const char* root;
  } cases[] = {{"D:\\", "D:\\"}, {"D:\\Apps", "D:\\"}, {"D:", "(none)"}, {"D", "(none)"},
               {"", "(none)"}, {nullptr, "(none)"}, {"\\\\server\\share", "(none)"}};
  for (const auto& c : cases) {
    // Cleared for each path so that exactly one question is expected: both staged drives answer
    // the extended function, and the plain one is never needed.
    rootsAsked.clear();
    FreeSpaceMB(c.path);
    ASSERT_EQ(rootsAsked.size(), 1u);
    EXPECT_EQ(rootsAsked[0], c.root) << (c.path ? c.path : "null");
  }
}

TEST(FreeSpace, TheSystemsOwnFunctionsUnderWine) {
  DriveFunctions saved = driveFunctions;
  driveFunctions.GetDiskFreeSpaceExA = nullptr;
  LoadFreeSpaceFunction();
  EXPECT_NE(driveFunctions.GetDiskFreeSpaceExA, nullptr);
  int32_t units = FreeSpaceMB("C:\\");
  EXPECT_GT(units, 0);
  EXPECT_NE(units, 1048576);
  EXPECT_EQ(GetDriveTypeA("C:\\"), static_cast<UINT>(DRIVE_FIXED));
  driveFunctions = saved;
}

// --- The dialog ------------------------------------------------------------------------------

const char kDialogTitle[] = "Select Locations";
// The driver thread finds the windows by these exact captions, so they have to change together
// with the dialogs' own titles.
const char kBrowserTitle[] = "Select Directory";
const char kName[] = "QX Tarv";

DWORD WINAPI OnlyDriveC() { return 1u << 2; }  // keeps the proposal on the test's own drive C:

// Lists only the top level of the drive. A folder made inside C:\Program Files, C:\Apps or C:\Data
// does not show up here, which is why the tests check those with DirectoryExists as well.
std::set<std::string> EntriesOfDriveC() {
  std::set<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA("C:\\*", &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do names.insert(found.cFileName);
  while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

// Polls every 20 ms. The unsigned subtraction stays right when the tick count wraps around, and
// the last look after the timeout catches a condition that came true during the final sleep.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = 10000) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs; Sleep(20))
    if (condition()) return true;
  return condition();
}

// The folder the browser has selected, as its tree shows it.
std::string BrowserSelection(HWND browser) {
  // FindWindowExA searches direct children only, so this relies on the tree lying directly in the
  // browser window.
  HWND tree = FindWindowExA(browser, nullptr, WC_TREEVIEWA, nullptr);
  auto item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (!item) return "";
  char text[MAX_PATH] = "";
  TVITEMA query = {};
  query.mask = TVIF_TEXT;
  query.hItem = item;
  query.pszText = text;
  query.cchTextMax = sizeof text;
  // The pointer to query is usable by the tree because the browser runs in this process, only on
  // another thread; the send waits until text has been filled.
  SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&query));
  return text;
}

// Presses a row's "Change ..." button and waits for the folder browser.
HWND OpenBrowser(HWND dialog, int changeId) {
  // The click is posted. A sent one would not return until the modal browser had closed, and this
  // thread is the one that has to close it.
  dialog_driver::Click(dialog, changeId);
  return dialog_driver::WaitForWindow(kBrowserTitle, "#32770");
}

// Closes the browser with one of its buttons and waits until the dialog has taken the answer.
void CloseBrowser(HWND dialog, HWND browser, int buttonId) {
  dialog_driver::Click(browser, buttonId);
  // The dialog stays disabled while the modal browser is open, so both conditions together mean
  // that the browser has ended.
  WaitUntil([&] { return !IsWindow(browser) && IsWindowEnabled(dialog); });
  SendMessageA(dialog, WM_NULL, 0, 0);  // returns once the dialog is back in its message loop
}

// Picks a folder in the real browser: selects it as a person would by its path, then OK.
void Pick(HWND dialog, int changeId, const char* folder) {
  HWND browser = OpenBrowser(dialog, changeId);
  ASSERT_NE(browser, nullptr) << "no folder browser for " << folder;
  // TRUE says that the last argument is a path string and not an item identifier list.
  SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(folder));
  CloseBrowser(dialog, browser, IDOK);
}

class DirectoriesDialog : public testing::Test {
 protected:
  void SetUp() override {
    moduleInstance = GetModuleHandleA(nullptr);
    InitCaseTable();
    LoadFreeSpaceFunction();
    StrCopy(messageCaption, "QX Tarv Setup");
    StrCopy(context.productName, kName);
    system = driveFunctions;
    driveFunctions.GetLogicalDrives = OnlyDriveC;
    context.mainWindow = CreateWindowExA(0, "STATIC", "main", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr,
                                         moduleInstance, nullptr);
    CreateDirectoryA("C:\\Apps", nullptr);
    CreateDirectoryA("C:\\Data", nullptr);
    before = EntriesOfDriveC();
  }
  void TearDown() override {
    driveFunctions = system;
    DestroyWindow(context.mainWindow);
    // Each case starts without the folders that an earlier one created.
    for (const char* folder : {"C:\\Program Files\\QX Tarv", "C:\\Apps\\QX Tarv", "C:\\Data\\QX Tarv"}) RemoveDirectoryA(folder);
  }

  // Runs the dialog on this thread; a second thread acts in it once it has appeared.
  bool Choose(const std::function<void(HWND)>& action) {
    // Started before the dialog, because ChooseDirectories does not return until the dialog
    // closes. Each action must therefore end by closing it, or the test hangs. After join the
    // strings that the action filled through its references can be read on this thread.
    Driver driver(kDialogTitle, action, "#32770");
    bool chosen = ChooseDirectories(context.mainWindow);
    driver.join();
    return chosen;
  }

  std::set<std::string> NewEntriesOfDriveC() {
    std::set<std::string> added;
    for (const std::string& name : EntriesOfDriveC())
      if (!before.count(name)) added.insert(name);
    return added;
  }

  DriveFunctions system;
  std::set<std::string> before;
};

// The proposal lies in the system's folder for programs, which only administrators may
// change; the program folder itself is made later by the install, closed from its start.
TEST_F(DirectoriesDialog, ProposesTheProductFolderInBothRowsAndOkCreatesNothingYet) {
  std::string programRow, dataRow;
  int defaultId = 0;
  EXPECT_TRUE(Choose([&](HWND dialog) {
    programRow = ItemText(dialog, DIRS_PROGRAM_FOLDER);
    dataRow = ItemText(dialog, DIRS_DATA_FOLDER);
    defaultId = LOWORD(SendMessageA(dialog, DM_GETDEFID, 0, 0));
    dialog_driver::Click(dialog, IDOK);
  }));
  EXPECT_EQ(programRow, "C:\\Program Files\\QX Tarv");
  EXPECT_EQ(dataRow, "C:\\Program Files\\QX Tarv");
  EXPECT_EQ(defaultId, IDOK);
  EXPECT_STREQ(context.programDir, "C:\\Program Files\\QX Tarv");
  EXPECT_STREQ(context.dataDir, "");
  EXPECT_TRUE(NewEntriesOfDriveC().empty());
  EXPECT_FALSE(DirectoryExists("C:\\Program Files\\QX Tarv"));
}

TEST_F(DirectoriesDialog, ASeparateDataFolderStaysWhenTheProgramFolderChanges) {
  std::string dataAfterPick, programAfterPick, dataAfterProgramPick;
  EXPECT_TRUE(Choose([&](HWND dialog) {
    Pick(dialog, DIRS_CHANGE_DATA_FOLDER, "C:\\Data");
    dataAfterPick = ItemText(dialog, DIRS_DATA_FOLDER);
    Pick(dialog, DIRS_CHANGE_PROGRAM_FOLDER, "C:\\Apps");
    programAfterPick = ItemText(dialog, DIRS_PROGRAM_FOLDER);
    dataAfterProgramPick = ItemText(dialog, DIRS_DATA_FOLDER);
    dialog_driver::Click(dialog, IDOK);
  }));
  EXPECT_EQ(dataAfterPick, "C:\\Data\\QX Tarv");
  EXPECT_EQ(programAfterPick, "C:\\Apps\\QX Tarv");
  EXPECT_EQ(dataAfterProgramPick, "C:\\Data\\QX Tarv");
  EXPECT_STREQ(context.programDir, "C:\\Apps\\QX Tarv");
  EXPECT_STREQ(context.dataDir, "C:\\Data\\QX Tarv");
  EXPECT_FALSE(DirectoryExists("C:\\Apps\\QX Tarv"));  // made by the install
  EXPECT_TRUE(DirectoryExists("C:\\Data\\QX Tarv"));
  EXPECT_TRUE(NewEntriesOfDriveC().empty());  // nothing at the proposed place
}

// Only a data folder the choice makes is the product's own (opened to every user, removed by
// the uninstaller); one that was there before, another product's, is left to its owner. The
// folder as an unattended run is given it, without the dialog, whose OK takes the same road.
TEST_F(DirectoriesDialog, ADataFolderIsTheProductsOwnOnlyWhenTheChoiceMadeIt) {
  runMode = RunMode::Quiet;
  for (bool thereBefore : {false, true}) {
    SCOPED_TRACE(thereBefore ? "there before" : "made");
    if (thereBefore) {
      ASSERT_TRUE(CreateDirectoryA("C:\\Data\\QX Tarv", nullptr));
    }
    commandLineOptions = CommandLineOptions{};
    StrCopy(commandLineOptions.dataDir, "C:\\Data\\QX Tarv");
    context.ownDataFolder = thereBefore ? 1 : 0;  // the opposite of what is expected
    EXPECT_TRUE(ChooseDirectories(context.mainWindow));
    EXPECT_STREQ(context.dataDir, "C:\\Data\\QX Tarv");
    EXPECT_TRUE(DirectoryExists("C:\\Data\\QX Tarv"));
    EXPECT_EQ(context.ownDataFolder, thereBefore ? 0 : 1);
    RemoveDirectoryA("C:\\Data\\QX Tarv");
  }
  commandLineOptions = CommandLineOptions{};
  runMode = RunMode::Interactive;
}

TEST_F(DirectoriesDialog, PickingTheProgramsOwnPathForTheDataJoinsThemAgain) {
  std::string dataRowAfterProgramPick;
  EXPECT_TRUE(Choose([&](HWND dialog) {
    Pick(dialog, DIRS_CHANGE_DATA_FOLDER, "C:\\Data");
    Pick(dialog, DIRS_CHANGE_DATA_FOLDER, "C:\\Program Files");  // + the product name: the program's own folder
    Pick(dialog, DIRS_CHANGE_PROGRAM_FOLDER, "C:\\Apps");
    dataRowAfterProgramPick = ItemText(dialog, DIRS_DATA_FOLDER);
    dialog_driver::Click(dialog, IDOK);
  }));
  EXPECT_EQ(dataRowAfterProgramPick, "C:\\Apps\\QX Tarv");  // the data row follows again
  EXPECT_STREQ(context.programDir, "C:\\Apps\\QX Tarv");
  EXPECT_STREQ(context.dataDir, "");
  EXPECT_FALSE(DirectoryExists("C:\\Data\\QX Tarv"));
}

TEST_F(DirectoriesDialog, MovingTheProgramFolderOntoTheDataFolderJoinsThem) {
  std::string dataRow;
  EXPECT_TRUE(Choose([&](HWND dialog) {
    Pick(dialog, DIRS_CHANGE_DATA_FOLDER, "C:\\Data");
    Pick(dialog, DIRS_CHANGE_PROGRAM_FOLDER, "C:\\Data");  // the program row now names the data folder too
    dataRow = ItemText(dialog, DIRS_DATA_FOLDER);
    dialog_driver::Click(dialog, IDOK);
  }));
  EXPECT_EQ(dataRow, "C:\\Data\\QX Tarv");
  EXPECT_STREQ(context.programDir, "C:\\Data\\QX Tarv");
  EXPECT_STREQ(context.dataDir, "") << "no data folder of its own: it would be opened to everyone";
}

TEST_F(DirectoriesDialog, TheBrowserOpensAtThePickedFolderAndCancellingItChangesNothing) {
  std::string firstStart, secondStart, rowAfterCancel;
  EXPECT_FALSE(Choose([&](HWND dialog) {
    HWND browser = OpenBrowser(dialog, DIRS_CHANGE_PROGRAM_FOLDER);
    firstStart = BrowserSelection(browser);  // the proposal starts at the programs folder
    SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>("C:\\Apps"));
    CloseBrowser(dialog, browser, IDOK);
    browser = OpenBrowser(dialog, DIRS_CHANGE_PROGRAM_FOLDER);
    secondStart = BrowserSelection(browser);
    CloseBrowser(dialog, browser, IDCANCEL);
    rowAfterCancel = ItemText(dialog, DIRS_PROGRAM_FOLDER);
    dialog_driver::Click(dialog, IDCANCEL);
  }));
  EXPECT_EQ(firstStart, "Program Files");
  EXPECT_EQ(secondStart, "Apps");
  EXPECT_EQ(rowAfterCancel, "C:\\Apps\\QX Tarv");
  EXPECT_TRUE(NewEntriesOfDriveC().empty());
  EXPECT_FALSE(DirectoryExists("C:\\Apps\\QX Tarv"));
}

// Escape is posted to the control with the focus, where a real key press would arrive, and the
// close box is imitated by its system command. All three ways must make ChooseDirectories return
// false.
TEST_F(DirectoriesDialog, LeavingWithoutOkCreatesNothing) {
  const struct {
    const char* how;
    std::function<void(HWND)> leave;
  } cases[] = {
      {"Cancel", [](HWND d) { dialog_driver::Click(d, IDCANCEL); }},
      {"Escape", [](HWND d) { dialog_driver::PressKey(dialog_driver::FocusOf(d), VK_ESCAPE); }},
      {"the close box", [](HWND d) { PostMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Choose(c.leave)) << c.how;
    EXPECT_TRUE(NewEntriesOfDriveC().empty()) << c.how;
  }
}

TEST_F(DirectoriesDialog, AFolderWithoutRoomForTheProductsFolderIsRefused) {
  // The longest product name there may be: 57 characters. 260 bytes then leave room for a
  // folder of 259 - 58 = 201 characters, here C:\ + 198.
  std::string name(57, 'n');
  StrCopy(context.productName, name.c_str());
  std::string fits = "C:\\" + std::string(198, 'f');
  std::string tooLong = "C:\\" + std::string(199, 'g');
  ASSERT_TRUE(CreateDirectoryA(fits.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(tooLong.c_str(), nullptr));

  std::string afterFits, refusal, afterRefusal;
  HWND refusalOwner = nullptr, dialogSeen = nullptr;
  EXPECT_FALSE(Choose([&](HWND dialog) {
    dialogSeen = dialog;
    Pick(dialog, DIRS_CHANGE_PROGRAM_FOLDER, fits.c_str());
    afterFits = ItemText(dialog, DIRS_PROGRAM_FOLDER);

    HWND browser = OpenBrowser(dialog, DIRS_CHANGE_PROGRAM_FOLDER);
    ASSERT_NE(browser, nullptr);
    SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(tooLong.c_str()));
    dialog_driver::Click(browser, IDOK);
    HWND box = dialog_driver::WaitForWindow("QX Tarv Setup", "#32770");
    ASSERT_NE(box, nullptr);
    refusal = ItemText(box, MSGBOX_TEXT);
    refusalOwner = GetWindow(box, GW_OWNER);
    dialog_driver::Click(box, MSGBOX_BUTTON1);
    WaitUntil([&] { return !IsWindow(box) && IsWindowEnabled(dialog); });
    SendMessageA(dialog, WM_NULL, 0, 0);
    afterRefusal = ItemText(dialog, DIRS_PROGRAM_FOLDER);
    dialog_driver::Click(dialog, IDCANCEL);
  }));
  EXPECT_EQ(afterFits, fits + "\\" + name);
  EXPECT_EQ(afterFits.size(), 259u);
  EXPECT_EQ(refusal, kFolderPathTooLong);
  EXPECT_EQ(refusalOwner, dialogSeen);
  EXPECT_EQ(afterRefusal, afterFits);  // the row keeps the last folder that fitted
  StrCopy(context.productName, kName);
}
}  // namespace
