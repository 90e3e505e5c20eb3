#include "ui/setup_screen.h"

#include "support/text.h"
#include "support/windows_support.h"
#include "ui/gradient.h"

namespace {
HDC screenDC;          // holds the picture; null: there is none
HBITMAP screenBitmap;  // the bitmap swapped out of screenDC: the picture, then the initial one
int32_t screenWidth;
int32_t screenHeight;
HANDLE drawing;        // the thread that draws the picture, until it is awaited; null: none

struct ScreenTexts {
  const char* title;
  const char* leftText;
  const char* rightText;
} texts;  // what the drawing thread writes on the picture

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

void WriteText(HDC dc, int32_t x, int32_t y, const char* text) {
  TextOutA(dc, x, y, text, StrLen(text));
}

// The gradient, drawn into bitmap through a 32-bit bottom-up buffer that the display driver
// converts to the screen's own format. False when there is no memory for the buffer. (The
// build works on its own copies of the module state: fewer absolute addresses to relocate.)
bool PaintGradient(HDC dc, HBITMAP bitmap, int32_t width, int32_t height) {
  BITMAPINFO description = {};
  description.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  description.bmiHeader.biWidth = width;
  description.bmiHeader.biHeight = height;  // positive: row 0 is the bottom line
  description.bmiHeader.biPlanes = 1;
  description.bmiHeader.biBitCount = 32;
  description.bmiHeader.biCompression = BI_RGB;
  description.bmiHeader.biSizeImage = static_cast<DWORD>(width * height * 4);

  auto* pixels = static_cast<uint32_t*>(GetMem(width * height * 4));
  if (!pixels) return false;
  FillGradient(pixels, width, height);
  SetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels, &description, DIB_RGB_COLORS);
  FreeMem(pixels);
  return true;
}

void DrawTexts(HDC dc, int32_t width, int32_t height, const char* title, const char* leftText,
               const char* rightText) {
  ScreenLayout layout = LayoutFor(width, height);
  HFONT titleFont = CreateScreenFont("Verdana", layout.titleFontHeight, FW_BOLD);
  HFONT cornerFont = CreateScreenFont("Arial", layout.cornerFontHeight, FW_LIGHT);

  HGDIOBJ initialFont = SelectObject(dc, titleFont);
  SetBkMode(dc, TRANSPARENT);
  int32_t titleWidth = TextWidth(dc, title);
  SetTextColor(dc, RGB(128, 128, 128));
  WriteText(dc, TitleLeft(width, titleWidth), layout.titleTop, title);

  SetTextAlign(dc, TA_BASELINE);
  SelectObject(dc, cornerFont);
  SetTextColor(dc, RGB(192, 192, 192));
  WriteText(dc, layout.margin, layout.baseLine, leftText);
  int32_t rightWidth = TextWidth(dc, rightText);
  WriteText(dc, RightTextLeft(width, layout.margin, rightWidth), layout.baseLine, rightText);

  SelectObject(dc, initialFont);
  DeleteObject(titleFont);
  DeleteObject(cornerFont);
}

// The picture of the screen's size, drawn while the thread that asked for it goes on to
// create the setup window. Painting waits for it, so the window shows it whole.
DWORD WINAPI DrawPicture(void*) {
  int32_t width = screenWidth;
  int32_t height = screenHeight;
  HDC displayDC = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  HDC dc = CreateCompatibleDC(displayDC);
  // Compatible with the display, not with the memory context, which would make it monochrome.
  HBITMAP picture = CreateCompatibleBitmap(displayDC, width, height);
  DeleteDC(displayDC);
  if (!picture || !PaintGradient(dc, picture, width, height)) {
    DeleteObject(picture);  // nothing when there is no bitmap
    DeleteDC(dc);
    return 0;
  }
  screenBitmap = static_cast<HBITMAP>(SelectObject(dc, picture));
  screenDC = dc;
  DrawTexts(dc, width, height, texts.title, texts.leftText, texts.rightText);
  GdiFlush();  // the drawing this thread's GDI may still hold back is done before anyone paints
  return 0;
}
}  // namespace

void BuildSetupScreen(const char* title, const char* leftText, const char* rightText) {
  ReleaseSetupScreen();
  screenWidth = GetSystemMetrics(SM_CXSCREEN);
  screenHeight = GetSystemMetrics(SM_CYSCREEN);
  texts = {title, leftText, rightText};
  DWORD id;  // Windows 95 to Me create no thread without a place for its id
  drawing = CreateThread(nullptr, 0, DrawPicture, nullptr, 0, &id);
  if (!drawing) DrawPicture(nullptr);  // no second thread: drawn here and now
}

void AwaitSetupScreen() {
  if (!drawing) return;
  WaitForSingleObject(drawing, INFINITE);
  CloseHandle(drawing);
  drawing = nullptr;
}

void PaintSetupScreen(HWND window) {
  AwaitSetupScreen();
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  // The whole picture whatever the update region: one block copy, no computation.
  // Without a picture the screen is black: as far as the update region reaches, which is
  // all that painting can change (before any build the picture's size is not known).
  if (screenDC)
    BitBlt(dc, 0, 0, screenWidth, screenHeight, screenDC, 0, 0, SRCCOPY);
  else
    PatBlt(dc, 0, 0, paint.rcPaint.right, paint.rcPaint.bottom, BLACKNESS);
  EndPaint(window, &paint);
}

void ReleaseSetupScreen() {
  AwaitSetupScreen();
  if (!screenDC) return;
  HGDIOBJ picture = SelectObject(screenDC, screenBitmap);
  DeleteObject(picture);
  DeleteDC(screenDC);
  screenBitmap = nullptr;
  screenDC = nullptr;
}
