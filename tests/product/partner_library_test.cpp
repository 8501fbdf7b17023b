#include "product/partner_library.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "foundation/files/path_string.h"
#include "product/product_folders.h"
#include "tests/doubles/zpdpublic/zpdpublic_control.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::PartnerDouble;
using testsupport::ScopedPartnerFolder;
using testsupport::TempFolder;

TEST(PartnerLibraryPath, LiesBesideTheHostExecutable) {
  EXPECT_EQ(path::Join(folders::HostFolder(), L"zpdpublic.dll"), partner::PartnerLibraryPath());
}

TEST(PartnerLibraryAbsent, EveryQueryFailsAndLeavesTheValue) {
  TempFolder empty;
  ScopedPartnerFolder noLibrary(empty.path());
  for (DWORD id : {partner::kProductSegmentId, partner::kMessagePackUrlId, partner::kSlowPackUrlId,
                   partner::kQuickPackUrlId}) {
    std::wstring value = L"untouched";
    EXPECT_FALSE(partner::QueryPartnerString(id, &value)) << id;
    EXPECT_EQ(L"untouched", value);
  }
}

TEST(PartnerLibraryAbsent, AFileWithoutTheExportIsLoadedAndKeptButAnswersNothing) {
  TempFolder folder;
  const std::wstring copy = folder.Child(L"zpdpublic.dll");
  ASSERT_TRUE(::CopyFileW(path::Join(folders::HostFolder(), L"version_fixtures\\no_version.dll").c_str(),
                          copy.c_str(), FALSE));
  {
    ScopedPartnerFolder library(folder.path());
    std::wstring value;
    EXPECT_FALSE(partner::QueryPartnerString(partner::kQuickPackUrlId, &value));
    // Kept loaded after the query, by nobody but the component.
    EXPECT_NE(nullptr, ::GetModuleHandleW(copy.c_str()));
  }
  // Forgotten again, so the folder can go.
  EXPECT_EQ(nullptr, ::GetModuleHandleW(copy.c_str()));
}

class PartnerLibraryPresent : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(double_.IsLoaded()); }
  PartnerDouble double_;
};

TEST_F(PartnerLibraryPresent, AnAnswerComesBackFromOneCallWith260CharactersUnderTheLock) {
  double_.SetAnswer(partner::kMessagePackUrlId, L"http://partner.example/msg.pack");
  std::wstring value;
  ASSERT_TRUE(partner::QueryPartnerString(partner::kMessagePackUrlId, &value));
  EXPECT_EQ(L"http://partner.example/msg.pack", value);
  ASSERT_EQ(1u, double_.CallCount());
  EXPECT_EQ(260u, double_.CallLength(0));
  EXPECT_TRUE(double_.CallWasLocked(0));
  // The lock is free again afterwards.
  std::wstring again;
  EXPECT_TRUE(partner::QueryPartnerString(partner::kMessagePackUrlId, &again));
  EXPECT_TRUE(double_.CallWasLocked(1));
}

TEST_F(PartnerLibraryPresent, AnIdWithoutAnswerFailsAfterTwoCalls) {
  double_.SetAnswer(partner::kQuickPackUrlId, L"http://partner.example/quick.pack");
  std::wstring value = L"untouched";
  EXPECT_FALSE(partner::QueryPartnerString(partner::kSlowPackUrlId, &value));
  EXPECT_EQ(L"untouched", value);
  // Without a raised length the second call gets one character more.
  ASSERT_EQ(2u, double_.CallCount());
  EXPECT_EQ(261u, double_.CallLength(1));
}

TEST_F(PartnerLibraryPresent, ALongerAnswerIsFetchedAgainWithTheNeededLengthPlusOne) {
  const std::wstring longUrl = L"http://partner.example/" + std::wstring(577, L'u');
  ASSERT_EQ(600u, longUrl.size());
  double_.SetAnswer(partner::kSlowPackUrlId, longUrl, true, 600);
  std::wstring value;
  ASSERT_TRUE(partner::QueryPartnerString(partner::kSlowPackUrlId, &value));
  EXPECT_EQ(longUrl, value);
  ASSERT_EQ(2u, double_.CallCount());
  EXPECT_EQ(260u, double_.CallLength(0));
  EXPECT_EQ(601u, double_.CallLength(1));
  EXPECT_TRUE(double_.CallWasLocked(1));
}

TEST_F(PartnerLibraryPresent, ASecondFailureFailsTheQuery) {
  double_.SetAnswer(partner::kSlowPackUrlId, L"never", false, 600);
  std::wstring value = L"untouched";
  EXPECT_FALSE(partner::QueryPartnerString(partner::kSlowPackUrlId, &value));
  EXPECT_EQ(L"untouched", value);
  EXPECT_EQ(2u, double_.CallCount());
}

TEST_F(PartnerLibraryPresent, ALengthWithNoRoomForTheTerminatorFailsWithoutASecondCall) {
  double_.SetAnswer(partner::kSlowPackUrlId, L"never", false, MAXDWORD);
  std::wstring value;
  EXPECT_FALSE(partner::QueryPartnerString(partner::kSlowPackUrlId, &value));
  EXPECT_EQ(1u, double_.CallCount());
}

}  // namespace
