/*
 * Checks text conversion, formatting and trimming, then the mapping of system and connection
 * errors to HRESULTs. The cases sit at the edges: empty text, text too long for the stack buffer,
 * an unknown code page, and a failure with no last error set.
 */
#include "foundation/base/text.h"

#include <gtest/gtest.h>

#include "foundation/base/result.h"

namespace {

TEST(TextConversion, EmptyTextConvertsToEmpty) {
  EXPECT_EQ(std::string(), text::ToNarrow(L"", text::kThreadAnsi));
  EXPECT_EQ(std::wstring(), text::ToWide("", text::kUtf8));
}

TEST(TextConversion, RoundTripsUtf8BeyondStackBuffer) {
  std::wstring wide;
  // Each U+4E2D takes three bytes in UTF-8, so 300 characters become the 900 bytes expected below.
  for (int i = 0; i < 300; ++i) wide += L"\x4E2D";  // longer than the stack buffer
  const std::string utf8 = text::ToNarrow(wide, text::kUtf8);
  EXPECT_EQ(900u, utf8.size());
  EXPECT_EQ(wide, text::ToWide(utf8, text::kUtf8));
}

TEST(TextConversion, UnknownCodePageRaisesSystemError) {
  try {
    text::ToWide("abc", 3, 12345);
    FAIL() << "no error raised";
  } catch (const result::HresultError& e) {
    // Failure HRESULTs are negative, so this accepts any failure code without tying the test to
    // one.
    EXPECT_LT(e.code(), 0);
  }
}

TEST(TextFormat, UsesWideStringsAnd64BitNumbers) {
  // The last argument has all 64 bits set; a formatter that took only 32 of them would print
  // 4294967295.
  EXPECT_EQ(L"a=x, n=7, h=ff, v=18446744073709551615",
            text::Format(L"a=%s, n=%d, h=%x, v=%I64u", L"x", 7, 255, 0xFFFFFFFFFFFFFFFFull));
  EXPECT_EQ(L"", text::Format(L"%s", L""));
}

TEST(TextTrim, RemovesWhiteSpaceAtBothEnds) {
  EXPECT_EQ(L"a b", text::Trim(L" \t a b \r\n"));
  EXPECT_EQ(L"", text::Trim(L"   "));
}

TEST(ResultCodes, SystemErrorsMapIntoWin32Facility) {
  EXPECT_EQ(S_OK, result::FromWin32(0));
  EXPECT_EQ(static_cast<HRESULT>(0x80070005), result::FromWin32(ERROR_ACCESS_DENIED));
  // 1247 is 0x4DF, which lands in the low 16 bits under 0x80070000.
  EXPECT_EQ(static_cast<HRESULT>(0x800704DF), result::FromWin32(1247));
  ::SetLastError(0);
  // A last error of 0 would map to S_OK, so a failure without a code must come out as E_FAIL.
  EXPECT_EQ(E_FAIL, result::FailureFromLastError());
}

TEST(ResultCodes, ConnectionStageCannotForgeTheEnginesOwnCodes) {
  // 12007 is 0x2EE7, set under 0xA0050000. An input that is already an HRESULT keeps just its low
  // 16 bits, so 0x80070005 gives 0xA0050005.
  EXPECT_EQ(static_cast<HRESULT>(0xA0052EE7), result::HttpConnectionStage(12007));
  EXPECT_NE(result::kCancelled, result::HttpConnectionStage(0x80070005));
  EXPECT_EQ(static_cast<HRESULT>(0xA0050005), result::HttpConnectionStage(0x80070005));
}

}  // namespace
