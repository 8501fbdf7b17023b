// orbil-release pack: the layout and the values it writes, checked with the
// component's own reader and decoder, and the input it refuses with one line
// and no trace in OUT.

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/base/handles.h"
#include "foundation/digests/crc32.h"
#include "manifest/manifest.h"
#include "tests/release/release_fixture.h"
#include "transfer/pack_decoder.h"

namespace {

using releasetest::HasLine;
using releasetest::Joined;
using testsupport::NamesIn;
using testsupport::ChildResult;

// The usual base URL of the runs. Its host must be within the domains the build accepts, or the
// runs that expect success would be refused.
constexpr wchar_t kBaseUrl[] = L"https://update.orbil.com";

// The checksum of the whole text from a start value of 0, as the hex digits the manifest carries.
std::string Crc(const std::string& bytes) { return checksum::Crc32Hex(checksum::Crc32(0, bytes.data(), bytes.size())); }

// Widens character by character, which is right for ASCII such as the hex digits of a checksum,
// but not for UTF-8 text.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Gives a test its own work folder with a fresh sample release in release-2. The members are
// public because the case tables change the release through lambdas that take the fixture by
// reference.
class ReleasePackTest : public ::testing::Test {
 public:
  void SetUp() override {
    releasetest::LayOutSampleRelease(Source());
    // Must succeed before a test decodes a pack through Decoded.
    ASSERT_HRESULT_SUCCEEDED(BindDecompressor());
  }
  std::wstring Source() const { return work_.Child(L"release-2"); }
  // Named here but not created: pack refuses a folder that exists, so a test that packs twice has
  // to remove it in between.
  std::wstring Out() const { return work_.Child(L"out"); }
  std::wstring InSource(const std::wstring& name) const { return path::Join(Source(), name); }
  std::wstring InOut(const std::wstring& name) const { return path::Join(Out(), name); }

  ChildResult Pack(const std::wstring& baseUrl = kBaseUrl) {
    return releasetest::RunRelease({L"pack", Source(), Out(), L"--base-url", baseUrl});
  }

  // The pack decoded with the component's decoder.
  std::string Decoded(const std::wstring& pack) {
    // One target name serves all decodes, so it is deleted once read and no result can come from
    // bytes an earlier decode left.
    const std::wstring target = work_.Child(L"decoded");
    EXPECT_HRESULT_SUCCEEDED(DecodeFile(pack, target, 0));
    std::string bytes = testsupport::ReadFileBytes(target);
    ::DeleteFileW(target.c_str());
    return bytes;
  }

  // Replaces the first occurrence in the release.ini of the source folder. Text put in with a line
  // end moves the later lines down, which the line numbers expected in the messages take into
  // account.
  void ReplaceInDescription(const std::string& from, const std::string& to) {
    std::string text = testsupport::ReadFileBytes(InSource(L"release.ini"));
    const std::size_t at = text.find(from);
    // Without this, a sample whose wording had changed would let a case run on the untouched
    // description and test nothing.
    ASSERT_NE(std::string::npos, at) << from;
    text.replace(at, from.size(), to);
    testsupport::WriteFileBytes(InSource(L"release.ini"), text);
  }

  std::wstring KeyPath() const { return work_.Child(L"release.key"); }
  // The default text is for cases refused with exit code 2, before the key matters. A case about
  // the key's own content passes its text.
  void WriteKey(const std::string& text = "; not read: the command line is refused first\r\n") {
    testsupport::WriteFileBytes(KeyPath(), text);
  }

  testsupport::TempFolder work_;
};

TEST_F(ReleasePackTest, WritesTheManifestItsPackAndOnePackPerFile) {
  // A file the description does not name must neither stop the pack nor reach OUT. It gives one
  // note on standard output, and standard error stays empty.
  testsupport::WriteFileBytes(InSource(L"notes.txt"), "not part of the release");
  const ChildResult run = Pack();
  ASSERT_EQ(0u, run.exitCode) << run.out << run.err;
  EXPECT_TRUE(run.err.empty()) << run.err;
  EXPECT_TRUE(HasLine(run.OutLines(),
                      "note: notes.txt lies in the release folder but release.ini does not name it; left out"))
      << run.out;

  // The lists are compared whole, so an unexpected file fails the test as much as a missing one.
  EXPECT_EQ((std::vector<std::wstring>{L"files", L"orbil"}), NamesIn(Out()));
  EXPECT_EQ((std::vector<std::wstring>{L"quick.ini", L"quick.pack"}), NamesIn(InOut(L"orbil")));
  EXPECT_EQ((std::vector<std::wstring>{L"core", L"signatures"}), NamesIn(InOut(L"files")));
  EXPECT_EQ((std::vector<std::wstring>{L"orbil.exe.pack", L"orbilcore.dll.pack"}), NamesIn(InOut(L"files\\core")));
  EXPECT_EQ((std::vector<std::wstring>{L"virus.lib.pack"}), NamesIn(InOut(L"files\\signatures")));
  EXPECT_EQ((std::vector<std::wstring>{L"out", L"release-2"}), NamesIn(work_.path())) << "no temporary folder left";

  // The readable manifest and the packed one must hold the same bytes, or what is inspected would
  // differ from what is downloaded.
  EXPECT_EQ(testsupport::ReadFileBytes(InOut(L"orbil\\quick.ini")), Decoded(InOut(L"orbil\\quick.pack")));

  // From here on the manifest is read back through the component's own reader, so the values are
  // checked as an installation would see them.
  manifest::Manifest written;
  ASSERT_GE(written.Load(InOut(L"orbil\\quick.ini").c_str()), 0);
  // The modules are listed in [main], and each module's section lists its files: programs under
  // binfile, libraries under libfile.
  EXPECT_EQ(L"core,signatures", written.ReadText(L"main", L"module"));
  EXPECT_EQ(L"orbil.exe,orbilcore.dll", written.ReadText(L"core", L"binfile"));
  EXPECT_EQ(L"virus.lib", written.ReadText(L"signatures", L"libfile"));
  struct Expected {
    std::wstring name;
    std::wstring module;
    std::wstring version;
  };
  for (const Expected& e : std::vector<Expected>{{L"orbil.exe", L"core", L"3.1.4.1"},
                                                 {L"orbilcore.dll", L"core", L"2.0.0.0"},
                                                 {L"virus.lib", L"signatures", L"2.0.0.5"}}) {
    const std::string bytes = testsupport::ReadFileBytes(InSource(e.name));
    const std::wstring url = std::wstring(kBaseUrl) + L"/files/" + e.module + L"/" + e.name + L".pack";
    EXPECT_EQ(url, written.ReadText(e.name, L"url"));
    // Checksum and size are those of the unpacked file, not of the pack, so they can be checked
    // once the pack is decoded.
    EXPECT_EQ(Wide(Crc(bytes)), written.ReadText(e.name, L"crc"));
    EXPECT_EQ(bytes.size(), written.ReadUInt(e.name, L"filesize"));
    EXPECT_EQ(e.version, written.ReadText(e.name, L"ver"));
    EXPECT_EQ(bytes, Decoded(InOut(L"files\\" + e.module + L"\\" + e.name + L".pack")));
  }
  // The condition arrives as written, quotes included and %apppath% not expanded, since the folder
  // is known only on the machine that evaluates it.
  EXPECT_EQ(L"fbv(\"%apppath%\\orbil.exe\", \"<\", \"3.1.4.1\")", written.ReadText(L"orbil.exe", L"check"));
  EXPECT_EQ(L"Orbil was updated", written.ReadText(L"orbil.exe", L"hint"));
  EXPECT_EQ(1u, written.ReadUInt(L"virus.lib", L"3rd"));
  EXPECT_FALSE(written.HasValue(L"orbilcore.dll", L"path")) << "the component's default folder stands";
}

// orbil-release keygen writes a key, prints the public half and never
// overwrites a key; pack --sign then writes a signature beside the
// manifest pack and the serial into [main].
TEST_F(ReleasePackTest, KeygenAndASignedPack) {
  const ChildResult made = releasetest::RunRelease({L"keygen", KeyPath()});
  ASSERT_EQ(0u, made.exitCode) << made.err;
  EXPECT_NE(std::string::npos, made.out.find("-DORBIL_RELEASE_PUBLIC_KEY=")) << made.out;
  // The same path a second time: the refusal has to leave the first key in place, because the pack
  // below signs with it.
  const ChildResult again = releasetest::RunRelease({L"keygen", KeyPath()});
  EXPECT_EQ(1u, again.exitCode);
  EXPECT_NE(std::string::npos, again.err.find("exists already; a key is never overwritten")) << again.err;

  const ChildResult packed = releasetest::RunRelease(
      {L"pack", Source(), Out(), L"--base-url", kBaseUrl, L"--sign", KeyPath(), L"--serial", L"12"});
  ASSERT_EQ(0u, packed.exitCode) << packed.err;
  EXPECT_EQ((std::vector<std::wstring>{L"quick.ini", L"quick.pack", L"quick.pack.sig"}), NamesIn(InOut(L"orbil")));
  // The signature file is the bare 64 bytes, with no text or line end around them.
  EXPECT_EQ(64u, testsupport::ReadFileBytes(InOut(L"orbil\\quick.pack.sig")).size());
  const std::string manifest = testsupport::ReadFileBytes(InOut(L"orbil\\quick.ini"));
  EXPECT_NE(std::string::npos, manifest.find("serial=12\r\n"));
  // Each file pinned by its SHA-256: 64 lower-case digits after "sha256=".
  std::size_t pins = 0;
  // Finds each pin and measures its digits up to the line end. With "sha256=" at 100, the digits
  // start at 107 and the line end is at 171: 171 - 100 - 7 = 64. Searching on from at + 1 keeps
  // the loop from finding the same pin again.
  for (std::size_t at = manifest.find("sha256="); at != std::string::npos; at = manifest.find("sha256=", at + 1)) {
    ++pins;
    EXPECT_EQ(64u, manifest.find("\r\n", at) - at - 7);
  }
  // One pin for each of the sample's three files.
  EXPECT_EQ(3u, pins);

  const std::string key = testsupport::ReadFileBytes(KeyPath());
  // Skips the 7 characters of "public=" to reach the 128 digits that follow; they are ASCII, so
  // widening them one by one is enough.
  const std::size_t at = key.find("public=") + 7;
  const std::wstring publicKey(key.begin() + at, key.begin() + at + 128);
  // The key is given on the command line, so the check does not depend on the public key the tool
  // was built with.
  const ChildResult explained = releasetest::RunRelease({L"explain", InOut(L"orbil\\quick.pack"), L"--key", publicKey});
  EXPECT_NE(std::string::npos, explained.out.find("(release serial 12) verifies with the key given")) << explained.out;
}

// One input that pack must refuse, with what the run has to show for it.
struct Refusal {
  const char* what;
  // Runs on a freshly laid out release, before the command line is put together.
  std::function<void(ReleasePackTest&)> prepare;
  // If the first element is --base-url, the second takes the place of the usual URL. Otherwise the
  // elements are added after the usual arguments, and {key} becomes the path of the key file.
  std::vector<std::wstring> extra;  // replaces the usual command line when not empty
  // 2 where the command line itself is wrong, 1 where the release, the URL, the key or OUT is
  // refused.
  DWORD exitCode;
  std::string named;  // part of the one error line
};

// Each refusal: one line on standard error naming the file or option and the
// reason, a non-zero exit code, and neither OUT nor a temporary folder left.
TEST_F(ReleasePackTest, RefusesWhatTheComponentWouldRefuseOrMishandle) {
  const std::vector<Refusal> cases = {
      {"missing release folder", [](ReleasePackTest& t) { testsupport::RemoveTree(t.Source()); }, {}, 1,
       "release-2: no such folder"},
      {"no release.ini", [](ReleasePackTest& t) { ::DeleteFileW(t.InSource(L"release.ini").c_str()); }, {}, 1,
       "release.ini: cannot read the release description"},
      {"malformed line", [](ReleasePackTest& t) { t.ReplaceInDescription("[core]", "[core]\r\nthis is no ini line"); },
       {}, 1, "release.ini:9: neither [section], key=value nor a ; comment: this is no ini line"},
      {"header without bracket", [](ReleasePackTest& t) { t.ReplaceInDescription("[signatures]", "[signatures"); }, {},
       1, "a section header without \"]\""},
      {"key written twice", [](ReleasePackTest& t) { t.ReplaceInDescription("3rd=1", "3rd=1\r\n3rd=0"); }, {}, 1,
       "key 3rd is written twice in [virus.lib]"},
      {"path separator", [](ReleasePackTest& t) { t.ReplaceInDescription("programs=orbil.exe", "programs=bin\\orbil.exe"); },
       {}, 1, "file \"bin\\orbil.exe\": the name has a path separator"},
      {"condition that does not parse",
       [](ReleasePackTest& t) { t.ReplaceInDescription("check=fbv(", "check=(fbv("); }, {}, 1,
       "[orbil.exe] check: the component's parser refuses it: ')' expected."},
      {"condition whose call the parser abandons",
       [](ReleasePackTest& t) { t.ReplaceInDescription("\"3.1.4.1\")", "\"3.1.4.1\""); }, {}, 1,
       "release.ini:15:7: [orbil.exe] check: the component's parser abandons this call of fbv, which then counts "
       "as 0"},
      {"a typo of a condition function", [](ReleasePackTest& t) { t.ReplaceInDescription("check=fbv(", "check=fbx("); },
       {}, 1,
       "release.ini:15:7: [orbil.exe] check: fbx is no condition function of the component (fbv, flv, f3v, act, "
       "ick, rck, rollout): the call would count as 0"},
      {"a condition function with an argument missing",
       [](ReleasePackTest& t) { t.ReplaceInDescription(", \"3.1.4.1\")", ")"); }, {}, 1,
       "release.ini:15:7: [orbil.exe] check: fbv takes 3 arguments (path, operator, version), not 2"},
      {"a call after an operator, with a column past the first",
       [](ReleasePackTest& t) { t.ReplaceInDescription("\"3.1.4.1\")", "\"3.1.4.1\") && rck(\"HKLM:a\")"); }, {},
       1, "release.ini:15:53: [orbil.exe] check: rck takes 3 arguments (hive:key path:value name, operator, number)"},
      {"an action verb the component does not know (the README's old example)",
       [](ReleasePackTest& t) {
         t.ReplaceInDescription("hint=", "action=act(\"run\", \"%apppath%\\orbil.exe\", \"/updated\")\r\nhint=");
       },
       {}, 1,
       "release.ini:16:8: [orbil.exe] action: act has no verb \"run\" (exec, execs, regdll): the action would do "
       "nothing"},
      {"a typo of a verb",
       [](ReleasePackTest& t) { t.ReplaceInDescription("hint=", "action=act(\"rnu\", \"%apppath%\\x.exe\")\r\nhint="); },
       {}, 1, "[orbil.exe] action: act has no verb \"rnu\""},
      {"a verb with the arguments of another",
       [](ReleasePackTest& t) {
         // The verb counts as an argument: verb, path and value make three, and the function name
         // is the fourth that is missing.
         t.ReplaceInDescription("hint=", "action=act(\"regdll\", \"%apppath%\\x.dll\", \"v\")\r\nhint=");
       },
       {}, 1,
       "[orbil.exe] action: act(\"regdll\", ...) takes 4 arguments (act(\"regdll\", path, value, function name)), "
       "not 3"},
      {"text that is not UTF-8",
       [](ReleasePackTest& t) { t.ReplaceInDescription("title=Orbil 3.1", "title=L\xFCmen 3.1"); }, {}, 1,
       "release.ini:17:8: the byte 0xFC is not UTF-8: release.ini is read as UTF-8"},
      {"a UTF-16 description",
       [](ReleasePackTest& t) { testsupport::WriteFileBytes(t.InSource(L"release.ini"), std::string("\xFF\xFE[\0", 4)); },
       {}, 1, "release.ini: the file is UTF-16: save it as UTF-8"},
      {"key of the other kind",
       [](ReleasePackTest& t) { t.ReplaceInDescription("3rd=1", "action=act(\"run\", \"x\", \"\")"); }, {}, 1,
       "[virus.lib] action: only a program takes this key"},
      {"unknown key", [](ReleasePackTest& t) { t.ReplaceInDescription("3rd=1", "3rdd=1"); }, {}, 1,
       "[virus.lib] 3rdd: no such key"},
      {"relative target path", [](ReleasePackTest& t) { t.ReplaceInDescription("3rd=1", "path=Lib"); }, {}, 1,
       "path=Lib: neither a path macro such as %apppath% nor a full path"},
      {"target path on a network share",
       [](ReleasePackTest& t) { t.ReplaceInDescription("3rd=1", "path=\\\\fileserver\\orbil"); }, {}, 1,
       "path=\\\\fileserver\\orbil: a UNC path (a network share) is refused"},
      {"file named as a device",
       [](ReleasePackTest& t) { t.ReplaceInDescription("programs=orbil.exe", "programs=nul.exe"); }, {}, 1,
       "file \"nul.exe\": \"NUL\" is a device name, not a file"},
      {"file named but missing", [](ReleasePackTest& t) { ::DeleteFileW(t.InSource(L"orbilcore.dll").c_str()); }, {},
       1, "orbilcore.dll: named in release.ini but not in the release folder"},
      {"URL outside the accepted domains", [](ReleasePackTest&) {},
       {L"--base-url", L"https://update.example.net"}, 1,
       "https://update.example.net/files/core/orbil.exe.pack: the host update.example.net lies outside the update "
       "service's accepted domains"},
      {"URL that is not http", [](ReleasePackTest&) {}, {L"--base-url", L"ftp://update.orbil.com"}, 1,
       "the URL is neither http:// nor https://"},
      {"program without a version resource",
       [](ReleasePackTest& t) {
         // Copies over the sample's file, so the name in the description stays valid and the lack
         // of a version is the one thing wrong.
         releasetest::Copy(manifesttest::VersionFixture(L"no_version.dll"), t.InSource(L"orbilcore.dll"));
       },
       {}, 1, "orbilcore.dll: the program has no version resource"},
      {"library without a valid header (the last file, after two packs)",
       [](ReleasePackTest& t) {
         // The same call as for the sample but for the last argument. Being the last file, it is
         // refused when other packs have been made, so the look for .partial folders after the run
         // shows that they are removed too.
         testsupport::WriteFileBytes(t.InSource(L"virus.lib"), manifesttest::LibraryFile(2, 0, 0, 5, 112, 1));
       },
       {}, 1, "virus.lib: the library has no valid HLRZ header"},
      {"file above the decoder's limit",
       [](ReleasePackTest& t) {
         // CREATE_ALWAYS empties the sample's library first. The handle shares nothing, so it has
         // to be closed before the tool runs, which happens when the lambda returns.
         handles::UniqueFile big(::CreateFileW(t.InSource(L"virus.lib").c_str(), GENERIC_WRITE, 0, nullptr,
                                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
         LARGE_INTEGER end = {};
         // One byte above the limit of 400000000, the smallest size to be refused.
         end.QuadPart = 400000001;
         ASSERT_TRUE(::SetFilePointerEx(big.get(), end, nullptr, FILE_BEGIN));
         // Moving the end of the file gives it its size without writing 400 MB. No library header
         // is written either, so the message expected also shows that the size is judged before
         // the header.
         ASSERT_TRUE(::SetEndOfFile(big.get()));
       },
       {}, 1,
       "virus.lib: the file has 400000001 bytes, more than the 400000000 the component decodes in a 32-bit host "
       "process"},
      {"OUT exists already", [](ReleasePackTest& t) { ::CreateDirectoryW(t.Out().c_str(), nullptr); }, {}, 1,
       "out: already exists"},
      {"unknown option", [](ReleasePackTest&) {}, {L"--fast"}, 2, "orbil-release: unknown option --fast"},
      {"a signature without a serial", [](ReleasePackTest& t) { t.WriteKey(); }, {L"--sign", L"{key}"}, 2,
       "pack: --sign and --serial go together"},
      {"a serial beyond 32 bits", [](ReleasePackTest& t) { t.WriteKey(); },
       {L"--sign", L"{key}", L"--serial", L"4294967296"}, 2, "--serial must be a decimal number below 4294967296"},
      {"no such signing key", [](ReleasePackTest&) {}, {L"--sign", L"{key}", L"--serial", L"1"}, 1,
       "release.key: cannot read the signing key"},
      {"a key file that is not a key", [](ReleasePackTest& t) { t.WriteKey("public=12\r\nprivate=34\r\n"); },
       {L"--sign", L"{key}", L"--serial", L"1"}, 1, "release.key: is not a signing key written by orbil-release keygen"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one work folder, so release, OUT and key are removed before each. A key left
    // by the case before would otherwise let "no such signing key" find one.
    testsupport::RemoveTree(Source());
    testsupport::RemoveTree(Out());
    ::DeleteFileW(KeyPath().c_str());
    releasetest::LayOutSampleRelease(Source());
    c.prepare(*this);
    // Taken after the preparation and before the run: where a case creates OUT itself, the folder
    // rightly remains and the check for a half-written OUT is skipped.
    const bool outExisted = testsupport::FileExists(Out()) || ::GetFileAttributesW(Out().c_str()) != INVALID_FILE_ATTRIBUTES;
    std::vector<std::wstring> line = {L"pack", Source(), Out(), L"--base-url", kBaseUrl};
    // The URL is replaced in place at index 4, so that --base-url is not given twice.
    if (!c.extra.empty() && c.extra[0] == L"--base-url") {
      line[4] = c.extra[1];
    } else {
      // The key's path depends on the work folder of the running test, so the table holds {key}
      // and the path is filled in here.
      for (const std::wstring& argument : c.extra) line.push_back(argument == L"{key}" ? KeyPath() : argument);
    }
    const ChildResult run = releasetest::RunRelease(line);
    EXPECT_EQ(c.exitCode, run.exitCode) << run.out << run.err;
    // Fatal, since the next line reads the first error line. It ends the whole test, and the
    // remaining cases do not run.
    ASSERT_EQ(1u, run.ErrLines().size()) << run.err;
    EXPECT_NE(std::string::npos, run.ErrLines()[0].find(c.named)) << run.ErrLines()[0];
    if (!outExisted) {
      EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(Out().c_str())) << "OUT half-written";
    }
    // Temporary folders are looked for beside OUT, in the work folder, and not just inside it.
    for (const std::wstring& name : NamesIn(work_.path())) {
      EXPECT_EQ(std::wstring::npos, name.find(L".partial")) << "a temporary folder was left behind";
    }
  }
}

// What an editor writes: blanks after the commas of a list, text beyond
// ASCII in UTF-8 with or without a byte order mark. The manifest carries the
// names without the blanks and the text as written.
TEST_F(ReleasePackTest, ReadsListsWithBlanksAndUtf8WithOrWithoutAMark) {
  // Two blanks after the comma and one at the end of the line: both names must come out bare, as a
  // blank left in would make another file name.
  ReplaceInDescription("programs=orbil.exe,orbilcore.dll", "programs=orbil.exe,  orbilcore.dll ");
  // The bytes C3 BC are the UTF-8 form of U+00FC: 0x03 shifted left by 6 is 0xC0, and 0x3C added
  // to it gives 0xFC. The test looks for that one character in the manifest below.
  ReplaceInDescription("title=Orbil 3.1", "title=L\xC3\xBCmen 3.1");
  // The pass without a mark comes first, because the second puts the mark in front of the
  // description as it then stands, both replacements included.
  for (const bool mark : {false, true}) {
    SCOPED_TRACE(mark ? "with a byte order mark" : "without");
    if (mark) {
      testsupport::WriteFileBytes(InSource(L"release.ini"), "\xEF\xBB\xBF" + testsupport::ReadFileBytes(InSource(L"release.ini")));
    }
    // The second pass would otherwise be refused because OUT exists already.
    testsupport::RemoveTree(Out());
    const ChildResult run = Pack();
    ASSERT_EQ(0u, run.exitCode) << run.out << run.err;
    manifest::Manifest written;
    ASSERT_GE(written.Load(InOut(L"orbil\\quick.ini").c_str()), 0);
    EXPECT_EQ(L"orbil.exe,orbilcore.dll", written.ReadText(L"core", L"binfile"));
    EXPECT_EQ(L"L\u00FCmen 3.1", written.ReadText(L"orbil.exe", L"title"));
  }
}

// A check on the file's own installed version that contradicts the file's
// version is warned about; the release is written all the same.
TEST_F(ReleasePackTest, WarnsOfChecksThatContradictTheFileItGuards) {
  // The condition to put in as orbil.exe's check, and the one warning it should give.
  struct Case {
    std::string check;
    std::string warning;  // empty: no warning
  };
  const std::vector<Case> cases = {
      {"fbv(\"%apppath%\\orbil.exe\", \"<\", \"3.1.4.1\")", ""},
      {"fbv(\"%apppath%orbil.exe\", \"<=\", \"3.1.4.1\") && rck(\"HKLM:Software\\Orbil:x\", \"==\", 1)", ""},
      {"fbv(\"%apppath%\\orbil.exe\", \"<\", \"3.2.0.0\")",
       "warning: {ini}:15:7: [orbil.exe] check: it passes installed versions from 3.1.4.2 to below 3.2.0.0, which "
       "are newer than orbil.exe 3.1.4.1: the component never takes the file over them; is the version in the "
       "check the file's own?"},
      {"fbv(\"%APPPATH%\\\\orbil.exe\", \">=\", \"3.2.0.0\") || ick(\"%apppath%\\a.ini:s:k\", \"==\", 1) && 0",
       "warning: {ini}:15:7: [orbil.exe] check: no installation older than orbil.exe 3.1.4.1 passes the check, and "
       "the component takes the file only over an older one: it is never taken"},
      {"fbv(\"%apppath%\\other.exe\", \">=\", \"9.0.0.0\")", ""},
  };
  // Warnings name the description by its full path, which differs from run to run, so the table
  // writes {ini} and the path is put in before comparing.
  const std::string ini = testsupport::Utf8(InSource(L"release.ini"));
  const std::string original = testsupport::ReadFileBytes(InSource(L"release.ini"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.check);
    // Restores the sample's check, because the replacement below searches for it and would not
    // find it after an earlier case.
    testsupport::WriteFileBytes(InSource(L"release.ini"), original);
    ReplaceInDescription("check=fbv(\"%apppath%\\orbil.exe\", \"<\", \"3.1.4.1\")", "check=" + c.check);
    testsupport::RemoveTree(Out());
    const ChildResult run = Pack();
    ASSERT_EQ(0u, run.exitCode) << run.out << run.err;
    std::vector<std::string> warnings;
    for (const std::string& line : run.OutLines()) {
      // 8 is the length of "warning:", so a line counts only if it begins with the word.
      if (line.compare(0, 8, "warning:") == 0) warnings.push_back(line);
    }
    std::string expected = c.warning;
    const std::size_t at = expected.find("{ini}");
    if (at != std::string::npos) expected.replace(at, 5, ini);
    // Compares whole lists: a second warning fails a case as much as a missing one, and an empty
    // text means that none may appear.
    EXPECT_EQ(expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected}, warnings);
  }
}

// --previous: the release this one replaces. A version that goes back and
// a serial that does not grow are refused (unless --allow-downgrade), and
// what changed is listed, with a warning for other bytes under a version
// that machines find current.
TEST_F(ReleasePackTest, ComparesWithThePreviousRelease) {
  // The earlier release is packed once, from the unchanged sample and with serial 5, and the cases
  // below are compared with it. It has a folder of its own because OUT is removed before each
  // case.
  const std::wstring old = work_.Child(L"old");
  // The same key signs the earlier release and the new ones, so the cases differ in serial and
  // files, not in the key.
  const std::wstring key = work_.Child(L"release.key");
  ASSERT_EQ(0u, releasetest::RunRelease({L"keygen", key}).exitCode);
  ASSERT_EQ(0u, releasetest::RunRelease({L"pack", Source(), old, L"--base-url", kBaseUrl, L"--sign", key, L"--serial",
                                         L"5"})
                    .exitCode);
  struct Case {
    const char* what;
    std::function<void(ReleasePackTest&)> change;
    std::vector<std::wstring> options;
    DWORD exitCode;
    std::vector<std::string> lines;  // each a part of a line of the output (standard output, then error)
  };
  // Serial 6 grows over the earlier 5, while 5 does not. The last case removes the earlier release
  // and nothing packs it again, so a new case belongs before it.
  const std::vector<Case> cases = {
      {"the same files again, with a serial that grows", [](ReleasePackTest&) {}, {L"--serial", L"6"}, 0,
       {"compared with the previous release ", "(release serial 5): 0 changed, 0 added, 0 removed, 3 the same"}},
      {"a program that goes back",
       [](ReleasePackTest& t) {
         releasetest::Copy(manifesttest::VersionFixture(L"ver_1_2_3_4.dll"), t.InSource(L"orbilcore.dll"));
       },
       {L"--serial", L"6"}, 1,
       {"orbilcore.dll: version 1.2.3.4 is lower than the 2.0.0.0 of the previous release (",
        "machines that took it never go back; --allow-downgrade packs it all the same"}},
      {"a program that goes back, allowed",
       [](ReleasePackTest& t) {
         // The same step back as in the case before; with the option it becomes a warning, and the
         // file is still listed as changed.
         releasetest::Copy(manifesttest::VersionFixture(L"ver_1_2_3_4.dll"), t.InSource(L"orbilcore.dll"));
       },
       {L"--serial", L"6", L"--allow-downgrade"}, 0,
       {"warning: ", "orbilcore.dll: version 1.2.3.4 is lower than the 2.0.0.0 of the previous release",
        "(packed all the same: --allow-downgrade)", "  changed  orbilcore.dll 2.0.0.0 -> 1.2.3.4"}},
      {"other bytes under the same version, a file added and one removed",
       [](ReleasePackTest& t) {
         // A last argument of 300 instead of the sample's 112 gives other bytes under the
         // unchanged version 2.0.0.5. With helper.dll added and orbilcore.dll removed, only
         // orbil.exe stays the same, which gives the four counts of 1.
         testsupport::WriteFileBytes(t.InSource(L"virus.lib"), manifesttest::LibraryFile(2, 0, 0, 5, 300));
         // The description has to stop naming orbilcore.dll, since a file that is named but
         // missing is refused before anything is compared.
         t.ReplaceInDescription("programs=orbil.exe,orbilcore.dll", "programs=orbil.exe,helper.dll");
         releasetest::Copy(manifesttest::VersionFixture(L"ver_2_0_0_0.dll"), t.InSource(L"helper.dll"));
         ::DeleteFileW(t.InSource(L"orbilcore.dll").c_str());
       },
       {L"--serial", L"6"}, 0,
       {": 1 changed, 1 added, 1 removed, 1 the same",
        "  warning: changed  virus.lib 2.0.0.5 -> 2.0.0.5 (other bytes under the same version: machines that took "
        "the previous release find theirs current and keep it)",
        "  added    helper.dll 2.0.0.0", "  removed  orbilcore.dll 2.0.0.0 (machines keep the installed copy"}},
      {"a serial that does not grow", [](ReleasePackTest&) {}, {L"--serial", L"5"}, 1,
       {"--serial 5: does not grow over the previous release's serial 5"}},
      {"a release unsigned after a signed one", [](ReleasePackTest&) {}, {}, 1,
       {"the previous release is signed with serial 5; this one is not, and a component built for signed releases "
        "refuses it"}},
      {"no previous release where it is named", [](ReleasePackTest& t) { testsupport::RemoveTree(t.work_.Child(L"old")); },
       {L"--serial", L"6"}, 1, {"orbil\\quick.pack: no such file: --previous names the folder pack wrote"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::RemoveTree(Out());
    // Starts from the sample again, so that files a case added, such as helper.dll, do not reach
    // the next one.
    testsupport::RemoveTree(Source());
    releasetest::LayOutSampleRelease(Source());
    c.change(*this);
    std::vector<std::wstring> line = {L"pack", Source(), Out(), L"--base-url", kBaseUrl, L"--previous", old};
    // Options that begin with --serial make a signed release, so --serial must come first in the
    // table. A case without options packs unsigned, as the one about a release after a signed one
    // needs.
    const bool signs = !c.options.empty() && c.options[0] == L"--serial";
    if (signs) line.insert(line.end(), {L"--sign", key});
    line.insert(line.end(), c.options.begin(), c.options.end());
    const ChildResult run = releasetest::RunRelease(line);
    EXPECT_EQ(c.exitCode, run.exitCode) << run.out << run.err;
    // Comparisons are on standard output and refusals on standard error, so both are searched
    // together. The parts may appear in any order.
    const std::string all = run.out + run.err;
    for (const std::string& part : c.lines) EXPECT_NE(std::string::npos, all.find(part)) << part << "\n" << all;
    // A refusal is one line and leaves no OUT, even though the new files were read for the
    // comparison.
    if (c.exitCode != 0) {
      EXPECT_EQ(1u, run.ErrLines().size()) << run.err;
      EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(Out().c_str())) << "OUT half-written";
    }
  }
}

// A file another program holds open without sharing cannot be read: refused
// by name, and nothing written.
TEST_F(ReleasePackTest, AnUnreadableFileIsRefusedByName) {
  // A share mode of 0 makes other opens of the file fail as long as this handle is open. It stays
  // open until the test ends, and so throughout the run.
  handles::UniqueFile locked(::CreateFileW(InSource(L"orbilcore.dll").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(locked.valid());
  const ChildResult run = Pack();
  EXPECT_EQ(1u, run.exitCode);
  ASSERT_EQ(1u, run.ErrLines().size()) << run.err;
  EXPECT_NE(std::string::npos, run.ErrLines()[0].find("orbilcore.dll: cannot read the file:")) << run.err;
  // The source folder alone is left, so neither OUT nor a temporary folder was kept.
  EXPECT_EQ((std::vector<std::wstring>{L"release-2"}), NamesIn(work_.path()));
}

}  // namespace
