// The Wine harness itself: a program runs on the test display in its own prefix.
#include <gtest/gtest.h>
#include <windows.h>

TEST(WineHarness, RunsWithADisplayAndAFreshPrefix) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  HKEY key;
  EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\QX Software", 0, KEY_READ, &key), ERROR_SUCCESS);
}
