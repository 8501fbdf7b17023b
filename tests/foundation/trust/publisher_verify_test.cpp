/*
 * Checks the decision whether a signed file comes from an accepted publisher, and the steps
 * beneath it, against files signed by the build. The decision is 0 or -1: the signature has to
 * verify, and with a non-empty list the signing certificate's name has to be on it. The lower
 * calls give the system's error code and fill a list of certificates, signer first. The library
 * that does the verifying is reached through a wrapper that loads it on demand and is passed to
 * those calls.
 */
#include "foundation/trust/publisher_verify.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/base/handles.h"
#include "foundation/base/result.h"
#include "foundation/base/settings.h"
#include "foundation/files/path_string.h"
#include "tests/support/hresult_assert.h"
#include "tests/support/temp_folder.h"

namespace {

// The certificate names the signing fixture script gives its certificates.
const std::wstring kPublisher = L"Orbil Fixture Publisher";
const std::wstring kIssuingCa = L"Orbil Fixture Issuing CA";
const std::wstring kRootCa = L"Orbil Fixture Root CA";
// Signs issuer_trusted.dll, where the issuing certificate carries the publisher's name. That file
// shows whether the signer or its issuer is being compared.
const std::wstring kStranger = L"Fixture Stranger Ltd.";

// The build signs its fixtures into "signing" beside the test executable.
std::wstring Fixture(const wchar_t* name) {
  wchar_t self[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring folder(self, length);
  path::RemoveLastElement(folder);
  return path::Join(path::Join(folder, L"signing"), name);
}

// An expected value of 0 means accepted and -1 refused. The label becomes part of the test's name,
// so it must be unique and made of letters and digits.
struct VerifyCase {
  const char* label;
  const wchar_t* file;
  std::vector<std::wstring> trusted;
  LONG expected;
};

void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.label; }

class VerifyPublisherTable : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(VerifyPublisherTable, Decides) {
  const VerifyCase& c = GetParam();
  const std::wstring path = Fixture(c.file);
  // An accepting case stops here with a clear message when its file is absent, instead of looking
  // like a wrong decision. Cases that expect a refusal go on, among them the one whose file is
  // meant to be missing.
  ASSERT_TRUE(c.expected != 0 || testsupport::FileExists(path)) << "fixture not built";
  EXPECT_EQ(c.expected, VerifyPublisher(path.c_str(), c.trusted));
}

// Names are compared whole and with their letter case: a prefix, a trailing blank or another case
// is refused. untrusted.dll carries a signature that verifies, as its acceptance with an empty
// list shows, so its refusals come from the name alone. An empty list drops the name check but not
// the signature check.
const VerifyCase kVerifyCases[] = {
    {"TrustedPublisherAccepted", L"trusted.dll", {kPublisher}, 0},
    {"TrustedPublisherFoundLaterInList", L"trusted.dll", {L"Other Publisher", kPublisher}, 0},
    {"ListedNameInOtherCaseRefused", L"trusted.dll", {L"orbil fixture publisher"}, -1},
    {"SignerNameInOtherCaseRefused", L"case_variant.dll", {kPublisher}, -1},
    {"PrefixOfNameRefused", L"trusted.dll", {L"Orbil Fixture"}, -1},
    {"NameWithTrailingBlankRefused", L"trusted.dll", {kPublisher + L" "}, -1},
    {"UntrustedPublisherRefused", L"untrusted.dll", {kPublisher}, -1},
    {"IssuerAndRootNamesNeverCompared", L"untrusted.dll", {kIssuingCa, kRootCa}, -1},
    {"TrustedNameOnlyOnIssuerRefused", L"issuer_trusted.dll", {kPublisher}, -1},
    {"SignerUnderTrustedNamedIssuerAccepted", L"issuer_trusted.dll", {kStranger}, 0},
    {"TamperedRefused", L"tampered.dll", {kPublisher}, -1},
    {"UnsignedRefused", L"unsigned.dll", {kPublisher}, -1},
    {"EmptyListAcceptsTrustedSigner", L"trusted.dll", {}, 0},
    {"EmptyListAcceptsAnyVerifiedSigner", L"untrusted.dll", {}, 0},
    {"EmptyListRefusesTampered", L"tampered.dll", {}, -1},
    {"EmptyListRefusesUnsigned", L"unsigned.dll", {}, -1},
    {"MissingFileRefused", L"no_such_file.dll", {}, -1},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, VerifyPublisherTable, ::testing::ValuesIn(kVerifyCases),
                         [](const ::testing::TestParamInfo<VerifyCase>& info) { return std::string(info.param.label); });

TEST(VerifyPublisher, FileThatCannotBeOpenedIsRefused) {
  testsupport::TempFolder folder;
  const std::wstring copy = folder.Child(L"held.dll");
  ASSERT_TRUE(::CopyFileW(Fixture(L"trusted.dll").c_str(), copy.c_str(), TRUE));
  {
    // Share mode 0 keeps others from opening the file while this handle lives. The inner block
    // closes it, and the same copy is then accepted, which shows that the refusal came from the
    // lock and not from the copying.
    handles::UniqueFile held(
        ::CreateFileW(copy.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held.valid());
    EXPECT_EQ(-1, VerifyPublisher(copy.c_str(), {kPublisher}));
  }
  EXPECT_EQ(0, VerifyPublisher(copy.c_str(), {kPublisher}));
}

TEST(VerifyPublisher, FilesThatAreNoImageAreRefused) {
  testsupport::TempFolder folder;
  const std::wstring empty = folder.Child(L"empty.dll");
  const std::wstring text = folder.Child(L"text.dll");
  testsupport::WriteFileBytes(empty, "");
  // The text starts with the two letters that open a real image, so a look at the first bytes
  // alone would not turn it away. The lists are empty, so a name cannot be the cause of the
  // refusal.
  testsupport::WriteFileBytes(text, "MZ but nothing of an image follows");
  EXPECT_EQ(-1, VerifyPublisher(empty.c_str(), {}));
  EXPECT_EQ(-1, VerifyPublisher(text.c_str(), {}));
}

TEST(VerifyPublisher, DefaultListIsTheConfiguredPublishers) {
  // Just the publishers differ from the current settings. The accepted name stands second, so the
  // configured list must be searched past its first entry.
  settings::Values values{settings::UpdateBaseUrl(), settings::AcceptedDomains(), {L"Other Publisher", kPublisher}};
  settings::OverrideForTest(&values);
  const LONG trusted = VerifyPublisher(Fixture(L"trusted.dll").c_str());
  const LONG untrusted = VerifyPublisher(Fixture(L"untrusted.dll").c_str());
  // The override is taken back before the results are checked, so a failing expectation cannot
  // leave it in place for later tests.
  settings::OverrideForTest(nullptr);
  EXPECT_EQ(0, trusted);
  EXPECT_EQ(-1, untrusted);
}

TEST(GetFileSigners, ListsTheSigningCertificateFirstThenItsChain) {
  WinMod::CWinModule_wintrust module;
  SignerList signers;
  ASSERT_HR(S_OK, GetFileSigners(Fixture(L"trusted.dll").c_str(), module, &signers));
  // The entries are indexed below, so a wrong count has to end the test here.
  ASSERT_EQ(3u, signers.size());
  EXPECT_EQ(kPublisher, signers[0].name);
  // subject holds the full distinguished name, while name holds the common name alone, the part
  // the publisher list is compared with.
  EXPECT_EQ(L"CN=Orbil Fixture Publisher, O=Orbil Fixture, C=US", signers[0].subject);
  EXPECT_EQ(kIssuingCa, signers[1].name);
  EXPECT_EQ(kRootCa, signers[2].name);
}

TEST(GetFileSigners, TrustedNameOfTheIssuerIsInTheChainButNotFirst) {
  WinMod::CWinModule_wintrust module;
  SignerList signers;
  ASSERT_HR(S_OK, GetFileSigners(Fixture(L"issuer_trusted.dll").c_str(), module, &signers));
  ASSERT_GE(signers.size(), 2u);
  EXPECT_EQ(kStranger, signers[0].name);
  EXPECT_EQ(kPublisher, signers[1].name);
}

TEST(GetFileSigners, MissingFileGivesTheSystemError) {
  WinMod::CWinModule_wintrust module;
  SignerList signers;
  EXPECT_HR(result::FromWin32(ERROR_FILE_NOT_FOUND),
            GetFileSigners(Fixture(L"no_such_file.dll").c_str(), module, &signers));
  // A file that cannot be found gives its own error code here, where VerifyPublisher turns it into
  // -1.
  EXPECT_TRUE(signers.empty());
}

// A failed check must leave the caller's list as it was.
class SignatureFailure : public ::testing::Test {
 protected:
  void Open(const wchar_t* name) {
    path_ = Fixture(name);
    file_.reset(::CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    // This assertion leaves the helper but not the calling test. The list is then still empty, so
    // ExpectListUntouched fails as well.
    ASSERT_TRUE(file_.valid());
    // One marker entry makes both kinds of change visible: clearing or adding alters the count,
    // overwriting alters the name.
    signers_.assign(1, SignerEntry{L"untouched", L"untouched"});
  }
  void ExpectListUntouched() {
    ASSERT_EQ(1u, signers_.size());
    EXPECT_EQ(L"untouched", signers_[0].name);
  }

  WinMod::CWinModule_wintrust module_;
  std::wstring path_;
  handles::UniqueFile file_;
  SignerList signers_;
};

TEST_F(SignatureFailure, TamperedImageFailsTheEmbeddedCheck) {
  Open(L"tampered.dll");
  // The signature itself is intact; only the image no longer matches it.
  EXPECT_HR(TRUST_E_BAD_DIGEST, VerifyEmbeddedSignature(module_, path_.c_str(), file_.get(), &signers_));
  ExpectListUntouched();
}

TEST_F(SignatureFailure, UnsignedFileFallsThroughTheCatalogCheck) {
  Open(L"unsigned.dll");
  const LONG catalog = VerifyCatalogSignature(module_, path_.c_str(), file_.get(), &signers_);
  // The exact code is left open; a failure is recognised by being negative. The list must stay
  // unchanged here too.
  EXPECT_LT(catalog, 0);
  ExpectListUntouched();
  // A fresh list is used because signers_ holds the marker. GetFileSigners must fail as a whole
  // for an unsigned file and add nothing.
  SignerList signers;
  EXPECT_LT(GetFileSigners(path_.c_str(), module_, &signers), 0);
  EXPECT_TRUE(signers.empty());
}

TEST(VerifyEmbeddedSignature, VerifiesWithoutKeepingStateWhenNoListIsWanted) {
  WinMod::CWinModule_wintrust module;
  const std::wstring path = Fixture(L"trusted.dll");
  handles::UniqueFile file(
      ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file.valid());
  // With a null list the caller gets the verdict alone.
  EXPECT_EQ(0, VerifyEmbeddedSignature(module, path.c_str(), file.get(), nullptr));
}

TEST(WintrustModule, BindsFromTheSystemFolderAndFreeDropsEveryEntryPoint) {
  WinMod::CWinModule_wintrust module;
  EXPECT_FALSE(module.IsLoaded());
  // The first lookup loads the library on demand.
  ASSERT_NE(nullptr, module.WinVerifyTrust());
  // GetModuleHandleW does not load anything; it finds the library that the lookup above brought
  // into the process.
  EXPECT_EQ(::GetModuleHandleW(L"wintrust.dll"), module.Handle());
  EXPECT_NE(nullptr, module.CryptCATAdminAcquireContext());
  EXPECT_NE(nullptr, module.CryptCATAdminReleaseContext());
  EXPECT_NE(nullptr, module.CryptCATAdminReleaseCatalogContext());
  EXPECT_NE(nullptr, module.CryptCATCatalogInfoFromContext());
  EXPECT_NE(nullptr, module.CryptCATAdminCalcHashFromFileHandle());
  EXPECT_NE(nullptr, module.CryptCATAdminEnumCatalogFromHash());
  EXPECT_NE(nullptr, module.WTHelperProvDataFromStateData());
  EXPECT_NE(nullptr, module.WTHelperGetProvSignerFromChain());
  EXPECT_NE(nullptr, module.WTHelperGetProvCertFromChain());
  // WinVerifyTrust and the nine lookups above make ten. An entry point counts as bound once it has
  // been asked for.
  EXPECT_EQ(10, module.BoundEntryCount());

  module.Free();
  EXPECT_FALSE(module.IsLoaded());
  EXPECT_EQ(0, module.BoundEntryCount());
  module.Free();  // harmless twice

  // Loading again into a wrapper that holds the library frees it first.
  ASSERT_NE(nullptr, module.WinVerifyTrust());
  ASSERT_SUCCEEDED(module.LoadWintrust());
  EXPECT_TRUE(module.IsLoaded());
  // LoadWintrust loads the library without binding entry points, so the one bound just before is
  // gone and the count is back at 0. Pointers fetched earlier must not be used after a reload.
  EXPECT_EQ(0, module.BoundEntryCount());
}

}  // namespace
