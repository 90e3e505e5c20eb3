// The setup's message box, opened for real and looked at and answered from a second thread
// as a person would: its size against the template, the buttons, the focus, the icon.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/setup_context.h"
#include "support/text.h"
#include "tests/wine/dialog_driver.h"
#include "ui/control_ids.h"
#include "ui/dialog_support.h"
#include "ui/message_box.h"

namespace {
using dialog_driver::Driver;

// The title each box opens under: SetUp copies it into messageCaption, and the drivers are given
// the same text. Only the long-title test sets another.
const char kCaption[] = "QX Tarv Setup";

// What the box looked like once it had opened, in pixels of its client area.
struct Seen {
  std::string title;
  HWND owner = nullptr;
  // The client area starts at 0,0, so right and bottom are its width and height.
  SIZE client = {};
  RECT group = {}, text = {};
  RECT button[3] = {};
  // False when the dialog has no such control; that button's rectangle, caption and style then
  // keep their initial values and mean nothing.
  bool present[3] = {};
  std::string caption[3];
  std::string shownText;
  HWND focus = nullptr;
  int focusId = 0;
  // The whole answer to DM_GETDEFID: the button's id in the low word and DC_HASDEFID in the high
  // word.
  LRESULT defId = 0;
  bool defaultStyle[3] = {};
  HANDLE icon = nullptr;
  // The template's rectangles turned into pixels by the dialog itself.
  RECT templateClient = {}, templateGroup = {}, templateText = {}, templateIcon = {}, templateButton[3] = {};
  int widestLine = 0;  // the test's own measure of the request's lines in the box's font
};

// Gives a control's rectangle in the dialog's client pixels, the coordinates MapDialogRect also
// yields, so the two can be compared directly. The control must exist, which is why Look tests
// each button before asking.
RECT ItemRect(HWND dialog, int id) {
  RECT rect = {};
  GetWindowRect(GetDlgItem(dialog, id), &rect);
  // A RECT is passed as two points, its top left and bottom right corners, hence the count of 2.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// MapDialogRect scales by the dialog's own font, so the expected pixels follow whatever font the
// box really got. It converts corners, so the size is first added to the origin.
RECT DialogUnits(HWND dialog, int x, int y, int width, int height) {
  RECT rect = {x, y, x + width, y + height};
  MapDialogRect(dialog, &rect);
  return rect;
}

// Measures in the font the dialog uses; a new DC would otherwise measure in its default font and
// give another width. An empty text counts as one line of width 0.
int Widest(HWND dialog, const std::string& text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
  int widest = 0;
  size_t start = 0;
  for (;;) {
    // Only CR LF ends a line. In "one\r\ntwo" the first pass finds the break at 3 and goes on from
    // 5; the second finds none and measures "two" before the loop ends. A lone CR or LF stays
    // inside its line.
    size_t end = text.find("\r\n", start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    SIZE size = {};
    GetTextExtentPoint32A(dc, line.c_str(), static_cast<int>(line.size()), &size);
    widest = std::max<int>(widest, size.cx);
    if (end == std::string::npos) break;
    start = end + 2;
  }
  // The font belongs to the dialog, so it is taken out of the DC again before the DC is released.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return widest;
}

// Runs on the driver's thread while the box's thread is in its modal loop, which answers the
// messages sent here. It has to finish before the box is answered, because the windows are gone
// afterwards. The text is the one requested, not the one read back, and serves only to measure the
// widest line.
Seen Look(HWND dialog, DWORD boxThread, const std::string& text) {
  Seen seen;
  seen.title = dialog_driver::WindowText(dialog);
  seen.owner = GetWindow(dialog, GW_OWNER);
  RECT client;
  GetClientRect(dialog, &client);
  seen.client = {client.right, client.bottom};
  seen.group = ItemRect(dialog, MSGBOX_GROUP);
  seen.text = ItemRect(dialog, MSGBOX_TEXT);
  seen.shownText = dialog_driver::ItemText(dialog, MSGBOX_TEXT);
  for (int i = 0; i < 3; ++i) {
    HWND button = GetDlgItem(dialog, MSGBOX_BUTTON1 + i);
    seen.present[i] = button != nullptr;
    if (!button) continue;
    seen.button[i] = ItemRect(dialog, MSGBOX_BUTTON1 + i);
    seen.caption[i] = dialog_driver::WindowText(button);
    // The low four bits of a button's style hold its type, so the other style bits must be masked
    // off before comparing.
    seen.defaultStyle[i] = (GetWindowLongA(button, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
  }
  // GetFocus would report the focus of the calling thread, which has no part in the box, so the
  // box's own thread is asked by its id.
  GUITHREADINFO thread = {sizeof thread};
  GetGUIThreadInfo(boxThread, &thread);
  seen.focus = thread.hwndFocus;
  seen.focusId = GetDlgCtrlID(thread.hwndFocus);
  seen.defId = SendMessageA(dialog, DM_GETDEFID, 0, 0);
  seen.icon = reinterpret_cast<HANDLE>(SendDlgItemMessageA(dialog, MSGBOX_ICON, STM_GETIMAGE, IMAGE_ICON, 0));
  // The box may have moved and stretched its controls by now, so the template's original numbers
  // are repeated here in dialog units and mapped anew. They must be kept equal to the MSGBOX
  // template. The text is 8 units high, one line, and the buttons start at 8, 64 and 120.
  seen.templateClient = DialogUnits(dialog, 0, 0, 196, 68);
  seen.templateGroup = DialogUnits(dialog, 8, 2, 180, 40);
  seen.templateIcon = DialogUnits(dialog, 16, 12, 16, 16);
  seen.templateText = DialogUnits(dialog, 16, 12, 164, 8);
  for (int i = 0; i < 3; ++i) seen.templateButton[i] = DialogUnits(dialog, 8 + 56 * i, 48, 50, 14);
  seen.widestLine = Widest(dialog, text);
  return seen;
}

enum class Answer { Enter, Escape, CloseBox, ClickButton1, ClickButton2, ClickButton3 };

// Keys go to the focused control, as they would from a keyboard, or to the dialog itself when
// nothing has the focus.
void Give(HWND dialog, Answer answer, HWND focus) {
  switch (answer) {
    case Answer::Enter: dialog_driver::PressKey(focus ? focus : dialog, VK_RETURN); break;
    case Answer::Escape: dialog_driver::PressKey(focus ? focus : dialog, VK_ESCAPE); break;
    // Posted, not sent, so this thread does not wait while the box closes.
    case Answer::CloseBox: PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    case Answer::ClickButton1: dialog_driver::Click(dialog, MSGBOX_BUTTON1); break;
    case Answer::ClickButton2: dialog_driver::Click(dialog, MSGBOX_BUTTON2); break;
    case Answer::ClickButton3: dialog_driver::Click(dialog, MSGBOX_BUTTON3); break;
  }
}

// The defaults describe a box with only an OK button, so a test can write {"Done."} and set
// nothing else. A null caption asks for no such button, and defaultButton counts from 1.
struct Box {
  std::string text;
  const char* button1 = "OK";
  const char* button2 = nullptr;
  const char* button3 = nullptr;
  int defaultButton = 1;
  int iconId = 32513;
  HWND owner = nullptr;
};

// Opens the box on this thread; a second thread looks at it and then answers it.
int Show(const Box& box, Answer answer, Seen& seen) {
  // Taken here because the lambda runs on the driver's thread, where the same call would name the
  // wrong thread.
  DWORD boxThread = GetCurrentThreadId();
  // The driver must exist before the box opens, since ShowMessageBox returns only once someone has
  // answered.
  Driver driver(
      kCaption,
      [&](HWND dialog) {
        seen = Look(dialog, boxThread, box.text);
        Give(dialog, answer, seen.focus);
      },
      "#32770");
  int result = ShowMessageBox(box.owner, box.text.c_str(), box.button1, box.button2, box.button3, box.defaultButton,
                              box.iconId);
  // The lambda writes to seen and refers to this function's locals, so the thread has to end
  // before the result is read or the function returns.
  driver.join();
  return result;
}

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The module the box's template is loaded from. Set again for every test, because one of them
    // points it at another module.
    moduleInstance = GetModuleHandleA(nullptr);
    InitCaseTable();
    StrCopy(messageCaption, kCaption);
  }
};

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// The layout rules, checked against the template as the dialog itself maps it to pixels.
void ExpectLaidOut(const Seen& seen, int lines, int expectedDx) {
  int lineHeight = Height(seen.templateText);
  // The template has room for three lines, so only further ones add height: 3 lines give 0, 6
  // lines give three line heights.
  int dy = lines > 3 ? (lines - 3) * lineHeight : 0;
  EXPECT_EQ(seen.client.cx, Width(seen.templateClient) + expectedDx);
  EXPECT_EQ(seen.client.cy, Height(seen.templateClient) + dy);

  // The group box keeps its top left corner and grows to the right and down by the same amounts as
  // the client area.
  RECT group = seen.templateGroup;
  group.right += expectedDx;
  group.bottom += dy;
  EXPECT_TRUE(EqualRect(&seen.group, &group)) << "group box";

  // The text starts right of the icon: the icon's left edge, which is the template text's too,
  // plus 32 pixels for the icon, plus a gap as wide as the one between group and icon. With 1.5
  // pixels to a horizontal unit that is 24 + 12 + 32 = 68.
  int textLeft = seen.templateText.left + (seen.templateText.left - seen.templateGroup.left) + 32;
  // The text's own height follows the line count from the first line on, unlike the group's, which
  // changes only from the fourth.
  RECT text = {textLeft, seen.templateText.top, seen.templateText.right + expectedDx,
               seen.templateText.top + lines * lineHeight};
  EXPECT_TRUE(EqualRect(&seen.text, &text)) << "text " << seen.text.left << "," << seen.text.top << ","
                                            << seen.text.right << "," << seen.text.bottom;

  for (int i = 0; i < 3; ++i) {
    if (!seen.present[i]) continue;
    RECT button = seen.templateButton[i];
    OffsetRect(&button, 0, dy);  // down by dy, never sideways
    EXPECT_TRUE(EqualRect(&seen.button[i], &button)) << "button " << i + 1;
  }
}

// The room beside the icon, and by how much a line overflows it.
int Excess(const Seen& seen) {
  int textLeft = seen.templateText.left + (seen.templateText.left - seen.templateGroup.left) + 32;
  // The 8 is a margin in pixels. With the text running from 68 to 270, a widest line of 250 gives
  // 250 + 8 - 202 = 56 pixels to add; zero or less means that the line fits.
  return seen.widestLine + 8 - (seen.templateText.right - textLeft);
}

TEST_F(MessageBoxTest, GrowsOnlyForMoreThanThreeLines) {
  struct Case {
    const char* name;
    const char* text;
    int lines;
  } cases[] = {
      {"empty", "", 1},
      {"one line", "Cannot Access Source Files.", 1},
      {"three lines", "one\r\ntwo\r\nthree", 3},
      {"four lines", "one\r\ntwo\r\nthree\r\nfour", 4},
      {"six lines", "1\r\n2\r\n3\r\n4\r\n5\r\n6", 6},
      {"trailing CR LF", "one\r\ntwo\r\nthree\r\n", 4},
      {"lone LF and CR do not split", "one\r\ntwo\nhalf\r\nthree\rhalf", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Seen seen;
    // The driver presses Enter on the default button, the only one, so the answer is 1.
    EXPECT_EQ(Show({c.text}, Answer::Enter, seen), 1);
    EXPECT_EQ(seen.title, kCaption);
    EXPECT_EQ(seen.shownText, c.text);
    // The layout below is checked for no widening, which would be the wrong expectation if the
    // font made one of these texts too wide.
    ASSERT_LE(Excess(seen), 0) << "these texts fit beside the icon";
    ExpectLaidOut(seen, c.lines, 0);
  }
}

TEST_F(MessageBoxTest, ALongLineWidensByExactlyTheExcess) {
  std::string longLine(90, 'W');
  // One line widens the box without making it taller; the second text, of five lines, must do
  // both, with two line heights added.
  for (const std::string& text : {longLine, "short\r\n" + longLine + "\r\n3\r\n4\r\n5"}) {
    SCOPED_TRACE(text);
    Seen seen;
    Box box{text, "Continue", "Cancel", nullptr, 1, 151};
    EXPECT_EQ(Show(box, Answer::ClickButton2, seen), 2);
    // Makes sure that the font really makes the line overflow; otherwise the test would expect a
    // box narrower than the template.
    ASSERT_GT(Excess(seen), 0);
    ExpectLaidOut(seen, text == longLine ? 1 : 5, Excess(seen));
  }
}

TEST_F(MessageBoxTest, OneButtonBoxHasNoOtherButtons) {
  for (Answer answer : {Answer::Enter, Answer::ClickButton1, Answer::Escape, Answer::CloseBox}) {
    Seen seen;
    int result = Show({"Done."}, answer, seen);
    // Escape and the close box give 0, a value no button has, so a caller can tell them from the
    // only button.
    EXPECT_EQ(result, answer == Answer::Escape || answer == Answer::CloseBox ? 0 : 1);
    EXPECT_TRUE(seen.present[0]);
    EXPECT_EQ(seen.caption[0], "OK");
    EXPECT_FALSE(seen.present[1]) << "button 2 is destroyed, not hidden";
    EXPECT_FALSE(seen.present[2]) << "button 3 is destroyed, not hidden";
    EXPECT_TRUE(seen.defaultStyle[0]);
  }
}

TEST_F(MessageBoxTest, TheDefaultButtonHasTheFocusAndAnswersEnter) {
  // The result is the number of the button pressed, whichever is the default: with 2 as the
  // default, Enter gives 2, a click on the third gives 3, and Escape or the close box gives 0.
  struct Case {
    int defaultButton;
    Answer answer;
    int result;
  } cases[] = {
      {1, Answer::Enter, 1}, {2, Answer::Enter, 2}, {3, Answer::Enter, 3},
      {2, Answer::Escape, 0}, {2, Answer::CloseBox, 0}, {2, Answer::ClickButton3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.defaultButton);
    Seen seen;
    Box box{"Choose.", "Yes", "No", "Later", c.defaultButton, 32516};
    EXPECT_EQ(Show(box, c.answer, seen), c.result);
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(seen.present[i]);
      // Exactly one button may have the default style, so the other two are checked for not having
      // it.
      EXPECT_EQ(seen.defaultStyle[i], i + 1 == c.defaultButton) << "button " << i + 1;
    }
    EXPECT_EQ(seen.caption[0], "Yes");
    EXPECT_EQ(seen.caption[1], "No");
    EXPECT_EQ(seen.caption[2], "Later");
    // The buttons' ids are 101 to 103, so default button 2 has the focus as 102.
    EXPECT_EQ(seen.focusId, 100 + c.defaultButton);
    EXPECT_EQ(seen.defId, MAKELRESULT(100 + c.defaultButton, DC_HASDEFID));
  }
}

TEST_F(MessageBoxTest, ShowsTheOwnIconOrTheSystemOnes) {
  // LoadIconA hands out a shared handle for the same icon, so the box's icon can be compared by
  // handle, without looking at pixels.
  struct Case {
    int iconId;
    HICON expected;
  } cases[] = {
      {151, LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(151))},
      {32513, LoadIconA(nullptr, IDI_HAND)},
      {32516, LoadIconA(nullptr, IDI_ASTERISK)},
  };
  // A null handle here would equal that of a box showing no icon, and the comparison would pass
  // for nothing.
  ASSERT_NE(cases[0].expected, nullptr) << "icon group 151 is a resource of the program";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iconId);
    Seen seen;
    Box box{"An icon.", "OK", nullptr, nullptr, 1, c.iconId};
    EXPECT_EQ(Show(box, Answer::Enter, seen), 1);
    EXPECT_EQ(seen.icon, c.expected);
  }
}

TEST_F(MessageBoxTest, ShortFormsCarryOkAndTheirIcon) {
  // Both short forms have the same signature, so one pointer type serves for the two.
  struct Case {
    decltype(&ShowErrorMessage) show;
    HICON icon;
  } cases[] = {{ShowErrorMessage, LoadIconA(nullptr, IDI_HAND)}, {ShowInfoMessage, LoadIconA(nullptr, IDI_ASTERISK)}};
  for (const Case& c : cases) {
    Seen seen;
    // Show calls ShowMessageBox itself, so the short forms need a driver of their own here.
    DWORD boxThread = GetCurrentThreadId();
    Driver driver(kCaption, [&](HWND dialog) {
      seen = Look(dialog, boxThread, "Setup is complete.");
      Give(dialog, Answer::Enter, seen.focus);
    }, "#32770");
    EXPECT_EQ(c.show(nullptr, "Setup is complete."), 1);
    driver.join();
    EXPECT_EQ(seen.icon, c.icon);
    EXPECT_EQ(seen.caption[0], "OK");
    EXPECT_FALSE(seen.present[1]);
    EXPECT_FALSE(seen.present[2]);
    EXPECT_EQ(seen.owner, nullptr);
  }
}

// A product name may have up to 127 characters; the caption keeps the first 63 of its title.
TEST_F(MessageBoxTest, ALongTitleIsCutToTheCaption) {
  std::string title(100, 'Q');
  SetMessageCaption(title.c_str());
  // Cut when it is set, not when the box opens: of 100 characters the first 63 stay.
  EXPECT_EQ(std::string(messageCaption), title.substr(0, 63));
  DWORD boxThread = GetCurrentThreadId();
  Seen seen;
  Driver driver(title.substr(0, 63).c_str(), [&](HWND dialog) {
    seen = Look(dialog, boxThread, "Setup is complete.");
    Give(dialog, Answer::Enter, seen.focus);
  }, "#32770");
  EXPECT_EQ(ShowInfoMessage(nullptr, "Setup is complete."), 1);
  driver.join();
}

TEST_F(MessageBoxTest, IsOwnedByTheWindowGivenAndCentred) {
  // Small and in the screen's corner, so a box centred on its owner would not pass for one centred
  // on the screen.
  HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  Seen seen;
  RECT frame = {};
  // Starts as true so that the check below fails unless the driver has really looked.
  bool ownerEnabled = true;
  DWORD boxThread = GetCurrentThreadId();
  Driver driver(kCaption, [&](HWND dialog) {
    seen = Look(dialog, boxThread, "Owned.");
    GetWindowRect(dialog, &frame);
    // Asked while the box is open, because the owner is enabled again when a modal dialog ends.
    ownerEnabled = IsWindowEnabled(owner);
    Give(dialog, Answer::Enter, seen.focus);
  }, "#32770");
  EXPECT_EQ(ShowMessageBox(owner, "Owned.", "OK", nullptr, nullptr, 1, 32516), 1);
  driver.join();
  EXPECT_EQ(seen.owner, owner);
  EXPECT_FALSE(ownerEnabled) << "a modal box disables its owner";
  // Expects a screen of 1024 by 768 pixels; a box 300 wide would start at 362.
  EXPECT_EQ(frame.left, (1024 - Width(frame)) / 2);
  EXPECT_EQ(frame.top, (768 - Height(frame)) / 2);
  DestroyWindow(owner);
}

TEST_F(MessageBoxTest, FailsWithMinusOneWithoutItsTemplate) {
  // SetUp puts the program's own module back before the next test. No driver is needed, as no box
  // opens.
  moduleInstance = GetModuleHandleA("kernel32.dll");  // holds no MSGBOX template
  EXPECT_EQ(ShowErrorMessage(nullptr, "Nobody sees this."), -1);
}

BOOL CALLBACK AddLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR languages) {
  // The enumeration passes its last argument through untouched, here the address of the caller's
  // vector. Returning TRUE asks for the next language.
  reinterpret_cast<std::vector<WORD>*>(languages)->push_back(language);
  return TRUE;
}

// The languages under which the resource compiler stored a resource.
std::vector<WORD> LanguagesOf(LPCSTR type, LPCSTR name) {
  // Stays empty when the resource does not exist, so comparing with a list of one language also
  // proves that the resource is there and stored only once.
  std::vector<WORD> languages;
  EnumResourceLanguagesA(GetModuleHandleA(nullptr), type, name, AddLanguage, reinterpret_cast<LONG_PTR>(&languages));
  return languages;
}

// The version information is US English (its string block is 040904B0); the templates, the
// icon and the manifest stay neutral.
TEST(Resources, TheVersionInformationIsUsEnglishAndTheRestNeutral) {
  const WORD usEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  const WORD neutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
  EXPECT_EQ(LanguagesOf(MAKEINTRESOURCEA(16), MAKEINTRESOURCEA(1)), std::vector<WORD>{usEnglish});  // RT_VERSION
  EXPECT_EQ(LanguagesOf(MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1)), std::vector<WORD>{neutral});    // RT_MANIFEST
  EXPECT_EQ(LanguagesOf(MAKEINTRESOURCEA(14), MAKEINTRESOURCEA(151)), std::vector<WORD>{neutral});  // RT_GROUP_ICON
  for (const char* dialog : {"MSGBOX", "LICENSE", "DIRS", "PROGRESS2", "BECOMEADM"})
    EXPECT_EQ(LanguagesOf(MAKEINTRESOURCEA(5), dialog), std::vector<WORD>{neutral}) << dialog;  // RT_DIALOG
}

// The attributes of the next element named tag at or after from (from then points past it).
std::map<std::string, std::string> NextElement(const std::string& xml, const std::string& tag, size_t& from) {
  std::map<std::string, std::string> attributes;
  // The space after the tag keeps "assembly" from matching "assemblyIdentity". It also means that
  // an element without attributes is not found; from then stays as it was and the map is empty.
  size_t start = xml.find("<" + tag + " ", from);
  if (start == std::string::npos) return attributes;
  size_t end = xml.find('>', start);
  from = end;
  for (size_t at = start + tag.size() + 1; at < end;) {
    size_t equals = xml.find("=\"", at);
    // The next =" may belong to a later element, or there may be none; npos is larger than end, so
    // one test covers both.
    if (equals >= end) break;
    size_t close = xml.find('"', equals + 2);
    // For type="win32" the equals sign is at 4 and the closing quote at 11, so the value is the 11
    // - 4 - 2 = 5 characters from 6 on. The name still has the white space before it, line breaks
    // included, which is cut off next.
    std::string name = xml.substr(at, equals - at);
    name.erase(0, name.find_first_not_of(" \t\r\n"));
    attributes[name] = xml.substr(equals + 2, close - equals - 2);
    at = close + 1;
  }
  return attributes;
}

// Manifest 1 is UTF-8 XML declared standalone; it names the program and asks for version 6 of
// the common controls, which the system then loads for this program.
TEST(Resources, TheManifestNamesTheProgramAndAsksForCommonControlsSix) {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
  ASSERT_NE(found, nullptr);
  std::string xml(static_cast<const char*>(LockResource(LoadResource(module, found))), SizeofResource(module, found));
  // Searching backwards from position 0 can match only at the very start, so nothing, not even a
  // byte order mark, may precede the declaration.
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>", 0), 0u) << xml;
  // Carried from one search to the next, so the elements must come in this order: the program's
  // own identity first, then the one inside the dependency.
  size_t at = 0;
  EXPECT_EQ(NextElement(xml, "assembly", at),
            (std::map<std::string, std::string>{{"xmlns", "urn:schemas-microsoft-com:asm.v1"},
                                                {"manifestVersion", "1.0"}}));
  EXPECT_EQ(NextElement(xml, "assemblyIdentity", at),
            (std::map<std::string, std::string>{{"version", "1.0.0.0"}, {"processorArchitecture", "X86"},
                                                {"name", "QXSoftware.CommercialProduct"}, {"type", "win32"}}));
  at = xml.find("<dependency>", at);
  ASSERT_NE(at, std::string::npos) << xml;
  at = xml.find("<dependentAssembly>", at);
  ASSERT_NE(at, std::string::npos) << xml;
  EXPECT_EQ(NextElement(xml, "assemblyIdentity", at),
            (std::map<std::string, std::string>{{"type", "win32"}, {"name", "Microsoft.Windows.Common-Controls"},
                                                {"version", "6.0.0.0"}, {"processorArchitecture", "X86"},
                                                {"publicKeyToken", "6595b64144ccf1df"}, {"language", "*"}}));
  EXPECT_NE(xml.find("</dependentAssembly>", at), std::string::npos);
  EXPECT_NE(xml.find("</dependency>", at), std::string::npos);
  EXPECT_NE(xml.find("</assembly>", at), std::string::npos);

  // The program's manifest is this test's too: the loader took the common controls from the
  // side-by-side store, not the system folder's version 5 (Wine's copy there reports 5.81, so
  // the path is what tells).
  HMODULE commonControls = LoadLibraryA("comctl32.dll");
  ASSERT_NE(commonControls, nullptr);
  char path[MAX_PATH] = {};
  GetModuleFileNameA(commonControls, path, MAX_PATH);
  std::string where(path);
  // Paths keep whatever case the system gives them, so the letters are lowered before the search.
  for (char& c : where)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  EXPECT_NE(where.find("\\x86_microsoft.windows.common-controls_6595b64144ccf1df_6."), std::string::npos) << path;
}

// Icon group 151 as the resource compiler stored it: the setup carries only the 16-colour
// images at 16 and 32 pixels, which every Windows version shows; every size loads, 48 pixels
// scaled from 32.
TEST(IconGroup151, HoldsSixteenColourImagesAtSixteenAndThirtyTwoPixels) {
#pragma pack(push, 2)
  // Packed to 2 bytes, an entry is 14 bytes long, as in the resource. With the usual alignment it
  // would be 16, and the second entry would be read two bytes too far on.
  struct GroupEntry {
    BYTE width, height, colourCount, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
  };
#pragma pack(pop)
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(151), MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
  ASSERT_NE(found, nullptr);
  // The group starts with three words: a reserved one, the type (1 for icons) and the number of
  // images. The entries follow at once, hence group + 3.
  auto* group = static_cast<const WORD*>(LockResource(LoadResource(module, found)));
  ASSERT_EQ(group[1], 1) << "an icon group";
  // Stops the test before the loop below reads two entries that might not be there.
  ASSERT_EQ(group[2], 2);
  auto* entries = reinterpret_cast<const GroupEntry*>(group + 3);
  std::vector<std::pair<int, int>> images;
  for (int i = 0; i < 2; ++i) images.push_back({entries[i].width, entries[i].bitCount});
  // The order in which the images are stored does not matter. Each pair is width and bits per
  // pixel, and 4 bits make 16 colours.
  std::sort(images.begin(), images.end());
  EXPECT_EQ(images, (std::vector<std::pair<int, int>>{{16, 4}, {32, 4}}));

  for (int size : {16, 32, 48}) {
    HICON icon = static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(151), IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr) << size;
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour = {};
    GetObjectA(info.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, size);
    EXPECT_EQ(colour.bmHeight, size);
    // GetIconInfo makes copies of both bitmaps, which the caller has to delete apart from the
    // icon.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
}

TEST(CentreWindow, Arithmetic) {
  struct Case {
    int screen, size, origin;
  } cases[] = {{1024, 300, 362}, {768, 200, 284}, {800, 300, 250}, {600, 200, 200},
               {1024, 1025, 0}, {1024, 1027, -1}, {1024, 1024, 0}};
  for (const Case& c : cases) EXPECT_EQ(CentredOrigin(c.screen, c.size), c.origin) << c.screen << " " << c.size;
}

TEST(CentreWindow, MovesARealWindowToTheScreenCentre) {
  struct Case {
    int width, height, left, top;
  } cases[] = {{300, 200, 362, 284}, {1027, 769, -1, 0}, {1025, 200, 0, 284}};
  for (const Case& c : cases) {
    // Created at 5,7, which is none of the expected positions, so a window that was not moved
    // fails.
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 5, 7, c.width, c.height, nullptr, nullptr, nullptr,
                                  nullptr);
    ASSERT_NE(window, nullptr);
    CentreWindow(window);
    RECT rect;
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, c.left);
    EXPECT_EQ(rect.top, c.top);
    // Centring must move the window without resizing it.
    EXPECT_EQ(rect.right - rect.left, c.width);
    EXPECT_EQ(rect.bottom - rect.top, c.height);
    DestroyWindow(window);
  }
}
}  // namespace
