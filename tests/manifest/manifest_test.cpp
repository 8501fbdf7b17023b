// The manifest's value readers, over manifests parsed from text.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest/manifest.h"
#include "manifest/version_value.h"
#include "tests/manifest/version_parts.h"

namespace {

using manifesttest::Version;
using manifest::ConditionState;
using manifest::Manifest;

// Each test loads INI text with Load and then asks the readers of manifest_. The test framework
// builds a new fixture object for every test, so nothing loaded by one test is visible to another.
class ManifestReaders : public ::testing::Test {
 protected:
  // ASSERT_EQ returns only from Load, not from the calling test. A failed parse is recorded, and
  // the test goes on with whatever the document holds.
  void Load(const std::wstring& text) { ASSERT_EQ(ZRIni::kOk, manifest_.document().LoadText(text)); }

  // Nothing a reader did may have added the section or the key.
  void ExpectAbsent(const std::wstring& section, const std::wstring& key) {
    ZRIni::Document& doc = manifest_.document();
    // A section that does not exist cannot hold the key, so the check ends here.
    if (!doc.HasSection(section.c_str())) return;
    EXPECT_FALSE(ZRIni::HasKey(doc.Section(section.c_str()), key.c_str())) << section << "/" << key;
  }

  Manifest manifest_;
};

// Runs every reader against a missing key twice, once in a section that exists and once in one
// that does not, and both must give the same defaults. ExpectAbsent comes after all the readers,
// so an insertion by any of them shows up. The last line also checks that the absent section was
// not created.
TEST_F(ManifestReaders, MissingKeysReadAsDefaultsAndAddNothing) {
  Load(L"[main]\nmodule=a\n");
  for (const wchar_t* section : {L"main", L"nosuch"}) {
    EXPECT_FALSE(manifest_.HasValue(section, L"k"));
    EXPECT_TRUE(manifest_.ReadList(section, L"k").empty());
    EXPECT_EQ(0u, manifest_.ReadUInt(section, L"k"));
    EXPECT_EQ(1u, manifest_.ReadUInt(section, L"k", 1));
    EXPECT_EQ(0u, manifest_.ReadVersion(section, L"k"));
    EXPECT_EQ(L"", manifest_.ReadCrc(section, L"k"));
    EXPECT_EQ(L"", manifest_.ReadText(section, L"k"));
    EXPECT_EQ(L"C:\\fallback", manifest_.ReadPath(section, L"k", L"C:\\fallback"));
    EXPECT_EQ(L"", manifest_.ReadCondition(section, L"k"));
    EXPECT_EQ(ConditionState::kMissing, manifest_.CheckCondition(section, L"k"));
    ExpectAbsent(section, L"k");
  }
  EXPECT_FALSE(manifest_.HasSection(L"nosuch"));
}

struct ListCase {
  std::wstring value;
  std::vector<std::wstring> items;
};

// ManifestReaders already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ManifestLists : public ManifestReaders, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ManifestLists, SplitAtCommaRuns) {
  Load(L"[main]\nmodule=" + GetParam().value + L"\n");
  EXPECT_EQ(GetParam().items, manifest_.ReadList(L"main", L"module"));
}

// Leading, trailing and repeated commas give no empty items: ",a,,b," becomes a and b, and ",,,"
// an empty list. Spaces are not trimmed, so "a , b" gives "a " and " b".
INSTANTIATE_TEST_SUITE_P(Table, ManifestLists,
                         ::testing::Values(ListCase{L",a,,b,", {L"a", L"b"}}, ListCase{L"", {}},
                                           ListCase{L",,,", {}}, ListCase{L"one", {L"one"}},
                                           ListCase{L"a , b", {L"a ", L" b"}},
                                           ListCase{L"\u5E93,x.dll,,", {L"\u5E93", L"x.dll"}}));

struct UIntCase {
  std::wstring value;
  std::uint32_t expected;
};

class ManifestUnsigned : public ManifestReaders, public ::testing::WithParamInterface<UIntCase> {};

// Reading stops at the first character that is no decimal digit: 12abc gives 12, and 0x10 gives 0
// rather than 16 because it stops at the x. An empty value counts as present and gives 0, not the
// default 1.
TEST_P(ManifestUnsigned, ReadsTheLeadingDecimalNumber) {
  Load(L"[s]\nfilesize=" + GetParam().value + L"\n");
  // A present key is read even when a missing one would default to 1.
  EXPECT_EQ(GetParam().expected, manifest_.ReadUInt(L"s", L"filesize", 1)) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(Table, ManifestUnsigned,
                         ::testing::Values(UIntCase{L"12abc", 12}, UIntCase{L"abc", 0}, UIntCase{L"", 0},
                                           UIntCase{L"0x10", 0}, UIntCase{L"4096", 4096}));

struct VersionCase {
  std::wstring text;
  std::uint64_t expected;
};

class ManifestVersions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(ManifestVersions, ParseLikeFourUnsignedParts) {
  EXPECT_EQ(GetParam().expected, ParseVersion(GetParam().text)) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ManifestVersions,
    ::testing::Values(VersionCase{L"1.2.3.4", Version(1, 2, 3, 4)}, VersionCase{L"1.2", Version(1, 2, 0, 0)},
                      VersionCase{L"", 0}, VersionCase{L"abc", 0}, VersionCase{L"1.2.70000.0", 0},
                      VersionCase{L"65535.65535.65535.65535", 0xFFFFFFFFFFFFFFFFull},
                      VersionCase{L"65536", 0}, VersionCase{L"-1.0.0.0", 0}, VersionCase{L"-0.1", Version(0, 1, 0, 0)},
                      VersionCase{L"+1.2", Version(1, 2, 0, 0)}, VersionCase{L"1. 2", Version(1, 2, 0, 0)},
                      VersionCase{L"1 .2", Version(1, 0, 0, 0)}, VersionCase{L"1.x.3", Version(1, 0, 0, 0)},
                      VersionCase{L"1..3", Version(1, 0, 0, 0)}, VersionCase{L"1.2.3.4.5", Version(1, 2, 3, 4)},
                      VersionCase{L"1.2.3.4abc", Version(1, 2, 3, 4)},
                      VersionCase{L"99999999999999999999999.1", 0}, VersionCase{L"4294967296.1", 0},
                      VersionCase{L"32768.0.0.0", Version(32768, 0, 0, 0)}));

TEST_F(ManifestReaders, VersionCrcTextAndCondition) {
  Load(L"[f.dll]\nver=2.0.1.7\ncrc=ABCDEF09\ntitle=\"\u66F4\u65B0\" = x\ncheck=1 == 1\nbad=1/0\nno=0\n"
       L"action=act(\"run\", \"%apppath%\\a.exe\", \"\")\n");
  // Section and key are found whatever their capitals.
  EXPECT_EQ(Version(2, 0, 1, 7), manifest_.ReadVersion(L"F.DLL", L"VER"));
  EXPECT_EQ(L"abcdef09", manifest_.ReadCrc(L"f.dll", L"crc"));
  // The value begins after the first equals sign; its quotes and the second equals sign stay part
  // of the text.
  EXPECT_EQ(L"\"\u66F4\u65B0\" = x", manifest_.ReadText(L"f.dll", L"title"));
  // The condition comes back as written, not evaluated and with %apppath% unexpanded.
  EXPECT_EQ(L"act(\"run\", \"%apppath%\\a.exe\", \"\")", manifest_.ReadCondition(L"f.dll", L"action"));
  EXPECT_EQ(ConditionState::kTrue, manifest_.CheckCondition(L"f.dll", L"check"));
  EXPECT_EQ(ConditionState::kFalse, manifest_.CheckCondition(L"f.dll", L"no"));
  // Division by zero counts as false, and is not reported as kMissing.
  EXPECT_EQ(ConditionState::kFalse, manifest_.CheckCondition(L"f.dll", L"bad"));
}

std::wstring ExecutableFolder() {
  wchar_t buffer[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  std::wstring folder = buffer;
  // Cutting before the last backslash leaves a folder without a trailing separator, which is why
  // the expected paths add their own.
  return folder.substr(0, folder.find_last_of(L'\\'));
}

TEST_F(ManifestReaders, PathsAreExpandedWhenRead) {
  Load(L"[s]\npath=%apppath%\\lib\nplain=D:\\x\nempty=\nunknown=%nosuch%\\a\n");
  EXPECT_EQ(ExecutableFolder() + L"\\lib", manifest_.ReadPath(L"s", L"path"));
  EXPECT_EQ(L"D:\\x", manifest_.ReadPath(L"s", L"plain"));
  // The fallback stands in for a missing key only; a key that is present but empty gives an empty
  // path.
  EXPECT_EQ(L"", manifest_.ReadPath(L"s", L"empty", L"C:\\fallback"));
  EXPECT_EQ(L"%nosuch%\\a", manifest_.ReadPath(L"s", L"unknown"));
  // Reading twice expands the stored text again, not an already expanded one.
  EXPECT_EQ(manifest_.ReadPath(L"s", L"path"), manifest_.ReadPath(L"s", L"path"));
  // ReadText still shows the macro after the ReadPath calls, so expansion worked on a copy and not
  // on the stored value.
  EXPECT_EQ(L"%apppath%\\lib", manifest_.ReadText(L"s", L"path"));
}

TEST_F(ManifestReaders, NumberedKeysHaveNoLeadingZeros) {
  EXPECT_EQ(L"url0", manifest::NumberedKey(L"url", 0));
  EXPECT_EQ(L"check12", manifest::NumberedKey(L"check", 12));
  Load(L"[lib]\nbranch=2\ncheck1=1\nURL1=http://h/a\n");
  // Only check1 exists, so number 0 must not find it.
  EXPECT_FALSE(manifest_.HasValue(L"lib", manifest::NumberedKey(L"check", 0)));
  EXPECT_EQ(ConditionState::kTrue, manifest_.CheckCondition(L"lib", manifest::NumberedKey(L"check", 1)));
  EXPECT_EQ(L"http://h/a", manifest_.ReadText(L"lib", manifest::NumberedKey(L"url", 1)));
}

// Compares raw addresses, which are equal only while the document lies at offset zero of Manifest.
// A data member declared ahead of it would move it and fail this test.
TEST_F(ManifestReaders, DocumentIsTheFirstMember) {
  Manifest m;
  EXPECT_EQ(static_cast<void*>(&m), static_cast<void*>(&m.document()));
}

}  // namespace
