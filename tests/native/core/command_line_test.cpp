// The setup's and the uninstaller's command line: the Windows rules of splitting and
// unquoting, and which options are taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/command_line.h"
#include "support/text.h"

namespace {
std::vector<std::string> Split(const char* line) {
  std::vector<std::string> arguments;
  char out[64];
  bool tooLong;
  while (NextArgument(line, out, sizeof out, tooLong)) arguments.push_back(tooLong ? "<too long>" : out);
  return arguments;
}

TEST(NextArgument, FollowsTheWindowsRules) {
  using List = std::vector<std::string>;
  struct Case {
    const char* line;
    List arguments;
  } cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"/quiet  /S\t-passive", {"/quiet", "/S", "-passive"}},
      {"/dir=\"C:\\Deploy Here\"", {"/dir=C:\\Deploy Here"}},
      {"\"/dir=C:\\Deploy Here\"", {"/dir=C:\\Deploy Here"}},
      {"/dir=\"C:\\Deploy Here\"\\", {"/dir=C:\\Deploy Here\\"}},
      {"/dir=C:\\\"Deploy Here\"", {"/dir=C:\"Deploy", "Here"}},  // an escaped quote opens nothing
      {"a\\\\b \\\\\\\\", {"a\\\\b", "\\\\\\\\"}},    // backslashes before no quote are kept
      {"\"C:\\Deploy Here\\\\\" next", {"C:\\Deploy Here\\", "next"}},  // 2n: n, and the quote closes
      {"a\\\"b", {"a\"b"}},                            // 2n + 1: n and a quote of its own
      {"\"a\"\"b\" c", {"a\"b", "c"}},                // a doubled quote inside quotes
      {"\"\" x", {"", "x"}},                           // an empty argument
      {"\"open to the end", {"open to the end"}},
      {"ab\"c d\"e", {"abc de"}},
      {"0123456789012345678901234567890123456789012345678901234567890123456789", {"<too long>"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.line), c.arguments) << c.line;
}

TEST(SkipProgramName, TakesQuotesWithoutEscapes) {
  struct Case {
    const char* line;
    const char* rest;
  } cases[] = {
      {"\"C:\\Setup Files\\setup.exe\" /quiet", " /quiet"},
      {"\"C:\\dir\\\" /quiet", " /quiet"},  // a backslash before the quote escapes nothing here
      {"setup.exe /quiet", " /quiet"},
      {"  setup.exe", ""},
      {"\"unclosed", ""},
  };
  for (const Case& c : cases) {
    const char* cursor = c.line;
    SkipProgramName(cursor);
    EXPECT_STREQ(cursor, c.rest) << c.line;
  }
}

class ParseCommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override { InitCaseTable(); }
  CommandLineOptions options;
};

TEST_F(ParseCommandLineTest, TakesTheSetupsOptionsInAnySpelling) {
  ASSERT_TRUE(ParseCommandLine(
      "setup.exe /QUIET -Passive /dir=\"C:\\Deploy Here\" \"/DataDir=D:\\Data\" -LOG=c:\\s.log", SetupOptionSet,
      options));
  EXPECT_TRUE(options.quiet);
  EXPECT_TRUE(options.passive);
  EXPECT_FALSE(options.help);
  EXPECT_STREQ(options.programDir, "C:\\Deploy Here");
  EXPECT_STREQ(options.dataDir, "D:\\Data");
  EXPECT_STREQ(options.logPath, "c:\\s.log");

  const char* quietLines[] = {"setup.exe /s", "setup.exe -S", "\"C:\\a b\\setup.exe\" /quiet"};
  for (const char* line : quietLines) {
    ASSERT_TRUE(ParseCommandLine(line, SetupOptionSet, options)) << line;
    EXPECT_TRUE(options.quiet) << line;
  }
  const char* helpLines[] = {"setup.exe /?", "setup.exe -help", "setup.exe /HELP"};
  for (const char* line : helpLines) {
    ASSERT_TRUE(ParseCommandLine(line, SetupOptionSet, options)) << line;
    EXPECT_TRUE(options.help) << line;
  }
  // The marker the setup adds for the process it starts under an administrator's logon.
  ASSERT_TRUE(ParseCommandLine("setup.exe /dir=C:\\x -ASADMIN", SetupOptionSet, options));
  EXPECT_TRUE(options.asAdministrator);
  EXPECT_STREQ(options.programDir, "C:\\x");
  ASSERT_TRUE(ParseCommandLine("setup.exe", SetupOptionSet, options));
  EXPECT_FALSE(options.quiet || options.passive || options.help || options.asAdministrator || options.programDir[0] ||
               options.logPath[0]);
  ASSERT_TRUE(ParseCommandLine(nullptr, SetupOptionSet, options));
}

TEST_F(ParseCommandLineTest, RefusesWhatItDoesNotKnowAndNamesIt) {
  struct Case {
    const char* line;
    OptionSet set;
    const char* refused;
  } cases[] = {
      {"setup.exe /quiet /silent", SetupOptionSet, "/silent"},
      {"setup.exe /quieter", SetupOptionSet, "/quieter"},  // a name that begins another's is not it
      {"setup.exe /quiet=yes", SetupOptionSet, "/quiet=yes"},
      {"setup.exe /dir", SetupOptionSet, "/dir"},          // a folder option needs its value
      {"setup.exe /dir=", SetupOptionSet, "/dir="},
      {"setup.exe \"/log=\"", SetupOptionSet, "/log="},
      {"setup.exe /directory=C:\\x", SetupOptionSet, "/directory=C:\\x"},
      {"setup.exe C:\\Deploy", SetupOptionSet, "C:\\Deploy"},  // not an option at all
      {"setup.exe /", SetupOptionSet, "/"},
      {"setup.exe \"\"", SetupOptionSet, "\"\""},
      {"brnq.exe /S", UninstallerOptionSet, "/S"},  // the uninstaller's options are fewer
      {"brnq.exe /dir=C:\\x", UninstallerOptionSet, "/dir=C:\\x"},
      {"brnq.exe /?", UninstallerOptionSet, "/?"},
      {"setup.exe /asadmin=1", SetupOptionSet, "/asadmin=1"},
      {"brnq.exe /asadmin", UninstallerOptionSet, "/asadmin"},  // the marker is the setup's own
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ParseCommandLine(c.line, c.set, options)) << c.line;
    EXPECT_STREQ(options.refused, c.refused) << c.line;
  }
  // The first refusal is named; what follows it still counts, for the mode the refusal is told in.
  EXPECT_FALSE(ParseCommandLine("setup.exe /bad /quiet /worse /log=C:\\s.log", SetupOptionSet, options));
  EXPECT_STREQ(options.refused, "/bad");
  EXPECT_TRUE(options.quiet);
  EXPECT_STREQ(options.logPath, "C:\\s.log");

  ASSERT_TRUE(ParseCommandLine("brnq.exe /quiet /passive /log=\"C:\\u.log\"", UninstallerOptionSet, options));
  EXPECT_TRUE(options.quiet && options.passive);
  EXPECT_STREQ(options.logPath, "C:\\u.log");
}

TEST_F(ParseCommandLineTest, RefusesAPathLongerThanItsField) {
  std::string line = "setup.exe /dir=" + std::string(kOptionPathSize - 1, 'x');
  EXPECT_TRUE(ParseCommandLine(line.c_str(), SetupOptionSet, options));  // 1023 fits with its zero
  line += "x";
  EXPECT_FALSE(ParseCommandLine(line.c_str(), SetupOptionSet, options));
  EXPECT_EQ(StrLen(options.refused), kRefusedSize - 1);  // named, cut to its field
}
}  // namespace
