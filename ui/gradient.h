// The arithmetic of the setup screen's picture: the diagonal gradient and the places of its
// three texts. Portable: no Windows header, so the same code is tested natively.
#pragma once
#include <stdint.h>

// Where the texts go on a screen of width W and height H, with h = H div 12 and w = W div 12.
struct ScreenLayout {
  int32_t titleFontHeight;   // (h * 13) div 8: the cell height of the title font
  int32_t cornerFontHeight;  // h div 2
  int32_t titleTop;          // h div 2: the top of the title
  int32_t margin;            // w div 4: left of the left text, right of the right text
  int32_t baseLine;          // H - h div 4: the base line of both corner texts
};

ScreenLayout LayoutFor(int32_t screenWidth, int32_t screenHeight);

// The left edge of a title titleWidth pixels wide, centred; negative for a title wider than
// the screen (the division truncates toward zero).
int32_t TitleLeft(int32_t screenWidth, int32_t titleWidth);

// The left edge of the right corner text, so that its right end keeps the margin.
int32_t RightTextLeft(int32_t screenWidth, int32_t margin, int32_t textWidth);

// The gradient's colour for column x and the gradient row y, as a 32-bit BI_RGB pixel
// (blue + green * 256 + red * 65536). Single-precision arithmetic, rounded at every step.
uint32_t GradientColour(int32_t x, int32_t y, int32_t screenWidth, int32_t screenHeight);

// Fills a bottom-up buffer of width * height pixels: pixels[j * width + x] is
// GradientColour(x, width - j, width, height), row 0 being the bottom line of the screen.
void FillGradient(uint32_t* pixels, int32_t width, int32_t height);
