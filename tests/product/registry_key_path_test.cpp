#include "product/registry_key_path.h"

#include <gtest/gtest.h>

#include "product/partner_library.h"
#include "tests/doubles/zpdpublic/zpdpublic_control.h"
#include "tests/support/temp_folder.h"

namespace {

struct RewriteCase {
  const wchar_t* keyPath;
  const wchar_t* segment;
  const wchar_t* expected;
};

class KeyPathRewriting : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(KeyPathRewriting, LowerCasesAndPutsTheSegmentInPlace) {
  EXPECT_EQ(GetParam().expected, keypath::RewriteKeyPathWith(GetParam().keyPath, GetParam().segment))
      << GetParam().keyPath << " with " << GetParam().segment;
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyPathRewriting,
    ::testing::Values(
        // The plain product writes its own segment back.
        RewriteCase{L"Software\\Orbil\\Coop", L"\\Orbil\\", L"software\\Orbil\\coop"},
        RewriteCase{L"SOFTWARE\\ORBIL\\update", L"\\Partner\\", L"software\\Partner\\update"},
        RewriteCase{L"software\\oRbIl\\VEng", L"\\Partner\\", L"software\\Partner\\veng"},
        // A path that ends in the segment's name, with or without a separator.
        RewriteCase{L"SOFTWARE\\Orbil", L"\\Partner\\", L"software\\Partner"},
        RewriteCase{L"SOFTWARE\\Orbil\\", L"\\Partner\\", L"software\\Partner\\"},
        // Only the whole element counts.
        RewriteCase{L"Software\\Orbilx\\Coop", L"\\Partner\\", L"software\\orbilx\\coop"},
        RewriteCase{L"Orbil\\Coop", L"\\Partner\\", L"orbil\\coop"},
        // Every occurrence; occurrences that share a separator do not overlap.
        RewriteCase{L"A\\Orbil\\B\\Orbil\\C", L"\\P\\", L"a\\P\\b\\P\\c"},
        RewriteCase{L"\\Orbil\\Orbil\\x", L"\\P\\", L"\\P\\orbil\\x"},
        // A segment that contains the default is not replaced again.
        RewriteCase{L"Software\\Orbil\\Coop", L"\\Orbil\\Sub\\", L"software\\Orbil\\Sub\\coop"},
        // A segment without a closing separator keeps the path's last letter.
        RewriteCase{L"Software\\Orbil", L"\\Partner", L"software\\Partner"},
        RewriteCase{L"", L"\\Partner\\", L""},
        // Letters A to Z only, whatever the locale would fold.
        RewriteCase{L"Software\\\u00C4rger\\\u0130\\Orbil\\X", L"\\P\\", L"software\\\u00C4rger\\\u0130\\P\\x"}));

class ProductSegment : public ::testing::Test {
 protected:
  void TearDown() override { keypath::ForgetProductSegmentForTest(); }
};

TEST_F(ProductSegment, WithoutPartnerLibraryIsTheProductsOwn) {
  testsupport::TempFolder empty;
  testsupport::ScopedPartnerFolder noLibrary(empty.path());
  EXPECT_EQ(L"\\Orbil\\", keypath::ProductSegment());
  EXPECT_EQ(L"software\\Orbil\\coop", keypath::RewriteKeyPath(L"Software\\Orbil\\Coop"));
}

TEST_F(ProductSegment, IsThePartnerAnswerAndIsDeterminedOnce) {
  testsupport::PartnerDouble partnerLibrary;
  partnerLibrary.SetAnswer(partner::kProductSegmentId, L"\\Kestrel\\");
  EXPECT_EQ(L"software\\Kestrel\\coop", keypath::RewriteKeyPath(L"Software\\ORBIL\\Coop"));
  partnerLibrary.SetAnswer(partner::kProductSegmentId, L"\\Other\\");
  EXPECT_EQ(L"software\\Kestrel\\update", keypath::RewriteKeyPath(L"SOFTWARE\\Orbil\\update"));
  EXPECT_EQ(1u, partnerLibrary.CallCount());
}

TEST_F(ProductSegment, AnEmptyOrFailedAnswerLeavesTheDefault) {
  testsupport::PartnerDouble partnerLibrary;
  partnerLibrary.SetAnswer(partner::kProductSegmentId, L"");
  EXPECT_EQ(L"\\Orbil\\", keypath::ProductSegment());
  keypath::ForgetProductSegmentForTest();
  partnerLibrary.SetAnswer(partner::kProductSegmentId, L"\\Kestrel\\", false);
  EXPECT_EQ(L"\\Orbil\\", keypath::ProductSegment());
}

}  // namespace
