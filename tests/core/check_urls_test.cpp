// What each check asks the update server for: the pack URL (the partner's
// own when it names one), the partner channel and the product version.

#include "core/check_urls.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/product_version.h"
#include "foundation/base/settings.h"
#include "foundation/files/path_string.h"
#include "product/install_stc.h"
#include "product/product_folders.h"
#include "tests/doubles/zpdpublic/zpdpublic_control.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_bytes.h"

namespace {

using testsupport::RegistryKeyFixture;

std::wstring FixtureFolder() { return path::Join(folders::HostFolder(), L"version_fixtures"); }

// --- The product version -----------------------------------------------------------

TEST(ProductVersion, ProductVersionTextOfTheFirstTranslationAsFourNumbers) {
  // Each file is read by its full path, so these cases do not depend on the folder set by
  // UseProductVersionFolderForTest.
  struct Case {
    const wchar_t* file;
    const wchar_t* expected;
  };
  // 40000 is above 32767, so a part must not be read as a signed 16-bit number. 70000 is above
  // 65535 and turns the whole version into zeros, not just its own part. Numbers that the text
  // lacks are filled with 0.
  const Case cases[] = {
      // The text, not the fixed file version (9.9.9.9) of the same file.
      {L"zpdver.dll", L"5.6.7.8"},
      {L"ver_40000_0_0_1.dll", L"40000.0.0.1"},
      {L"product_short.dll", L"7.1.0.0"},         // "7.1 beta"
      {L"product_too_large.dll", L"0.0.0.0"},     // "1.70000.2.3"
      {L"no_version.dll", L"0.0.0.0"},
      {L"no such file.dll", L"0.0.0.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, ProductVersionOf(path::Join(FixtureFolder(), c.file))) << testsupport::Visible(c.file);
  }
}

// Both answers come from one process, so a version read earlier must not be kept once the folder
// changes. The last line undoes the change for the tests that follow.
TEST(ProductVersion, ReadFromZpdverBesideTheHost) {
  // The tests' own folder holds no zpdver.dll.
  EXPECT_EQ(L"0.0.0.0", ProductVersion());
  UseProductVersionFolderForTest(FixtureFolder());
  EXPECT_EQ(L"5.6.7.8", ProductVersion());
  UseProductVersionFolderForTest(L"");
}

// --- Pack URLs ------------------------------------------------------------------

struct PackCase {
  // Becomes part of the test's name, so it may hold letters, digits and underscores but no blanks.
  const char* name;
  UpdCheck check;
  // Appended to a base URL as it stands, hence the leading slash.
  const wchar_t* defaultPath;
  // The id under which the partner library is asked for this check's URL.
  DWORD overrideId;
};

// Each test runs once per check, and compares a machine without a mirror in its policy with one
// that has it.
class PackUrlTest : public ::testing::TestWithParam<PackCase> {
 protected:
  PackUrlTest() { mirror_.updateBaseUrl = L"http://mirror.corp.example/orbil-mirror"; }

  const policy::MachinePolicies none_;
  policy::MachinePolicies mirror_;  // a machine whose policy names a mirror
};

TEST_P(PackUrlTest, TheBaseUrlInForceWithoutPartnerLibrary) {
  const PackCase& c = GetParam();
  // Declared before noPartner, so the folder is still there when noPartner is destroyed.
  testsupport::TempFolder empty;
  testsupport::ScopedPartnerFolder noPartner(empty.path());
  EXPECT_EQ(settings::UpdateBaseUrl() + c.defaultPath, PackUrl(c.check, none_));
  EXPECT_EQ(std::wstring(L"http://mirror.corp.example/orbil-mirror") + c.defaultPath, PackUrl(c.check, mirror_));
  EXPECT_FALSE(PartnerOverridesPackUrl(c.check));
}

TEST_P(PackUrlTest, PartnerAnswerReplacesTheWholeUrlEvenAMirrors) {
  const PackCase& c = GetParam();
  testsupport::PartnerDouble partner;
  // Without the library the URLs would fall back to the base URL, and the failures below would
  // hide the cause.
  ASSERT_TRUE(partner.IsLoaded());
  partner.SetAnswer(c.overrideId, L"http://partner.example/own/path.pack");
  EXPECT_EQ(L"http://partner.example/own/path.pack", PackUrl(c.check, none_));
  EXPECT_EQ(L"http://partner.example/own/path.pack", PackUrl(c.check, mirror_));
  EXPECT_TRUE(PartnerOverridesPackUrl(c.check));
}

TEST_P(PackUrlTest, PartnerThatDoesNotAnswerLeavesTheBaseUrlInForce) {
  const PackCase& c = GetParam();
  testsupport::PartnerDouble partner;
  ASSERT_TRUE(partner.IsLoaded());
  // It answers the other checks' ids and fails this one's, and an empty
  // answer names no server.
  for (DWORD id : {25u, 26u, 27u}) {
    // If a check asked with another check's id, this foreign URL would show up in the results
    // below.
    if (id != c.overrideId) partner.SetAnswer(id, L"http://other.example/x.pack");
  }
  // The third argument makes the call fail although a text is set, so the result must be looked at
  // before the text.
  partner.SetAnswer(c.overrideId, L"http://refused.example/x.pack", false);
  EXPECT_EQ(settings::UpdateBaseUrl() + c.defaultPath, PackUrl(c.check, none_));
  EXPECT_EQ(std::wstring(L"http://mirror.corp.example/orbil-mirror") + c.defaultPath, PackUrl(c.check, mirror_));
  // Now the call succeeds, but with an empty text: the second way of giving no answer.
  partner.SetAnswer(c.overrideId, L"");
  EXPECT_EQ(settings::UpdateBaseUrl() + c.defaultPath, PackUrl(c.check, none_));
  EXPECT_FALSE(PartnerOverridesPackUrl(c.check));
}

// The ids do not follow the order of the checks: Quick has 27 and Slow 26. A swap of the two would
// fail the tests above.
INSTANTIATE_TEST_SUITE_P(Checks, PackUrlTest,
                         ::testing::Values(PackCase{"Message", UpdCheck::Message, L"/orbil/msg.pack", 25},
                                           PackCase{"Quick", UpdCheck::Quick, L"/orbil/quick.pack", 27},
                                           PackCase{"Slow", UpdCheck::Slow, L"/orbil/slow.pack", 26}),
                         [](const ::testing::TestParamInfo<PackCase>& info) { return std::string(info.param.name); });

// The names must differ, or one check's manifest would take the place of another's.
TEST(ManifestNames, EachCheckDecodesIntoItsOwnFile) {
  EXPECT_STREQ(L"message.ini", ManifestName(UpdCheck::Message));
  EXPECT_STREQ(L"quick.ini", ManifestName(UpdCheck::Quick));
  EXPECT_STREQ(L"slow.ini", ManifestName(UpdCheck::Slow));
}

// --- The query ------------------------------------------------------------------

// The real channel key of the plain product, filled for each case and
// removed afterwards; the channel values are read again for each case.
class CheckQueryTest : public ::testing::Test {
 protected:
  // Channel values are remembered once read, so they are forgotten before each case and again
  // after it; otherwise a case would see its predecessor's.
  void SetUp() override {
    ForgetInstallStcForTest();
    UseProductVersionFolderForTest(FixtureFolder());
  }
  void TearDown() override {
    UseProductVersionFolderForTest(L"");
    ForgetInstallStcForTest();
  }

  // Members are built in this order: the folder has to exist before noPartner_ takes its path, and
  // goes after it.
  testsupport::TempFolder noPartnerFolder_;
  testsupport::ScopedPartnerFolder noPartner_{noPartnerFolder_.path()};
  RegistryKeyFixture coop_{HKEY_LOCAL_MACHINE, L"Software\\Orbil\\Coop"};
};

TEST_F(CheckQueryTest, ChannelsAndVersionAsTheyAre) {
  // Nothing is escaped: the server sees the values exactly as stored.
  coop_.SetString(L"PreOEM", L"pre 1&x");
  // PreOEM goes out as pid and OrgOEM as oem; the differing values would reveal a swap.
  coop_.SetString(L"OrgOEM", L"org-2");
  EXPECT_EQ(L"?pid=pre 1&x&ver=5.6.7.8&oem=org-2", CheckQuery());
  EXPECT_EQ(settings::UpdateBaseUrl() + L"/orbil/quick.pack?pid=pre 1&x&ver=5.6.7.8&oem=org-2",
            CheckUrl(UpdCheck::Quick, policy::MachinePolicies{}));
}

// An empty value counts as no channel. The default is looked for afterwards under PreOEM and
// OEMName, so the second name is not the OrgOEM that was set empty.
TEST_F(CheckQueryTest, EmptyChannelsGoOutAsTheDefaultAndAreWrittenBack) {
  coop_.SetString(L"PreOEM", L"");
  coop_.SetString(L"OrgOEM", L"");
  EXPECT_EQ(L"?pid=h_lvse&ver=5.6.7.8&oem=h_lvse", CheckQuery());
  std::wstring value;
  ASSERT_TRUE(coop_.GetString(L"PreOEM", &value));
  EXPECT_EQ(L"h_lvse", value);
  ASSERT_TRUE(coop_.GetString(L"OEMName", &value));
  EXPECT_EQ(L"h_lvse", value);
}

TEST_F(CheckQueryTest, WithoutZpdverTheVersionIsZero) {
  coop_.SetString(L"PreOEM", L"p");
  coop_.SetString(L"OrgOEM", L"o");
  testsupport::TempFolder empty;
  // Takes the place of the fixture folder set in SetUp; TearDown sets it back.
  UseProductVersionFolderForTest(empty.path());
  EXPECT_EQ(L"?pid=p&ver=0.0.0.0&oem=o", CheckQuery());
}

TEST_F(CheckQueryTest, PartnerSegmentChoosesTheChannelKey) {
  // Stands in the plain product's key and must not appear in the query.
  coop_.SetString(L"PreOEM", L"plain");
  testsupport::PartnerDouble partner;
  ASSERT_TRUE(partner.IsLoaded());
  // The answer to id 12 is the part of the key path between Software and Coop.
  partner.SetAnswer(12, L"\\OrbilChecksPartnerTest\\");
  RegistryKeyFixture partnerCoop(HKEY_LOCAL_MACHINE, L"Software\\OrbilChecksPartnerTest\\Coop");
  partnerCoop.SetString(L"PreOEM", L"partner-pre");
  partnerCoop.SetString(L"OrgOEM", L"partner-org");
  // SetUp's call came before the partner library was in place, so the channels are forgotten again
  // here.
  ForgetInstallStcForTest();
  EXPECT_EQ(L"?pid=partner-pre&ver=5.6.7.8&oem=partner-org", CheckQuery());
  ForgetInstallStcForTest();
  // The fixture names the Coop key; this removes its parent as well.
  testsupport::DeleteRegistryTree(HKEY_LOCAL_MACHINE, L"Software\\OrbilChecksPartnerTest");
}

}  // namespace
