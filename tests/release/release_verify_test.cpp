// orbil-release verify: a release checked where it lies (the folder pack
// wrote) or where it is served (the tests' HTTP server, reached as the
// component reaches the update service: through the installation's proxy
// settings file, under the service's host names). Each mistake of a mirror
// or a release engineer is a row, with the line it gets.

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/files/path_string.h"
#include "tests/doubles/http_test_server.h"
#include "tests/release/release_fixture.h"
#include "tests/support/host_installation.h"
#include "tests/support/packed_bytes.h"
#include "transfer/pack_decoder.h"

namespace {

using releasetest::Contains;
using releasetest::HasLine;
using releasetest::Joined;
using testsupport::ChildResult;


// Swaps only the first occurrence of `from`. If it is missing, the test fails but the text comes
// back unchanged, so an edit that no longer fits the manifest is reported here and not only as a
// puzzling verify result later.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(std::string::npos, at) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The members are public because the Fault rows reach them through a ReleaseVerifyTest reference,
// which the class TEST_F derives could not do with protected ones. SetUp lays out the source
// release only; each test calls Pack itself, with the base URL and options it needs.
class ReleaseVerifyTest : public ::testing::Test {
 public:
  void SetUp() override {
    // A failed assertion here ends SetUp, and gtest then skips the test body.
    ASSERT_HRESULT_SUCCEEDED(BindDecompressor());
    releasetest::LayOutSampleRelease(work_.Child(L"release-2"));
  }
  std::wstring Out() const { return work_.Child(L"out"); }
  std::wstring InOut(const std::wstring& relative) const { return path::Join(Out(), relative); }

  // Runs the real pack command from release-2 into Out(). The extra arguments follow the base URL,
  // which is how the signed test adds its --sign and --serial options.
  void Pack(const std::wstring& baseUrl, std::vector<std::wstring> extra = {}) {
    std::vector<std::wstring> line = {L"pack", work_.Child(L"release-2"), Out(), L"--base-url", baseUrl};
    line.insert(line.end(), extra.begin(), extra.end());
    const ChildResult packed = releasetest::RunRelease(line);
    ASSERT_EQ(0u, packed.exitCode) << packed.out << packed.err;
  }

  // The manifest as written, changed, and its pack made anew.
  void RewriteManifest(const std::function<std::string(const std::string&)>& change) {
    // Starts from the quick.ini that lies in the folder now and writes both forms back, so the
    // readable manifest and its pack agree and a second change would build on the first. Nothing
    // here renews a signature.
    const std::string manifest = change(testsupport::ReadFileBytes(InOut(L"orbil\\quick.ini")));
    testsupport::WriteFileBytes(InOut(L"orbil\\quick.ini"), manifest);
    testsupport::WriteFileBytes(InOut(L"orbil\\quick.pack"), testsupport::Packed(manifest));
  }

  std::string Decoded(const std::wstring& relative) {
    const std::wstring target = work_.Child(L"decoded");
    EXPECT_HRESULT_SUCCEEDED(DecodeFile(InOut(relative), target, 0));
    std::string bytes = testsupport::ReadFileBytes(target);
    ::DeleteFileW(target.c_str());
    return bytes;
  }

  testsupport::TempFolder work_;
};

TEST_F(ReleaseVerifyTest, AFolderAsPackWroteItIsWhole) {
  Pack(L"https://update.orbil.com");
  const ChildResult run = releasetest::RunRelease({L"verify", Out()});
  EXPECT_EQ(0u, run.exitCode) << run.out << run.err;
  const std::vector<std::string> lines = run.OutLines();
  const std::string all = Joined(lines);
  EXPECT_TRUE(HasLine(lines, "  signature: none")) << all;
  // These are beginnings of lines: the CRC values and whatever else follows are left out, so the
  // test fixes names, versions and the sizes given, but no checksum.
  for (const char* file : {"program core/orbil.exe 3.1.4.1: 100054 bytes, crc ",
                           "program core/orbilcore.dll 2.0.0.0: ", "library signatures/virus.lib 2.0.0.5: 192 bytes"}) {
    EXPECT_TRUE(Contains(all, std::string("ok     ") + file)) << all;
  }
  // The summary is compared whole and must be the last line, so output added after it would fail
  // here.
  EXPECT_EQ("summary: 3 files, 0 faults: every file is as the manifest names it", lines.back()) << all;
}

// One row of the fault table: what is wrong, how to cause it in a freshly packed folder, and the
// text verify must print for it.
struct Fault {
  const char* what;
  std::function<void(ReleaseVerifyTest&)> spoil;
  std::string line;  // the FAULT line, or the part of it that names the fault
};

// Each fault of a mirror or a manifest: its own FAULT line, the summary
// counts it, and the exit code is 1.
TEST_F(ReleaseVerifyTest, EveryFaultIsALineAndFailsTheCommand) {
  // Each row spoils one thing and leaves the rest whole, so that exactly one fault can be
  // expected. Where a line goes on with a path or a computed value, the row holds only the fixed
  // part. A pack can be spoiled while staying a good pack: orbilcore.dll's pack under orbil.exe's
  // name is reported because it does not give the 100054 bytes the manifest states.
  const std::vector<Fault> faults = {
      {"a file pack that is not zlib",
       [](ReleaseVerifyTest& t) { testsupport::WriteFileBytes(t.InOut(L"files\\core\\orbil.exe.pack"), "<html>"); },
       "FAULT  program core/orbil.exe: the pack does not decode with the component's decoder to the 100054 bytes "
       "of filesize"},
      {"a file pack missing",
       [](ReleaseVerifyTest& t) { ::DeleteFileW(t.InOut(L"files\\signatures\\virus.lib.pack").c_str()); },
       "FAULT  library signatures/virus.lib: no pack at "},
      {"another file's pack in its place",
       [](ReleaseVerifyTest& t) {
         ::CopyFileW(t.InOut(L"files\\core\\orbilcore.dll.pack").c_str(), t.InOut(L"files\\core\\orbil.exe.pack").c_str(),
                     FALSE);
       },
       "FAULT  program core/orbil.exe: the pack does not decode with the component's decoder to the 100054 bytes"},
      {"a CRC-32 the file does not have",
       [](ReleaseVerifyTest& t) {
         // The search for "crc=" starts at the section's header, so it finds orbilcore.dll's value
         // and not that of a section before it.
         t.RewriteManifest([](const std::string& m) {
           const std::size_t at = m.find("crc=", m.find("[orbilcore.dll]"));
           // "crc=" and eight digits make 12 characters: the text before `at` is kept, 12 new
           // characters go in, and the rest continues from at + 12.
           return m.substr(0, at) + "crc=0badc0de" + m.substr(at + 12);
         });
       },
       ", the manifest says 0badc0de"},
      {"a version the file does not have",
       [](ReleaseVerifyTest& t) {
         t.RewriteManifest([](const std::string& m) { return Replaced(m, "ver=3.1.4.1", "ver=3.1.4.2"); });
       },
       "FAULT  program core/orbil.exe: its version resource says 3.1.4.1, the manifest says 3.1.4.2"},
      {"a library version its header does not give",
       [](ReleaseVerifyTest& t) {
         // The same mistake for a library, whose version verify reads from the library's own
         // header and not from a version resource, hence the other wording.
         t.RewriteManifest([](const std::string& m) { return Replaced(m, "ver=2.0.0.5", "ver=2.0.0.6"); });
       },
       "FAULT  library signatures/virus.lib: its library header says 2.0.0.5, the manifest says 2.0.0.6"},
      {"a file URL whose path leads out of the folder",
       [](ReleaseVerifyTest& t) {
         // A good pack really lies at the place the URL leads to: from out, "files" and the first
         // ".." cancel out, and the second ".." climbs to the work folder, where outside.pack is.
         // The fault therefore comes from leaving the folder and not from a missing file.
         testsupport::WriteFileBytes(t.work_.Child(L"outside.pack"), testsupport::Packed("elsewhere"));
         t.RewriteManifest([](const std::string& m) {
           return Replaced(m, "/files/core/orbil.exe.pack", "/files/../../outside.pack");
         });
       },
       "FAULT  program core/orbil.exe: its URL https://update.orbil.com/files/../../outside.pack names no file "
       "below "},
      {"a manifest that names a section it lacks",
       [](ReleaseVerifyTest& t) {
         // gone.exe is put in front of orbil.exe and not in its place, so the files that do have
         // sections stay listed and the one fault is the missing section.
         t.RewriteManifest([](const std::string& m) { return Replaced(m, "binfile=orbil.exe,", "binfile=gone.exe,orbil.exe,"); });
       },
       "FAULT  manifest: section [gone.exe] is named but missing: an update run takes no file of this manifest"},
      {"a manifest pack that does not decode",
       [](ReleaseVerifyTest& t) { testsupport::WriteFileBytes(t.InOut(L"orbil\\quick.pack"), "[main]\r\n"); },
       "FAULT  manifest: the manifest pack does not decode with the component's decoder"},
      {"a file's pack as the manifest pack",
       [](ReleaseVerifyTest& t) {
         ::CopyFileW(t.InOut(L"files\\core\\orbil.exe.pack").c_str(), t.InOut(L"orbil\\quick.pack").c_str(), FALSE);
       },
       "FAULT  manifest: not a manifest: it has no [main] section"},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    // Every row starts from a newly packed folder; otherwise the damage of the rows before it
    // would add to the count.
    testsupport::RemoveTree(Out());
    Pack(L"https://update.orbil.com");
    fault.spoil(*this);
    const ChildResult run = releasetest::RunRelease({L"verify", Out()});
    EXPECT_EQ(1u, run.exitCode) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, fault.line)) << run.out;
    // The singular "1 fault:" also shows that the damage was not counted twice, since two would
    // read "2 faults:".
    EXPECT_TRUE(Contains(run.OutLines().back(), "1 fault: do not announce this release")) << run.out;
  }
}

// A signed release: the signature is checked with the key given, and every
// file against the SHA-256 the manifest pins.
TEST_F(ReleaseVerifyTest, ASignedReleaseIsCheckedByItsKeyAndItsPins) {
  const std::wstring key = work_.Child(L"release.key");
  ASSERT_EQ(0u, releasetest::RunRelease({L"keygen", key}).exitCode);
  const std::string keyText = testsupport::ReadFileBytes(key);
  // "public=" is 7 characters long, so `at` is the first character of the value. The 128
  // characters from there are widened one by one, which is enough for plain ASCII text, and become
  // the --key argument.
  const std::size_t at = keyText.find("public=") + 7;
  const std::wstring publicKey(keyText.begin() + at, keyText.begin() + at + 128);
  // The serial given here is the one the verify output must show below.
  Pack(L"https://update.orbil.com", {L"--sign", key, L"--serial", L"7"});

  ChildResult run = releasetest::RunRelease({L"verify", Out(), L"--key", publicKey});
  EXPECT_EQ(0u, run.exitCode) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, "3 files in 2 modules, release serial 7")) << run.out;
  EXPECT_TRUE(Contains(run.out, "  signature: verifies with the key given ")) << run.out;
  // Without --manifest-url, the signature is checked for this path.
  EXPECT_TRUE(Contains(run.out, " for /orbil/quick.pack")) << run.out;

  // Another URL than the one it was signed for.
  run = releasetest::RunRelease({L"verify", Out(), L"--key", publicKey, L"--manifest-url", L"/orbil/slow.pack"});
  // Nothing in the folder has changed since the run that passed. Only the URL path differs, so the
  // failure shows that the signature covers the path as well as the manifest.
  EXPECT_EQ(1u, run.exitCode);
  EXPECT_TRUE(Contains(run.out, "FAULT  manifest: the signature does not verify with the key given")) << run.out;

  // A file swapped on the mirror for another of the same size and CRC-32
  // would need a collision; a pin that differs shows the same way.
  const std::string manifest = testsupport::ReadFileBytes(InOut(L"orbil\\quick.ini"));
  // Finds the first pin after virus.lib's header; "sha256=" is 7 characters, so `pin` is the first
  // digit. A SHA-256 is 32 bytes, written as 64 hex digits.
  const std::size_t pin = manifest.find("sha256=", manifest.find("[virus.lib]")) + 7;
  std::string repinned = manifest;
  // 64 characters replace 64, so the manifest keeps its form and only the value is wrong.
  repinned.replace(pin, 64, std::string(64, 'a'));
  // The pack alone is replaced and the signature stays the old one, so this single edit gives two
  // faults: the signature no longer fits the manifest, and virus.lib no longer fits its pin.
  testsupport::WriteFileBytes(InOut(L"orbil\\quick.pack"), testsupport::Packed(repinned));
  run = releasetest::RunRelease({L"verify", Out(), L"--key", publicKey});
  EXPECT_EQ(1u, run.exitCode);
  EXPECT_TRUE(Contains(run.out, "FAULT  manifest: the signature does not verify with the key given")) << run.out;
  // The files are still checked after the signature has failed, so one run reports both.
  EXPECT_TRUE(Contains(run.out, "FAULT  library signatures/virus.lib: its SHA-256 is ")) << run.out;
  EXPECT_TRUE(Contains(run.out, ", the signed manifest pins " + std::string(64, 'a'))) << run.out;

  // Each of the manifest's own faults has its line, and the summary counts
  // them all.
  const std::string gone = Replaced(repinned, "binfile=orbil.exe,", "binfile=gone.exe,orbil.exe,");
  // Built on the repinned text, so the two earlier faults remain and the missing section makes the
  // third.
  testsupport::WriteFileBytes(InOut(L"orbil\\quick.pack"), testsupport::Packed(gone));
  run = releasetest::RunRelease({L"verify", Out(), L"--key", publicKey});
  EXPECT_EQ(1u, run.exitCode);
  EXPECT_TRUE(Contains(run.out, "FAULT  manifest: the signature does not verify with the key given")) << run.out;
  EXPECT_TRUE(Contains(run.out, "FAULT  manifest: section [gone.exe] is named but missing")) << run.out;
  // The three are the signature, section [gone.exe] and virus.lib's pin.
  EXPECT_TRUE(Contains(run.OutLines().back(), "3 faults: do not announce this release")) << run.out;
}

// Where the release is served: the tool fetches as the component fetches,
// through the proxy settings of the installation it runs in, so the URLs
// keep the update service's host names; one fault per row.
TEST_F(ReleaseVerifyTest, ARealServerIsAskedAsTheComponentAsksIt) {
  // Plain http here, unlike the other tests: the base URL goes into the manifest's file URLs, and
  // the test server has to answer those requests.
  Pack(L"http://update.orbil.com");
  testhttp::HttpTestServer server;
  server.EnableProxyMode();
  testsupport::HostInstallation installation(server.port());
  // The tool is copied into the installation because it takes the proxy settings of the folder it
  // runs in; started from the build folder, it would not be led to the test server by them.
  ASSERT_TRUE(::CopyFileW(releasetest::Bin(L"orbil-release.exe").c_str(), installation.At(L"orbil-release.exe").c_str(),
                          FALSE));
  // `times` is how many requests for the path get this response. Paths that answer 404 need 3,
  // since the tool tries three times before it gives up.
  const auto serve = [&](const std::string& path, const testhttp::Response& response, int times = 1) {
    server.Expect(path, response, times);
  };
  // Reads the packed file when called, so the server hands out exactly the bytes that lie in
  // Out().
  const auto file = [&](const wchar_t* relative) { return testsupport::ReadFileBytes(InOut(relative)); };
  const auto verify = [&](const std::wstring& url) {
    return testsupport::RunChild(installation.At(L"orbil-release.exe"), {L"verify", url}, installation.Folder());
  };

  // Healthy: the manifest, no signature (three tries), the three files.
  serve("/orbil/quick.pack", testhttp::Response::Ok(file(L"orbil\\quick.pack")));
  serve("/orbil/quick.pack.sig", testhttp::Response::Status(404), 3);
  serve("/files/core/orbil.exe.pack", testhttp::Response::Ok(file(L"files\\core\\orbil.exe.pack")));
  serve("/files/core/orbilcore.dll.pack", testhttp::Response::Ok(file(L"files\\core\\orbilcore.dll.pack")));
  serve("/files/signatures/virus.lib.pack", testhttp::Response::Ok(file(L"files\\signatures\\virus.lib.pack")));
  ChildResult run = verify(L"http://update.orbil.com/orbil/quick.pack");
  EXPECT_EQ(0u, run.exitCode) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, "-byte pack http://update.orbil.com/files/core/orbil.exe.pack)")) << run.out;
  EXPECT_TRUE(Contains(run.out, "summary: 3 files, 0 faults")) << run.out;

  // The mirror lacks a file and serves a page for another.
  serve("/orbil/quick.pack", testhttp::Response::Ok(file(L"orbil\\quick.pack")));
  // The responses are set up anew for each run, the missing signature included.
  serve("/orbil/quick.pack.sig", testhttp::Response::Status(404), 3);
  serve("/files/core/orbil.exe.pack", testhttp::Response::Status(404), 3);
  // This answer is a successful one, so one request is enough; the page is noticed only when its
  // bytes do not decode as a pack.
  serve("/files/core/orbilcore.dll.pack", testhttp::Response::Ok("<html>sign in</html>"));
  serve("/files/signatures/virus.lib.pack", testhttp::Response::Ok(file(L"files\\signatures\\virus.lib.pack")));
  run = verify(L"http://update.orbil.com/orbil/quick.pack");
  EXPECT_EQ(1u, run.exitCode) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, "FAULT  program core/orbil.exe: the server answered HTTP status 404 "
                                "(http://update.orbil.com/files/core/orbil.exe.pack)"))
      << run.out;
  EXPECT_TRUE(Contains(run.out, "FAULT  program core/orbilcore.dll: the pack does not decode")) << run.out;
  // Two faults, one for each bad file: three failed tries count once, and an absent signature is
  // not a fault.
  EXPECT_TRUE(Contains(run.out, "summary: 3 files, 2 faults: do not announce this release")) << run.out;

  // pack --previous reads the release it replaces where it is served.
  serve("/orbil/quick.pack", testhttp::Response::Ok(file(L"orbil\\quick.pack")));
  // Packs the same source again into another folder, so all 3 files must compare as the same. Only
  // the manifest pack is set up on the server for this comparison.
  run = testsupport::RunChild(installation.At(L"orbil-release.exe"),
                              {L"pack", work_.Child(L"release-2"), work_.Child(L"next"), L"--base-url",
                               L"http://update.orbil.com", L"--previous", L"http://update.orbil.com/orbil/quick.pack"},
                              installation.Folder());
  EXPECT_EQ(0u, run.exitCode) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, "compared with the previous release http://update.orbil.com/orbil/quick.pack: 0 "
                                "changed, 0 added, 0 removed, 3 the same"))
      << run.out;

  // A host the component would never ask: refused before any request.
  run = verify(L"http://mirror.example.net/orbil/quick.pack");
  // A refused host is reported like any other manifest fault, with the same exit code.
  EXPECT_EQ(1u, run.exitCode);
  EXPECT_TRUE(Contains(run.out, "FAULT  manifest: the host mirror.example.net lies outside the update service's "
                                "accepted domains"))
      << run.out;
}

TEST_F(ReleaseVerifyTest, JsonGivesTheSameFacts) {
  Pack(L"https://update.orbil.com");
  testsupport::WriteFileBytes(InOut(L"files\\core\\orbil.exe.pack"), "<html>");
  const ChildResult run = releasetest::RunRelease({L"verify", Out(), L"--json"});
  EXPECT_EQ(1u, run.exitCode);
  // An assertion and not an expectation, because the next line takes element 0. It also holds the
  // tool to printing the whole result as one line.
  ASSERT_EQ(1u, run.OutLines().size()) << run.out;
  const std::string json = run.OutLines()[0];
  EXPECT_EQ('{', json.front());
  EXPECT_TRUE(Contains(json, R"("name":"orbil.exe","url":"https://update.orbil.com/files/core/orbil.exe.pack")")) << json;
  EXPECT_TRUE(Contains(json, R"("ok":false,"problem":"the pack does not decode with the component's decoder)")) << json;
  EXPECT_TRUE(Contains(json, R"("name":"virus.lib")")) << json;
  // The closing brace belongs to the fragment, so the totals must end an object. One spoiled pack
  // among 3 files makes the overall "ok" false.
  EXPECT_TRUE(Contains(json, R"("files":3,"faults":1,"ok":false})")) << json;
}

}  // namespace
