/*
 * Checks how the installation channel is read from the registry, filled with a default and
 * recorded after an installation. PreOEM supplies the current channel and OrgOEM the original one;
 * OnInstalled(TRUE) copies the current one to OEM. GetInstallStc keeps its first reading, so a
 * test must store its values before the first call, and ForgetInstallStcForTest must run between
 * tests. The keys lie under HKEY_LOCAL_MACHINE, so the tests need the right to write there.
 */
#include "product/install_stc.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "product/partner_library.h"
#include "tests/doubles/zpdpublic/zpdpublic_control.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::RegistryKeyFixture;

// The real channel key of the plain product, emptied for each test and
// removed afterwards; no partner library.
class InstallStcTest : public ::testing::Test {
 protected:
  // Members are built before SetUp and destroyed after TearDown, so both calls run while the
  // partner folder and the test key are in place.
  void SetUp() override { ForgetInstallStcForTest(); }
  void TearDown() override { ForgetInstallStcForTest(); }

  std::wstring Value(const wchar_t* name) const {
    std::wstring value;
    // The marker tells an absent value from an empty one.
    return coop_.GetString(name, &value) ? value : L"<missing>";
  }

  testsupport::TempFolder noLibraryFolder_;
  // Takes its path from noLibraryFolder_, which must therefore be declared first.
  testsupport::ScopedPartnerFolder noLibrary_{noLibraryFolder_.path()};
  RegistryKeyFixture coop_{HKEY_LOCAL_MACHINE, L"Software\\Orbil\\Coop"};
};

TEST_F(InstallStcTest, EmptyChannelsBecomeTheDefaultAndTheCurrentOneIsWrittenBack) {
  CInstallStc* stc = GetInstallStc();
  ASSERT_NE(nullptr, stc);
  EXPECT_EQ(L"h_lvse", stc->CurrentChannel());
  EXPECT_EQ(L"h_lvse", stc->OriginalChannel());
  EXPECT_EQ(L"h_lvse", Value(L"PreOEM"));
  EXPECT_EQ(L"h_lvse", Value(L"OEMName"));
  // The original channel also falls back to the default, but that is not written back to OrgOEM.
  EXPECT_EQ(L"<missing>", Value(L"OrgOEM"));
  EXPECT_EQ(L"<missing>", Value(L"OEM"));
}

TEST_F(InstallStcTest, AMissingKeyIsCreatedForTheDefault) {
  // Removes the key the fixture had set up, so writing the default has to create it again.
  testsupport::DeleteRegistryTree(HKEY_LOCAL_MACHINE, L"Software\\Orbil\\Coop");
  EXPECT_EQ(L"h_lvse", GetInstallStc()->CurrentChannel());
  EXPECT_EQ(L"h_lvse", Value(L"PreOEM"));
  EXPECT_EQ(L"h_lvse", Value(L"OEMName"));
}

TEST_F(InstallStcTest, AnEmptyTextCountsAsEmpty) {
  coop_.SetString(L"PreOEM", L"");
  coop_.SetString(L"OEMName", L"stale");
  coop_.SetString(L"OrgOEM", L"");
  EXPECT_EQ(L"h_lvse", GetInstallStc()->CurrentChannel());
  EXPECT_EQ(L"h_lvse", GetInstallStc()->OriginalChannel());
  EXPECT_EQ(L"h_lvse", Value(L"OEMName"));
}

TEST_F(InstallStcTest, StoredChannelsAreReadAndNothingIsWritten) {
  coop_.SetString(L"PreOEM", L"p_1024");
  coop_.SetString(L"OrgOEM", L"o_77");
  EXPECT_EQ(L"p_1024", GetInstallStc()->CurrentChannel());
  EXPECT_EQ(L"o_77", GetInstallStc()->OriginalChannel());
  EXPECT_EQ(L"<missing>", Value(L"OEMName"));
}

TEST_F(InstallStcTest, AValueLongerThanTheUsualBufferIsReadWhole) {
  const std::wstring channel(300, L'c');
  coop_.SetString(L"PreOEM", channel);
  EXPECT_EQ(channel, GetInstallStc()->CurrentChannel());
}

TEST_F(InstallStcTest, IsReadOncePerProcess) {
  coop_.SetString(L"PreOEM", L"first");
  CInstallStc* stc = GetInstallStc();
  coop_.SetString(L"PreOEM", L"second");
  EXPECT_EQ(stc, GetInstallStc());
  EXPECT_EQ(L"first", GetInstallStc()->CurrentChannel());
}

TEST_F(InstallStcTest, AFinishedInstallationRecordsTheCurrentChannel) {
  coop_.SetString(L"PreOEM", L"p_1024");
  CInstallStc* stc = GetInstallStc();
  stc->OnInstalled(FALSE);
  EXPECT_EQ(L"<missing>", Value(L"OEM"));
  stc->OnInstalled(TRUE);
  EXPECT_EQ(L"p_1024", Value(L"OEM"));
}

// Built directly, not through GetInstallStc, and with no channel asked for beforehand: OnInstalled
// must still find p_5.
TEST_F(InstallStcTest, TheObserverInterfaceReachesTheChannel) {
  coop_.SetString(L"PreOEM", L"p_5");
  std::unique_ptr<ISTCObserver> observer(new CInstallStc);
  observer->OnInstalled(TRUE);
  EXPECT_EQ(L"p_5", Value(L"OEM"));
}

// Does not use the fixture, which sets up a folder without a partner library.
TEST(InstallStcPartner, ReadsTheKeyUnderThePartnersSegment) {
  ForgetInstallStcForTest();
  testsupport::PartnerDouble partnerLibrary;
  partnerLibrary.SetAnswer(partner::kProductSegmentId, L"\\OrbilPartnerTest\\");
  RegistryKeyFixture partnerCoop(HKEY_LOCAL_MACHINE, L"Software\\OrbilPartnerTest\\Coop");
  partnerCoop.SetString(L"PreOEM", L"partner_9");
  EXPECT_EQ(L"partner_9", GetInstallStc()->CurrentChannel());
  EXPECT_EQ(L"h_lvse", GetInstallStc()->OriginalChannel());
  // Drops the object holding partner_9 so that a later test does not get it.
  ForgetInstallStcForTest();
  testsupport::DeleteRegistryTree(HKEY_LOCAL_MACHINE, L"Software\\OrbilPartnerTest");
}

}  // namespace
