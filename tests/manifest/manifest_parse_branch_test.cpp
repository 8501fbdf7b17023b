// Choosing a variant: the first true "check<index>" below the branch count.

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/manifest/fixtures/installation.h"

namespace {

// Feeds a table of check keys to two methods of the walker and expects the same choice from both.
// A row's keys go under a section [s], and the walker gets the branch count along with that
// section's name. A separate test covers a manifest that lacks the section.
struct BranchCase {
  const char* name;
  std::wstring keys;
  // Exclusive upper bound of the index: with 1, check0 is considered and check1 is not; with 0
  // nothing can be chosen.
  std::uint32_t nBranch;
  // nullopt means that no variant applies, which differs from choosing index 0.
  std::optional<std::uint32_t> chosen;
};

class BranchChoice : public manifesttest::Installation, public ::testing::WithParamInterface<BranchCase> {};

TEST_P(BranchChoice, LibraryDifferencesAndProgramVariantsChooseAlike) {
  manifest::ManifestWalk& walk = Walker(L"[s]\n" + GetParam().keys);
  EXPECT_EQ(GetParam().chosen, walk.CheckLibFileDiff(L"s", GetParam().nBranch));
  EXPECT_EQ(GetParam().chosen, walk.CheckBinFileBranch(L"s", GetParam().nBranch));
}

// The indexes are compared as numbers, not as text or by place in the file: with a count of 11,
// check2 wins over the earlier line check10. 4000000000 lies above the signed 32-bit range, so the
// index has to stay unsigned.
INSTANTIATE_TEST_SUITE_P(
    Table, BranchChoice,
    ::testing::Values(BranchCase{"MissingFirstCheckIsPassedOver", L"check1=1\n", 2, 1u},
                      BranchCase{"FirstTrueWins", L"check0=0\ncheck1=1\ncheck2=1\n", 3, 1u},
                      BranchCase{"NoneTrue", L"check0=0\ncheck1=2-2\n", 2, std::nullopt},
                      BranchCase{"NoBranchCount", L"check0=1\n", 0, std::nullopt},
                      BranchCase{"KeysAboveTheCountAreNotRead", L"check1=1\ncheck5=1\n", 1, std::nullopt},
                      BranchCase{"AnErrorCountsAsFalse", L"check0=(((\ncheck1=1\n", 2, 1u},
                      BranchCase{"AnUnknownFunctionCountsAsFalse", L"check0=nosuch(1)\ncheck1=1\n", 2, 1u},
                      BranchCase{"KeyNamesIgnoreCase", L"CHECK1=1\n", 2, 1u},
                      BranchCase{"LeadingZerosNameAnotherKey", L"check01=1\ncheck00=1\n", 2, std::nullopt},
                      BranchCase{"IndexesInNumberOrder", L"check10=1\ncheck2=1\n", 11, 2u},
                      BranchCase{"EmptyCheckIsFalse", L"check0=\ncheck1=1\n", 2, 1u},
                      BranchCase{"HugeCountFindsTheKeysThere", L"check7=0\ncheck4000000000=1\n", 4294967295u,
                                 4000000000u},
                      BranchCase{"HugeCountWithoutATrueKey", L"check0=0\n", 4294967295u, std::nullopt}),
    [](const ::testing::TestParamInfo<BranchCase>& info) { return std::string(info.param.name); });

using BranchChoiceSection = manifesttest::Installation;

TEST_F(BranchChoiceSection, OfAMissingSectionIsNone) {
  manifest::ManifestWalk& walk = Walker(L"[other]\ncheck0=1\n");
  EXPECT_EQ(std::nullopt, walk.CheckLibFileDiff(L"s", 1));
  EXPECT_EQ(std::nullopt, walk.CheckBinFileBranch(L"s", 1));
  // Asking for a variant must not create the section either.
  EXPECT_FALSE(manifest_.HasSection(L"s"));
}

}  // namespace
