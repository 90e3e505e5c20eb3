#include "ui/setup_screen.h"

#include "support/text.h"
#include "support/windows_support.h"
#include "ui/gradient.h"

namespace {
HDC screenDC;          // holds the picture; null: there is none
HBITMAP screenBitmap;  // the bitmap swapped out of screenDC: the picture, then the initial one
int32_t screenWidth;
int32_t screenHeight;

HFONT CreateScreenFont(const char* face, int32_t height, LONG weight) {
  LOGFONTA font = {};
  font.lfHeight = height;
  font.lfWeight = weight;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfOutPrecision = OUT_TT_PRECIS;
  font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  font.lfQuality = PROOF_QUALITY;
  StrCopy(font.lfFaceName, face);
  return CreateFontIndirectA(&font);
}

int32_t TextWidth(HDC dc, const char* text) {
  SIZE extent = {};
  GetTextExtentPoint32A(dc, text, StrLen(text), &extent);
  return extent.cx;
}

// The gradient, drawn into screenBitmap through a 32-bit bottom-up buffer that the display
// driver converts to the screen's own format. False when there is no memory for the buffer.
bool PaintGradient() {
  BITMAPINFO description = {};
  description.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  description.bmiHeader.biWidth = screenWidth;
  description.bmiHeader.biHeight = screenHeight;  // positive: row 0 is the bottom line
  description.bmiHeader.biPlanes = 1;
  description.bmiHeader.biBitCount = 32;
  description.bmiHeader.biCompression = BI_RGB;
  description.bmiHeader.biSizeImage = static_cast<DWORD>(screenWidth * screenHeight * 4);

  auto* pixels = static_cast<uint32_t*>(GetMem(screenWidth * screenHeight * 4));
  if (!pixels) return false;
  FillGradient(pixels, screenWidth, screenHeight);
  SetDIBits(screenDC, screenBitmap, 0, static_cast<UINT>(screenHeight), pixels, &description, DIB_RGB_COLORS);
  FreeMem(pixels);
  return true;
}

void DrawTexts(const char* title, const char* leftText, const char* rightText) {
  ScreenLayout layout = LayoutFor(screenWidth, screenHeight);
  HFONT titleFont = CreateScreenFont("Verdana", layout.titleFontHeight, FW_BOLD);
  HFONT cornerFont = CreateScreenFont("Arial", layout.cornerFontHeight, FW_LIGHT);

  HGDIOBJ initialFont = SelectObject(screenDC, titleFont);
  SetBkMode(screenDC, TRANSPARENT);
  int32_t titleWidth = TextWidth(screenDC, title);
  SetTextColor(screenDC, RGB(128, 128, 128));
  TextOutA(screenDC, TitleLeft(screenWidth, titleWidth), layout.titleTop, title, StrLen(title));

  SetTextAlign(screenDC, TA_BASELINE);
  SelectObject(screenDC, cornerFont);
  SetTextColor(screenDC, RGB(192, 192, 192));
  TextOutA(screenDC, layout.margin, layout.baseLine, leftText, StrLen(leftText));
  int32_t rightWidth = TextWidth(screenDC, rightText);
  TextOutA(screenDC, RightTextLeft(screenWidth, layout.margin, rightWidth), layout.baseLine, rightText,
           StrLen(rightText));

  SelectObject(screenDC, initialFont);
  DeleteObject(titleFont);
  DeleteObject(cornerFont);
}
}  // namespace

void BuildSetupScreen(const char* title, const char* leftText, const char* rightText) {
  ReleaseSetupScreen();
  screenWidth = GetSystemMetrics(SM_CXSCREEN);
  screenHeight = GetSystemMetrics(SM_CYSCREEN);

  HDC displayDC = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  screenDC = CreateCompatibleDC(displayDC);
  // Compatible with the display, not with the memory context, which would make it monochrome.
  screenBitmap = CreateCompatibleBitmap(displayDC, screenWidth, screenHeight);
  DeleteDC(displayDC);
  if (!screenBitmap) {
    DeleteDC(screenDC);
    screenDC = nullptr;
    return;
  }
  if (!PaintGradient()) {
    DeleteObject(screenBitmap);
    screenBitmap = nullptr;
    DeleteDC(screenDC);
    screenDC = nullptr;
    return;
  }
  screenBitmap = static_cast<HBITMAP>(SelectObject(screenDC, screenBitmap));
  DrawTexts(title, leftText, rightText);
}

void PaintSetupScreen(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  // The whole picture whatever the update region: one block copy, no computation.
  // Without a picture the screen is black; before any build the size is not known yet.
  if (screenDC)
    BitBlt(dc, 0, 0, screenWidth, screenHeight, screenDC, 0, 0, SRCCOPY);
  else
    PatBlt(dc, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), BLACKNESS);
  EndPaint(window, &paint);
}

void ReleaseSetupScreen() {
  if (!screenDC) return;
  HGDIOBJ picture = SelectObject(screenDC, screenBitmap);
  DeleteObject(picture);
  DeleteDC(screenDC);
  screenBitmap = nullptr;
  screenDC = nullptr;
}
