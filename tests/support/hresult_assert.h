/*
 * Googletest predicate formatters for HRESULT values, and the macros that apply them. A failure
 * shows the source text of the expression beside the code in hex.
 */
#pragma once
// Result-code-aware assertions that print the codes in hex.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace testsupport {

inline std::string HexCode(HRESULT hr) {
  char buffer[16];
  // HRESULT is signed, hence the cast for %lX. E_FAIL prints as 0x80004005: ten characters and the
  // terminator, within the 16.
  std::snprintf(buffer, sizeof(buffer), "0x%08lX", static_cast<unsigned long>(hr));
  return buffer;
}

inline ::testing::AssertionResult HresultEquals(const char* expectedText, const char* actualText, HRESULT expected,
                                                HRESULT actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actualText << " is " << HexCode(actual) << ", expected " << expectedText
                                       << " = " << HexCode(expected);
}

// Any non-negative code passes, S_FALSE included; use EXPECT_HR where the exact code matters.
inline ::testing::AssertionResult HresultSucceeded(const char* text, HRESULT actual) {
  if (SUCCEEDED(actual)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << text << " failed with " << HexCode(actual);
}

}  // namespace testsupport

#define EXPECT_HR(expected, actual) EXPECT_PRED_FORMAT2(::testsupport::HresultEquals, expected, actual)
// The ASSERT forms return from the calling function, so it must return void.
#define ASSERT_HR(expected, actual) ASSERT_PRED_FORMAT2(::testsupport::HresultEquals, expected, actual)
#define EXPECT_SUCCEEDED(actual) EXPECT_PRED_FORMAT1(::testsupport::HresultSucceeded, actual)
#define ASSERT_SUCCEEDED(actual) ASSERT_PRED_FORMAT1(::testsupport::HresultSucceeded, actual)
