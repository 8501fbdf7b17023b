// Content-Length texts. Pure: built natively as well.

#include "transfer/content_length.h"

#include <gtest/gtest.h>

#include "tests/support/text_bytes.h"

namespace {

TEST(ContentLength, OnlyAsciiDigitsThatFit32Bits) {
  struct Case {
    const wchar_t* text;
    bool numeric;
    uint32_t length;
  };
  const Case cases[] = {
      {L"0", true, 0},
      {L"5", true, 5},
      {L"000123", true, 123},
      {L"4294967295", true, 4294967295u},
      {L"00000000000000000000004294967295", true, 4294967295u},
      {L"4294967296", false, 0},
      {L"18446744073709551621", false, 0},  // wraps 64 bits to 5
      {L"", false, 0},
      {L"abc", false, 0},
      {L"5abc", false, 0},
      {L"0x10", false, 0},
      {L"%2B5", false, 0},
      {L"+5", false, 0},
      {L"-1", false, 0},
      {L" 5", false, 0},
      {L"5 ", false, 0},
      {L"\xFF15", false, 0},  // fullwidth digit five
  };
  for (const Case& c : cases) {
    uint32_t length = 77;
    EXPECT_EQ(c.numeric, transfer::ParseContentLength(c.text, &length)) << testsupport::Visible(c.text);
    EXPECT_EQ(c.numeric ? c.length : 77u, length) << testsupport::Visible(c.text);
  }
}

}  // namespace
