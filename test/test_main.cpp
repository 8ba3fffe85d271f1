#include <gtest/gtest.h>

#include <string>

#include "test/windows_excluded_tests.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
#ifdef _WIN32
  // Tests that cannot run on Windows stay out by name; each has its reason
  // in test/windows_excluded_tests.h.
  std::string filter = GTEST_FLAG_GET(filter);
  filter += filter.find('-') == std::string::npos ? "-" : ":";
  filter += kWindowsExcludedTests;
  GTEST_FLAG_SET(filter, filter);
#endif
  return RUN_ALL_TESTS();
}
