#pragma once
// What a test does when the machinery it needs (Xvfb, a private session bus, the stand-in vendor
// service) cannot start. On a developer's machine it skips with the reason; under CI (the
// environment variable CI is "true" or "1") it fails with the reason, because there the bootstrap
// installed everything and a skip would hide a test that never ran.
#include <gtest/gtest.h>

#include <cstdlib>
#include <source_location>
#include <string>
#include <string_view>

namespace testing_support {

inline bool SkipsAreFailures() {
  const char* ci = std::getenv("CI");
  if (ci == nullptr) return false;
  const std::string_view value(ci);
  return value == "true" || value == "TRUE" || value == "True" || value == "1";
}

// Records the skip or the fatal failure (at the caller's line) on the running test; the caller
// returns right after, as in `if (!display) return testing_support::SkipOrFail("no Xvfb");`.
inline void SkipOrFail(const std::string& reason,
                       std::source_location where = std::source_location::current()) {
  if (SkipsAreFailures()) {
    GTEST_FAIL_AT(where.file_name(), static_cast<int>(where.line()))
        << reason << " (CI is set, so a test that cannot start what it needs fails)";
    return;  // GTEST_FAIL_AT only records the failure
  }
  GTEST_SKIP() << reason;
}

}  // namespace testing_support
