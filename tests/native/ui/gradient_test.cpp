// The setup screen's colours and text places on the screen sizes people have.
#include <gtest/gtest.h>

#include <vector>

#include "ui/gradient.h"

namespace {
struct Rgb {
  int red, green, blue;
  bool operator==(const Rgb& other) const {
    return red == other.red && green == other.green && blue == other.blue;
  }
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

Rgb Split(uint32_t pixel) {
  EXPECT_EQ(pixel >> 24, 0u);
  return {static_cast<int>(pixel >> 16 & 255), static_cast<int>(pixel >> 8 & 255), static_cast<int>(pixel & 255)};
}

// The colour of screen column x on screen line `line` (0 = top): the picture's buffer is
// bottom-up, and its row j is drawn from GradientColour(x, W - j).
Rgb ScreenColour(int x, int line, int width, int height) {
  int row = height - 1 - line;
  return Split(GradientColour(x, width - row, width, height));
}

struct ScreenCase {
  int width, height;
  int titleFont, cornerFont, titleTop, margin, baseLine;
  Rgb upperLeft, upperRight, lowerLeft, lowerRight, centre;
};

// Corners and the centre pixel (W div 2, H div 2), worked out by hand in single precision.
const ScreenCase kScreens[] = {
    {1024, 768, 104, 32, 32, 21, 752, {195, 210, 221}, {114, 149, 176}, {15, 75, 120}, {0, 64, 112}, {92, 133, 163}},
    {800, 600, 81, 25, 25, 16, 588, {195, 210, 221}, {114, 149, 176}, {15, 75, 120}, {0, 64, 112}, {91, 133, 163}},
    {1920, 1080, 146, 45, 45, 40, 1058, {115, 150, 176}, {65, 113, 149}, {0, 64, 112}, {0, 64, 112}, {16, 76, 121}},
};

TEST(SetupScreen, LayoutAndCornerColoursOfCommonScreens) {
  for (const ScreenCase& s : kScreens) {
    SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
    ScreenLayout layout = LayoutFor(s.width, s.height);
    EXPECT_EQ(layout.titleFontHeight, s.titleFont);
    EXPECT_EQ(layout.cornerFontHeight, s.cornerFont);
    EXPECT_EQ(layout.titleTop, s.titleTop);
    EXPECT_EQ(layout.margin, s.margin);
    EXPECT_EQ(layout.baseLine, s.baseLine);

    int right = s.width - 1, bottom = s.height - 1;
    EXPECT_EQ(ScreenColour(0, 0, s.width, s.height), s.upperLeft);
    EXPECT_EQ(ScreenColour(right, 0, s.width, s.height), s.upperRight);
    EXPECT_EQ(ScreenColour(0, bottom, s.width, s.height), s.lowerLeft);
    EXPECT_EQ(ScreenColour(right, bottom, s.width, s.height), s.lowerRight);
    EXPECT_EQ(ScreenColour(s.width / 2, s.height / 2, s.width, s.height), s.centre);
  }
}

TEST(SetupScreen, GradientRunsFromWhiteToTheFarColour) {
  EXPECT_EQ(Split(GradientColour(0, 0, 1024, 768)), (Rgb{255, 255, 255}));
  // d = 0.5 exactly: 255 - nearest(127.5, 95.5, 71.5).
  EXPECT_EQ(Split(GradientColour(1024, 0, 1024, 768)), (Rgb{127, 159, 183}));
  // Far beyond the screen d is clamped to 1.
  EXPECT_EQ(Split(GradientColour(5000, 5000, 1024, 768)), (Rgb{0, 64, 112}));
}

TEST(SetupScreen, HalvesRoundToEven) {
  // 143 * d comes out as 62.5 here: 62, so blue is 193 (rounding halves up would give 192).
  EXPECT_EQ(Split(GradientColour(354, 436, 1024, 768)), (Rgb{144, 172, 193}));
  // 255 * d is 162.5 here: red 255 - 162.
  EXPECT_EQ(Split(GradientColour(857, 522, 1024, 768)), (Rgb{93, 133, 164}));
}

TEST(SetupScreen, FilledBufferIsTheGradientOfWidthMinusRow) {
  // Wide, tall and tiny screens, and blocks of columns down to a single one.
  const int sizes[][2] = {{1024, 768}, {1920, 1080}, {800, 600},  {1030, 7}, {1366, 768},
                          {2560, 1440}, {600, 1024}, {1, 1},      {2, 3},    {513, 2}};
  for (const auto& size : sizes) {
    int width = size[0], height = size[1];
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xDEADBEEF);
    FillGradient(pixels.data(), width, height);
    int mismatches = 0;
    for (int j = 0; j < height; ++j)
      for (int x = 0; x < width; ++x)
        if (pixels[static_cast<size_t>(j) * width + x] != GradientColour(x, width - j, width, height)) ++mismatches;
    EXPECT_EQ(mismatches, 0);
  }
}

// A digest of every pixel: the x87 build of the setup must give the same picture bit for bit
// (the Wine test of the setup screen checks the same figures).
uint32_t PictureDigest(int width, int height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  FillGradient(pixels.data(), width, height);
  uint32_t digest = 2166136261u;  // FNV-1a over the bytes
  for (uint32_t pixel : pixels)
    for (int shift = 0; shift < 32; shift += 8) digest = (digest ^ (pixel >> shift & 255)) * 16777619u;
  return digest;
}

TEST(SetupScreen, WholePictureDigest) {
  EXPECT_EQ(PictureDigest(1920, 1080), 0xF2A1A7D6u);
  EXPECT_EQ(PictureDigest(1024, 768), 0x90A6504Fu);
}

TEST(SetupScreen, TextPlaces) {
  EXPECT_EQ(TitleLeft(1024, 400), 312);
  EXPECT_EQ(TitleLeft(1024, 401), 311);
  // A title wider than the screen starts left of it; the division truncates toward zero.
  EXPECT_EQ(TitleLeft(1024, 1025), 0);
  EXPECT_EQ(TitleLeft(1024, 1027), -1);
  EXPECT_EQ(RightTextLeft(1024, 21, 300), 703);
}
}  // namespace
