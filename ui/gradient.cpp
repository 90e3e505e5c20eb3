#include "ui/gradient.h"

// Every intermediate result is kept in a float variable: the setup is built for the x87 unit,
// and with -ffloat-store each of them is then rounded to single precision just as SSE code
// rounds it, so the picture is the same bit for bit on every build.

namespace {
constexpr uint32_t kFarColour = 112 + 64 * 256;  // red 0, green 64, blue 112: d reached 1

float Ratio(int32_t numerator, int32_t denominator) {
  float n = static_cast<float>(numerator);
  float d = static_cast<float>(denominator);
  float ratio = n / d;
  return ratio;
}

float Square(float value) {
  float square = value * value;
  return square;
}

// Rounds 0 <= z <= 255 to the nearest integer, ties to even. Adding 2^23 rounds the sum to a
// whole number in the processor's default mode (to nearest, ties to even), whose value then
// stands in the low bits of the float; no conversion instruction, no library call.
uint32_t Nearest(float z) {
  float shifted = z + 8388608.0f;
  uint32_t bits;
  __builtin_memcpy(&bits, &shifted, sizeof bits);
  return bits - 0x4B000000u;
}

uint32_t Channel(float range, float d) {
  float step = range * d;
  return 255 - Nearest(step);
}

// The colour for u² + 2·v². A sum of 4 or more gives d >= 1, which is clamped to the far colour.
uint32_t ColourOfSum(float sum) {
  if (sum >= 4.0f) return kFarColour;
  float root = __builtin_sqrtf(sum);
  float d = 0.5f * root;
  if (d > 1.0f) d = 1.0f;
  return Channel(143.0f, d) + Channel(191.0f, d) * 256 + Channel(255.0f, d) * 65536;
}

float TwiceSquare(float value) {
  float twice = 2.0f * Square(value);
  return twice;
}
}  // namespace

ScreenLayout LayoutFor(int32_t screenWidth, int32_t screenHeight) {
  int32_t h = screenHeight / 12;
  int32_t w = screenWidth / 12;
  return {h * 13 / 8, h / 2, h / 2, w / 4, screenHeight - h / 4};
}

int32_t TitleLeft(int32_t screenWidth, int32_t titleWidth) { return (screenWidth - titleWidth) / 2; }

int32_t RightTextLeft(int32_t screenWidth, int32_t margin, int32_t textWidth) {
  return screenWidth - margin - textWidth;
}

uint32_t GradientColour(int32_t x, int32_t y, int32_t screenWidth, int32_t screenHeight) {
  float uSquared = Square(Ratio(x, screenWidth));
  float twoVSquared = TwiceSquare(Ratio(y, screenHeight));
  float sum = uSquared + twoVSquared;
  return ColourOfSum(sum);
}

namespace {
// Every channel of ColourOfSum falls monotonically as the sum grows, so the colour is a step
// function of the sum: it changes at no more than 255 + 191 + 143 sums (red, green and blue
// each take one value after another from 255 down to the far colour) and is the far colour
// from the last of them on.
constexpr int32_t kMaxSteps = 1 + 255 + 191 + 143;

// The sums are never negative, and the bits of non-negative floats are ordered as their values.
uint32_t BitsOf(float value) {
  uint32_t bits;
  __builtin_memcpy(&bits, &value, sizeof bits);
  return bits;
}

float FloatOf(uint32_t bits) {
  float value;
  __builtin_memcpy(&value, &bits, sizeof value);
  return value;
}

// The colour of sum s is colour[k] for start[k] <= bits of s < start[k + 1].
struct ColourSteps {
  uint32_t start[kMaxSteps + 1];
  uint32_t colour[kMaxSteps];
  int32_t count;
};

// Finds every step exactly: the first sum of each colour is searched for among the floats
// between the previous step and 4, where the colour has become the far colour.
void FindColourSteps(ColourSteps& steps) {
  const uint32_t four = BitsOf(4.0f);
  uint32_t low = 0;
  uint32_t colour = ColourOfSum(0.0f);
  steps.count = 0;
  for (;;) {
    steps.start[steps.count] = low;
    steps.colour[steps.count] = colour;
    ++steps.count;
    if (colour == kFarColour || steps.count == kMaxSteps) break;
    uint32_t high = four;  // ColourOfSum(low) is colour, ColourOfSum(high) is not
    while (high - low > 1) {
      uint32_t middle = low + (high - low) / 2;
      if (ColourOfSum(FloatOf(middle)) == colour)
        low = middle;
      else
        high = middle;
    }
    low = high;
    colour = ColourOfSum(FloatOf(high));
  }
  steps.start[steps.count] = 0xFFFFFFFFu;  // above the bits of every sum
}
}  // namespace

// The same values as GradientColour for every pixel, with u² worked out once per column and
// 2·v² once per row, and no square root: each pixel's sum is placed among the colour steps by
// comparing it with the starts of the step it is in and of the next. Along a row the sum only
// grows, so the step only moves on, one at a time; from one row to the next the sums fall a
// little, and the first pixel of a row steps back as far as it needs. Columns go in blocks
// so that the table of u² stays small on the stack.
void FillGradient(uint32_t* pixels, int32_t width, int32_t height) {
  ColourSteps steps;
  FindColourSteps(steps);
  int32_t step = 0;
  constexpr int32_t kBlock = 512;
  float uSquared[kBlock];
  for (int32_t left = 0; left < width; left += kBlock) {
    int32_t count = width - left < kBlock ? width - left : kBlock;
    for (int32_t i = 0; i < count; ++i) uSquared[i] = Square(Ratio(left + i, width));
    for (int32_t j = 0; j < height; ++j) {
      float twoVSquared = TwiceSquare(Ratio(width - j, height));
      uint32_t* row = pixels + j * width + left;
      for (int32_t i = 0; i < count; ++i) {
        float sum = uSquared[i] + twoVSquared;
        uint32_t bits = BitsOf(sum);
        while (bits < steps.start[step]) --step;
        while (bits >= steps.start[step + 1]) ++step;
        row[i] = steps.colour[step];
      }
    }
  }
}
