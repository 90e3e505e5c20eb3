// The uninstaller finds its product by decoding its own file name, so encoding and decoding
// must be exact inverses for every name the setup can make, and nothing else may decode.
#include "core/uninstaller_name.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "programs/brnq/own_name.h"
#include "support/text.h"

namespace {
class UninstallerName : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitCaseTable();
    BuildNameAlphabet();
  }

  // What the setup does: the name's bytes and its terminating zero.
  static std::string Encode(const std::string& bytes) {
    std::string out(2 * bytes.size() + 1, '#');
    MakeUninstallerName(bytes.data(), out.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(out.back(), '\0');
    out.pop_back();
    return out;
  }

  static bool Decode(const std::string& name, std::string& bytes) {
    bytes.assign(name.size() / 2, '#');
    return DecodeUninstallerName(name.data(), static_cast<int32_t>(name.size()), bytes.data());
  }

  static void ExpectRoundTrip(const std::string& registryName) {
    std::string withZero(registryName.c_str(), registryName.size() + 1);
    std::string name = Encode(withZero), decoded;
    ASSERT_EQ(name.size(), 2 * (registryName.size() + 1));
    ASSERT_TRUE(Decode(name, decoded)) << name;
    EXPECT_EQ(decoded, withZero);
  }
};

TEST_F(UninstallerName, RoundTripsEdgeAndRandomNamesUpToSixtyCharacters) {
  ExpectRoundTrip("");
  ExpectRoundTrip("QX Tarv");
  ExpectRoundTrip(std::string(60, 'Z'));
  ExpectRoundTrip(std::string(60, '\xFF'));
  ExpectRoundTrip("A\\B C.D-E_F (x86) \xE9\xE8");
  std::mt19937 random(20261218);
  for (int round = 0; round < 4000; ++round) {
    std::string name(random() % 61, ' ');
    for (char& c : name) c = static_cast<char>(1 + random() % 255);  // a registryName holds no zero
    ExpectRoundTrip(name);
  }
}

TEST_F(UninstallerName, RoundTripsEveryByteValueInEveryState) {
  // Each byte after every prefix of a few bytes, so every byte meets many encoder states.
  std::mt19937 random(7);
  for (int prefixLength = 0; prefixLength < 8; ++prefixLength) {
    std::string prefix(prefixLength, ' ');
    for (char& c : prefix) c = static_cast<char>(random());
    for (int b = 0; b < 256; ++b) {
      std::string bytes = prefix + static_cast<char>(b) + static_cast<char>(random());
      std::string decoded;
      ASSERT_TRUE(Decode(Encode(bytes), decoded));
      EXPECT_EQ(decoded, bytes) << "byte " << b << " after " << prefixLength;
    }
  }
}

TEST_F(UninstallerName, RefusesNamesTheEncoderDoesNotMake) {
  std::string good = Encode(std::string("QX Tarv", 8)), decoded;
  ASSERT_TRUE(Decode(good, decoded));
  EXPECT_FALSE(Decode(good.substr(0, good.size() - 1), decoded)) << "odd length";
  for (char outside : {'6', '9', 'A', '.', ' ', '\0'}) {
    std::string bad = good;
    bad[3] = outside;
    EXPECT_FALSE(Decode(bad, decoded)) << "character " << static_cast<int>(outside);
  }
  // A character of the alphabet that the encoder cannot write in that place: the state
  // fixes bit 4 of every output index, so flipping it yields a pair no byte encodes to.
  int refused = 0;
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz012345";
  for (size_t position = 0; position < good.size(); ++position) {
    std::string bad = good;
    bad[position] = alphabet[alphabet.find(good[position]) ^ 16];
    refused += !Decode(bad, decoded);
  }
  EXPECT_EQ(refused, static_cast<int>(good.size()));
}

TEST_F(UninstallerName, UsesOnlyLettersAndDigitsZeroToFive) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (char c : Encode(all + all)) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '5')) << c;
  EXPECT_EQ(Encode(std::string(1, '\0')).size(), 2u) << "an empty registryName encodes its zero alone";
  EXPECT_EQ(Encode(std::string("QX Tarv", 8)), Encode(std::string("QX Tarv", 8)));
}

TEST_F(UninstallerName, NamesDifferingAtOneCharacterAgreeUpToItsPair) {
  std::mt19937 random(11);
  for (int round = 0; round < 500; ++round) {
    std::string a(1 + random() % 60, ' ');
    for (char& c : a) c = static_cast<char>(1 + random() % 255);
    size_t at = random() % a.size();
    std::string b = a;
    b[at] = static_cast<char>(b[at] == '\xFF' ? 1 : b[at] + 1);
    std::string ea = Encode(std::string(a.c_str(), a.size() + 1)), eb = Encode(std::string(b.c_str(), b.size() + 1));
    EXPECT_EQ(ea.substr(0, 2 * at), eb.substr(0, 2 * at));
    EXPECT_NE(ea.substr(2 * at, 2), eb.substr(2 * at, 2));
  }
}

// The uninstaller reads its own file name as Windows gives it: any letter case, ".exe" on it.
TEST_F(UninstallerName, UninstallerFindsItsProductByItsOwnName) {
  auto fileName = [](const std::string& bytes) { return Encode(bytes) + ".exe"; };
  char registryName[kRegistryNameSize];
  ASSERT_TRUE(RegistryNameFromFileName(fileName(std::string("QX Tarv", 8)).c_str(), registryName));
  EXPECT_STREQ(registryName, "QX Tarv");

  std::string upper = fileName(std::string("QX Tarv", 8));
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  ASSERT_TRUE(RegistryNameFromFileName(upper.c_str(), registryName)) << upper;
  EXPECT_STREQ(registryName, "QX Tarv");

  std::string longest(60, 'n');
  ASSERT_TRUE(RegistryNameFromFileName(fileName(longest + '\0').c_str(), registryName));
  EXPECT_EQ(registryName, longest);

  const std::string refused[] = {
      fileName(std::string(61, 'n') + '\0'),  // longer than a registryName may be
      fileName(std::string(1, '\0')),         // empty: would name the maker's key itself
      fileName(std::string("QX Tarv")),       // no terminating zero encoded
      fileName(std::string("QX\0Tarv", 8)),   // a zero inside
      fileName(std::string("..\\Other", 9)),  // a key path, not a name
      Encode(std::string("QX Tarv", 8)) + ".com",
      Encode(std::string("QX Tarv", 8)),
      "brnq.exe",
      ".exe",
      "",
  };
  for (const std::string& name : refused) EXPECT_FALSE(RegistryNameFromFileName(name.c_str(), registryName)) << name;
}
}  // namespace
