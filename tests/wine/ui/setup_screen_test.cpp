// The setup screen on the 1024 x 768 x 24 display: a SetupScreen32 window painted by
// PaintSetupScreen, shown maximised as the setup shows it, and read back pixel by pixel from
// the window's device context (BitBlt into a 32-bit DIB section, in this process, so that
// windows of tests running beside it on the shared display cannot get in the way).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "setup/startup.h"
#include "ui/gradient.h"
#include "ui/setup_screen.h"

namespace {
const char kTitle[] = "QX Tarv Setup";
const char kLeftText[] = "QX Tarv Trial Edition";
const char kRightText[] = "Version 1.0 (Release 1.0.0.006)";

void Pump() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

// The colours of the screen's pixels, row by row from the top, as 0xRRGGBB.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Picture ReadWindow(HWND window) {
  Picture picture;
  picture.width = GetSystemMetrics(SM_CXSCREEN);
  picture.height = GetSystemMetrics(SM_CYSCREEN);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC windowDC = GetDC(window);
  HDC memory = CreateCompatibleDC(windowDC);
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, dib);
  BitBlt(memory, 0, 0, picture.width, picture.height, windowDC, 0, 0, SRCCOPY);
  GdiFlush();
  auto* words = static_cast<const uint32_t*>(bits);
  picture.pixels.assign(words, words + static_cast<size_t>(picture.width) * picture.height);
  for (uint32_t& pixel : picture.pixels) pixel &= 0xFFFFFF;
  SelectObject(memory, old);
  DeleteObject(dib);
  DeleteDC(memory);
  ReleaseDC(window, windowDC);
  return picture;
}

// What the gradient alone puts at each pixel, from the same arithmetic as the picture's build.
Picture Gradient(int width, int height) {
  std::vector<uint32_t> bottomUp(static_cast<size_t>(width) * height);
  FillGradient(bottomUp.data(), width, height);
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(bottomUp.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.pixels[static_cast<size_t>(y) * width + x] = bottomUp[static_cast<size_t>(height - 1 - y) * width + x];
  return picture;
}

// The picture as the setup drew it before it had a second thread: the same steps, taken here
// on the test's own thread, into a bitmap compatible with the display, and read back.
Picture DrawnOnThisThread(const char* title, const char* leftText, const char* rightText) {
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  HDC dc = CreateCompatibleDC(display);
  HBITMAP bitmap = CreateCompatibleBitmap(display, width, height);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> bottomUp(static_cast<size_t>(width) * height);
  FillGradient(bottomUp.data(), width, height);
  SetDIBits(dc, bitmap, 0, height, bottomUp.data(), &info, DIB_RGB_COLORS);
  HGDIOBJ initialBitmap = SelectObject(dc, bitmap);

  ScreenLayout layout = LayoutFor(width, height);
  auto font = [](const char* face, int fontHeight, int weight) {
    return CreateFontA(fontHeight, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                       CLIP_DEFAULT_PRECIS, PROOF_QUALITY, 0, face);
  };
  HFONT titleFont = font("Verdana", layout.titleFontHeight, 700);
  HFONT cornerFont = font("Arial", layout.cornerFontHeight, 300);
  HGDIOBJ initialFont = SelectObject(dc, titleFont);
  SetBkMode(dc, TRANSPARENT);
  SIZE extent = {};
  GetTextExtentPoint32A(dc, title, lstrlenA(title), &extent);
  SetTextColor(dc, RGB(128, 128, 128));
  TextOutA(dc, TitleLeft(width, extent.cx), layout.titleTop, title, lstrlenA(title));
  SetTextAlign(dc, TA_BASELINE);
  SelectObject(dc, cornerFont);
  SetTextColor(dc, RGB(192, 192, 192));
  TextOutA(dc, layout.margin, layout.baseLine, leftText, lstrlenA(leftText));
  GetTextExtentPoint32A(dc, rightText, lstrlenA(rightText), &extent);
  TextOutA(dc, RightTextLeft(width, layout.margin, extent.cx), layout.baseLine, rightText, lstrlenA(rightText));
  SelectObject(dc, initialFont);
  DeleteObject(titleFont);
  DeleteObject(cornerFont);
  SelectObject(dc, initialBitmap);

  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(bottomUp.size());
  info.bmiHeader.biHeight = -height;  // read back top-down, as ReadWindow does
  GetDIBits(dc, bitmap, 0, height, picture.pixels.data(), &info, DIB_RGB_COLORS);
  for (uint32_t& pixel : picture.pixels) pixel &= 0xFFFFFF;
  DeleteObject(bitmap);
  DeleteDC(dc);
  DeleteDC(display);
  return picture;
}

// Where a text goes, measured by the test itself in a font like the picture's, a few pixels
// larger on every side for the glyphs' overhangs.
RECT TextBox(const char* face, int height, int weight, const char* text, int x, int y, bool baseLine) {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                           CLIP_DEFAULT_PRECIS, PROOF_QUALITY, 0, face);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE extent = {};
  GetTextExtentPoint32A(dc, text, lstrlenA(text), &extent);
  TEXTMETRICA metrics = {};
  GetTextMetricsA(dc, &metrics);
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  if (x == -1) x = TitleLeft(GetSystemMetrics(SM_CXSCREEN), extent.cx);
  if (x == -2) x = RightTextLeft(GetSystemMetrics(SM_CXSCREEN), LayoutFor(1024, 768).margin, extent.cx);
  int top = baseLine ? y - metrics.tmAscent : y;
  const int slack = 3;
  return {x - slack, top - slack, x + extent.cx + slack, top + metrics.tmHeight + slack};
}

struct TextSeen {
  int changed = 0;     // pixels that differ from the gradient
  int textColour = 0;  // pixels of exactly the text's colour
  RECT bounds = {10000, 10000, -1, -1};
};

TextSeen Inside(const Picture& shown, const Picture& gradient, const RECT& box, uint32_t colour) {
  TextSeen seen;
  for (int y = std::max(0L, box.top); y < std::min<long>(shown.height, box.bottom); ++y)
    for (int x = std::max(0L, box.left); x < std::min<long>(shown.width, box.right); ++x) {
      if (shown.at(x, y) == gradient.at(x, y)) continue;
      ++seen.changed;
      if (shown.at(x, y) == colour) ++seen.textColour;
      seen.bounds = {std::min<long>(seen.bounds.left, x), std::min<long>(seen.bounds.top, y),
                     std::max<long>(seen.bounds.right, x + 1), std::max<long>(seen.bounds.bottom, y + 1)};
    }
  return seen;
}

bool InAny(const std::vector<RECT>& boxes, int x, int y) {
  POINT point = {x, y};
  for (const RECT& box : boxes)
    if (PtInRect(&box, point)) return true;
  return false;
}

uint32_t Rgb(int red, int green, int blue) { return static_cast<uint32_t>(red << 16 | green << 8 | blue); }

class SetupScreenTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSA windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = SetupWindowProc;  // the setup window's own: it paints with PaintSetupScreen
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "SetupScreen32";  // no background brush: nothing is erased
    RegisterClassA(&windowClass);
  }

  HWND Show() {
    // Created at the screen's size from the start, so that it covers the screen at once.
    window = CreateWindowExA(0, "SetupScreen32", kTitle, WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                             GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ShowWindow(window, SW_SHOWMAXIMIZED);
    UpdateWindow(window);
    Pump();
    return window;
  }

  void Repaint() {
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    Pump();
  }

  void TearDown() override {
    if (window) DestroyWindow(window);
    ReleaseSetupScreen();
  }

  HWND window = nullptr;
};

TEST_F(SetupScreenTest, SinglePrecisionOnTheSetupsOwnFloatingPointUnit) {
  // The corner figures of a 1024 x 768 screen, computed by the x87 build of the engine.
  EXPECT_EQ(GradientColour(0, 1024 - 767, 1024, 768), Rgb(195, 210, 221));
  EXPECT_EQ(GradientColour(1023, 1024 - 767, 1024, 768), Rgb(114, 149, 176));
  EXPECT_EQ(GradientColour(0, 1024, 1024, 768), Rgb(15, 75, 120));
  EXPECT_EQ(GradientColour(1023, 1024, 1024, 768), Rgb(0, 64, 112));
  EXPECT_EQ(GradientColour(512, 1024 - 383, 1024, 768), Rgb(92, 133, 163));
  EXPECT_EQ(GradientColour(354, 436, 1024, 768), Rgb(144, 172, 193));  // 62.5 rounds to 62

  // Every pixel of a full-HD picture, against the digest of the SSE build on Linux.
  std::vector<uint32_t> pixels(1920 * 1080);
  FillGradient(pixels.data(), 1920, 1080);
  uint32_t digest = 2166136261u;
  for (uint32_t pixel : pixels)
    for (int shift = 0; shift < 32; shift += 8) digest = (digest ^ (pixel >> shift & 255)) * 16777619u;
  EXPECT_EQ(digest, 0xF2A1A7D6u);
}

TEST_F(SetupScreenTest, ShowsTheGradientAndTheThreeTextsInTheirPlaces) {
  ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  ASSERT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  HDC screen = GetDC(nullptr);
  ASSERT_GE(GetDeviceCaps(screen, BITSPIXEL), 24);  // true colour: the pixels are the computed ones
  ReleaseDC(nullptr, screen);

  BuildSetupScreen("An earlier title", "left", "right");  // replaced by the next build
  BuildSetupScreen(kTitle, kLeftText, kRightText);
  Show();
  Picture shown = ReadWindow(window);
  Picture gradient = Gradient(1024, 768);

  ScreenLayout layout = LayoutFor(1024, 768);
  RECT title = TextBox("Verdana", layout.titleFontHeight, 700, kTitle, -1, layout.titleTop, false);
  RECT left = TextBox("Arial", layout.cornerFontHeight, 300, kLeftText, layout.margin, layout.baseLine, true);
  RECT right = TextBox("Arial", layout.cornerFontHeight, 300, kRightText, -2, layout.baseLine, true);
  std::vector<RECT> boxes = {title, left, right};

  // Away from the texts the display shows the computed gradient unchanged.
  int mismatches = 0;
  std::string first;
  for (int y = 0; y < shown.height; ++y)
    for (int x = 0; x < shown.width; ++x)
      if (!InAny(boxes, x, y) && shown.at(x, y) != gradient.at(x, y) && mismatches++ == 0)
        first = std::to_string(x) + ", " + std::to_string(y);
  EXPECT_EQ(mismatches, 0) << "first at " << first;
  EXPECT_EQ(shown.at(0, 0), Rgb(195, 210, 221));
  EXPECT_EQ(shown.at(1023, 0), Rgb(114, 149, 176));
  EXPECT_EQ(shown.at(0, 767), Rgb(15, 75, 120));
  EXPECT_EQ(shown.at(1023, 767), Rgb(0, 64, 112));
  EXPECT_EQ(shown.at(512, 384), Rgb(92, 133, 163));

  // Each text is drawn in its own colour inside its place.
  TextSeen titleSeen = Inside(shown, gradient, title, Rgb(128, 128, 128));
  TextSeen leftSeen = Inside(shown, gradient, left, Rgb(192, 192, 192));
  TextSeen rightSeen = Inside(shown, gradient, right, Rgb(192, 192, 192));
  for (const TextSeen* seen : {&titleSeen, &leftSeen, &rightSeen}) {
    EXPECT_GT(seen->changed, 100);
    EXPECT_GT(seen->textColour, 20);
  }
  // The title is centred below its top; the corner texts keep their margins from the edges
  // and stand on the base line (only the tail of the Q and the parentheses reach below it).
  EXPECT_NEAR((titleSeen.bounds.left + titleSeen.bounds.right) / 2, 512, 3);
  EXPECT_GE(titleSeen.bounds.top, layout.titleTop);
  EXPECT_LE(titleSeen.bounds.top, layout.titleTop + layout.titleFontHeight / 4);
  EXPECT_LE(titleSeen.bounds.bottom, layout.titleTop + layout.titleFontHeight);
  EXPECT_GE(leftSeen.bounds.left, layout.margin);
  EXPECT_LE(leftSeen.bounds.left, layout.margin + 4);
  EXPECT_LE(rightSeen.bounds.right, 1024 - layout.margin);
  EXPECT_GE(rightSeen.bounds.right, 1024 - layout.margin - 4);
  for (const TextSeen* seen : {&leftSeen, &rightSeen}) {
    EXPECT_GT(seen->bounds.bottom, layout.baseLine);
    EXPECT_LE(seen->bounds.bottom, layout.baseLine + layout.cornerFontHeight / 4);
    EXPECT_GE(seen->bounds.top, layout.baseLine - layout.cornerFontHeight);
  }
}

TEST_F(SetupScreenTest, PaintedAtOnceTheWindowShowsThePictureOfAOneThreadBuild) {
  // The window is painted at once after the build, while the picture is still being drawn:
  // painting waits for it, and every pixel is the one-thread build's.
  Show();
  BuildSetupScreen(kTitle, kLeftText, kRightText);
  Repaint();
  Picture shown = ReadWindow(window);
  Picture reference = DrawnOnThisThread(kTitle, kLeftText, kRightText);
  ASSERT_EQ(shown.pixels.size(), reference.pixels.size());
  int mismatches = 0;
  std::string first;
  for (int y = 0; y < shown.height; ++y)
    for (int x = 0; x < shown.width; ++x)
      if (shown.at(x, y) != reference.at(x, y) && mismatches++ == 0)
        first = std::to_string(x) + ", " + std::to_string(y);
  EXPECT_EQ(mismatches, 0) << "first at " << first;
}

TEST_F(SetupScreenTest, ReleasedWhileBeingDrawnThereIsNoPicture) {
  for (int round = 0; round < 3; ++round) {  // released at once, the thread still at its work
    BuildSetupScreen(kTitle, kLeftText, kRightText);
    ReleaseSetupScreen();
  }
  Show();
  Picture shown = ReadWindow(window);
  EXPECT_EQ(std::count(shown.pixels.begin(), shown.pixels.end(), 0u), 1024 * 768);

  BuildSetupScreen(kTitle, kLeftText, kRightText);
  BuildSetupScreen(kTitle, kLeftText, kRightText);  // the second build replaces the first at once
  Repaint();
  EXPECT_EQ(ReadWindow(window).at(0, 0), Rgb(195, 210, 221));
}

TEST_F(SetupScreenTest, WithoutAPictureTheWindowIsBlack) {
  ReleaseSetupScreen();  // releasing without a picture does nothing
  BuildSetupScreen(kTitle, kLeftText, kRightText);
  Show();
  ASSERT_EQ(ReadWindow(window).at(0, 0), Rgb(195, 210, 221));

  ReleaseSetupScreen();
  ReleaseSetupScreen();
  Repaint();
  Picture shown = ReadWindow(window);
  EXPECT_EQ(std::count(shown.pixels.begin(), shown.pixels.end(), 0u), 1024 * 768);

  BuildSetupScreen(kTitle, kLeftText, kRightText);  // a new picture after the release
  Repaint();
  EXPECT_EQ(ReadWindow(window).at(1023, 767), Rgb(0, 64, 112));
}
}  // namespace
