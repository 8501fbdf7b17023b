/*
 * Table tests for the helpers that compare versions, split a location into fields and read an
 * unsigned number. For a version comparison the operator text first goes through
 * ParseCompareOperator, and its result is handed to CompareVersionValues with two packed 64-bit
 * versions. Text that is no operator becomes kUnknown, which makes a comparison false instead of
 * raising an error.
 */
#include "manifest/version_value.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "manifest/condition_function_args.h"
#include "tests/manifest/version_parts.h"

namespace {

using manifesttest::Version;
// The text must match exactly: "=" and "==" mean the same, but swapped characters as in "=>" and
// surrounding spaces give kUnknown.
TEST(CompareOperatorText, KnowsTheSevenOperatorsAndNothingElse) {
  EXPECT_EQ(CompareOperator::kLess, ParseCompareOperator(L"<"));
  EXPECT_EQ(CompareOperator::kLessEqual, ParseCompareOperator(L"<="));
  EXPECT_EQ(CompareOperator::kGreater, ParseCompareOperator(L">"));
  EXPECT_EQ(CompareOperator::kGreaterEqual, ParseCompareOperator(L">="));
  EXPECT_EQ(CompareOperator::kEqual, ParseCompareOperator(L"="));
  EXPECT_EQ(CompareOperator::kEqual, ParseCompareOperator(L"=="));
  EXPECT_EQ(CompareOperator::kNotEqual, ParseCompareOperator(L"!="));
  for (const wchar_t* other : {L"=>", L"=<", L"<>", L"", L" <", L"< ", L"===", L"!", L"lt"}) {
    EXPECT_EQ(CompareOperator::kUnknown, ParseCompareOperator(other)) << other;
  }
}

struct VersionCompareCase {
  std::uint64_t installed;
  const wchar_t* op;
  std::uint64_t given;
  bool holds;
};

class VersionComparison : public ::testing::TestWithParam<VersionCompareCase> {};

// The packed values are compared as signed numbers. Version(32768, 0, 0, 0) sets the top bit, so
// it is the lowest value of all and less than 0. Two versions that both have the top bit set still
// keep their order, as with 40000.0.0.1 and 40000.0.0.0. The failure message prints the unsigned
// form, so a negative value appears there as a very large one.
TEST_P(VersionComparison, IsSigned64Bit) {
  const VersionCompareCase& c = GetParam();
  EXPECT_EQ(c.holds, CompareVersionValues(ParseCompareOperator(c.op), c.installed, c.given))
      << c.installed << " " << c.op << " " << c.given;
}

INSTANTIATE_TEST_SUITE_P(
    Table, VersionComparison,
    ::testing::Values(VersionCompareCase{0, L"<", Version(1, 0, 0, 0), true},
                      VersionCompareCase{0, L"==", 0, true}, VersionCompareCase{0, L"=", 0, true},
                      VersionCompareCase{Version(1, 2, 3, 4), L"<=", Version(1, 2, 3, 4), true},
                      VersionCompareCase{Version(1, 2, 3, 5), L"<=", Version(1, 2, 3, 4), false},
                      VersionCompareCase{Version(1, 2, 3, 5), L">", Version(1, 2, 3, 4), true},
                      VersionCompareCase{Version(1, 2, 3, 4), L">=", Version(1, 2, 3, 4), true},
                      VersionCompareCase{Version(1, 2, 3, 4), L"!=", Version(1, 2, 3, 4), false},
                      // The low half counts below the high half.
                      VersionCompareCase{Version(1, 0, 65535, 65535), L"<", Version(1, 1, 0, 0), true},
                      // A first part of 32768 or more is negative.
                      VersionCompareCase{Version(32768, 0, 0, 0), L"<", 0, true},
                      VersionCompareCase{Version(65535, 65535, 65535, 65535), L"<", 0, true},
                      VersionCompareCase{Version(40000, 0, 0, 1), L">", Version(40000, 0, 0, 0), true},
                      VersionCompareCase{Version(32767, 65535, 65535, 65535), L">", Version(32768, 0, 0, 0), true},
                      VersionCompareCase{0, L"=>", 0, false}, VersionCompareCase{0, L"", 0, false}));

// 0xFFFFFFFF would be -1 and below 1 if compared as signed, so the first check fails if signedness
// slips in. The second uses equal operands to show that kUnknown is false even then.
TEST(UnsignedComparison, IsUnsigned32Bit) {
  EXPECT_TRUE(ApplyCompareOperator<std::uint32_t>(CompareOperator::kGreater, 0xFFFFFFFFu, 1u));
  EXPECT_FALSE(ApplyCompareOperator<std::uint32_t>(CompareOperator::kUnknown, 1u, 1u));
}

struct SplitCase {
  const wchar_t* location;
  std::vector<std::wstring> fields;
};

class LocationFields : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LocationFields, SplitAtColonRunsWithoutEmptyFields) {
  EXPECT_EQ(GetParam().fields, SplitLocation(GetParam().location)) << GetParam().location;
}

// The colon of a drive letter splits too: C:\a.ini:main:count gives four fields, while the same
// location written with %apppath% gives three. Code that picks fields by position has to allow for
// both. Spaces inside a field are kept, as in "Value Name".
INSTANTIATE_TEST_SUITE_P(
    Table, LocationFields,
    ::testing::Values(SplitCase{L"C:\\a.ini:main:count", {L"C", L"\\a.ini", L"main", L"count"}},
                      SplitCase{L"%apppath%\\a.ini:main:count", {L"%apppath%\\a.ini", L"main", L"count"}},
                      SplitCase{L"::a:::b::c::", {L"a", L"b", L"c"}}, SplitCase{L"a:b", {L"a", L"b"}},
                      SplitCase{L"", {}}, SplitCase{L":::", {}},
                      SplitCase{L"HKLM:Software\\X:Value Name", {L"HKLM", L"Software\\X", L"Value Name"}}));

struct NumberCase {
  const wchar_t* text;
  std::uint32_t value;
};

class NumberText : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberText, ReadsLikePercentU) { EXPECT_EQ(GetParam().value, ScanUnsigned32(GetParam().text)) << GetParam().text; }

// Leading spaces and a sign are accepted, but the digits must follow the sign directly, so "- 1"
// gives 0. A minus wraps, making -1 the value 4294967295. 4294967296, one above the range, gives 0
// and is not held at the maximum. Text with no number also gives 0, so a result of 0 does not tell
// the two apart.
INSTANTIATE_TEST_SUITE_P(Table, NumberText,
                         ::testing::Values(NumberCase{L"42", 42}, NumberCase{L"abc", 0}, NumberCase{L"", 0},
                                           NumberCase{L"  7x", 7}, NumberCase{L"+9", 9},
                                           NumberCase{L"-1", 0xFFFFFFFFu}, NumberCase{L"4294967295", 0xFFFFFFFFu},
                                           NumberCase{L"4294967296", 0}, NumberCase{L"1.5", 1},
                                           NumberCase{L"- 1", 0}));

}  // namespace
