// The product's licence agreement: its size and shape are part of the product's description.
#include <gtest/gtest.h>

#include <string>

#include "product/qxtarv_licence.h"

TEST(LicenceText, PlainAnsiOf2499CharactersIn22Lines) {
  std::string text = kQxTarvLicence;
  EXPECT_EQ(text.size(), 2499u);

  int pairs = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r') {
      ASSERT_LT(i + 1, text.size());
      EXPECT_EQ(text[i + 1], '\n') << "at " << i;
      ++pairs;
    } else if (c == '\n') {
      EXPECT_EQ(text[i - 1], '\r') << "a bare line feed at " << i;
    } else {
      EXPECT_TRUE(c >= 32 && c < 127) << "character " << int(c) << " at " << i;
    }
  }
  EXPECT_EQ(pairs, 21);  // 22 lines
  EXPECT_EQ(text.find("\r\n\r\n\r\n"), std::string::npos);  // one blank line between paragraphs
  EXPECT_NE(text.back(), '\n');  // the last line has text and no line end
  EXPECT_EQ(text.compare(0, 21, "QX Tarv Trial Edition"), 0);
}
