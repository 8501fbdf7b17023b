// The download stage of both lists: what is fetched, what is reused, what a
// failure does to the stage and to its group, and the progress on the way.

#include "engine/download_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <set>
#include <string>
#include <vector>

#include "engine/file_crc.h"
#include "engine/file_replacement.h"
#include "foundation/base/result.h"
#include "tests/engine/run_fixture.h"
#include "tests/support/hresult_assert.h"

namespace {

using enginetest::CrcOf;
using enginetest::Narrow;
using enginetest::RunFixture;

using Calls = std::vector<std::string>;

// Runs the download stage against a test server and checks the return code, the callback's calls
// in order, the server's requests and the files left at their download places. Entries go into the
// lists of run_, then GetDownloadFile takes the library list and DownloadBinFiles the program
// list. Two tests pass the same run_ on to the replacement, to show that a file that failed to
// download leaves the installed one alone. Since both stages return S_OK even when a file fails,
// the other checks carry the proof. The tests at the end check FileCrcMatches by itself.
class DownloadStage : public RunFixture {
 protected:
  // Size and CRC are taken from the unpacked content, so an entry is consistent until a test
  // changes a field. No route is set up here: a test that expects a fetch must also call ServeFile
  // or Expect for the same name plus ".pack".
  manifest::FileEntry Entry(const std::wstring& group, const std::wstring& name, const std::string& content,
                            std::uint32_t kind = manifest::kFileProgram) {
    manifest::FileEntry entry;
    entry.kind = kind;
    entry.group = group;
    entry.fileName = name;
    entry.targetName = name;
    entry.path = At(L"bin");
    entry.url = server_.Url("/files/" + Narrow(name) + ".pack");
    entry.crc = CrcOf(content);
    entry.size = static_cast<std::uint32_t>(content.size());
    entry.version = L"2.0.0.0";
    return entry;
  }
  void AddLibrary(const manifest::FileEntry& entry) { run_.updateInfo.libFiles.Append(entry); }
  void AddProgram(const manifest::FileEntry& entry) { run_.updateInfo.binFiles.Append(entry); }
  // A missing file gives "(none)" rather than an empty string, so that it can't be taken for a
  // file of no bytes.
  std::string Downloaded(const std::wstring& group, const std::wstring& name) const {
    const std::wstring place = DownloadedAt(group, name);
    return testsupport::FileExists(place) ? testsupport::ReadFileBytes(place) : std::string("(none)");
  }
  // The group's folder has to be made first: before the stage has run, nothing else here creates
  // it.
  void Place(const std::wstring& group, const std::wstring& name, const std::string& bytes) {
    MakeFolder(path::Join(run_.downloadFolder, group));
    testsupport::WriteFileBytes(DownloadedAt(group, name), bytes);
  }
};

TEST_F(DownloadStage, FourLibraryFilesReportProgress10To32) {
  for (const wchar_t* name : {L"a.lib", L"b.lib", L"c.lib", L"d.lib"}) {
    const std::string content = "library " + Narrow(name);
    AddLibrary(Entry(L"e11libs", name, content, manifest::kFileFullLibrary));
    ServeFile("/files/" + Narrow(name) + ".pack", content);
  }
  EXPECT_HR(S_OK, engine::GetDownloadFile(run_));
  // The values fit 10 + 30 * i / 4 in whole numbers: for i = 0 to 3 that is 10, 17 (from 17.5), 25
  // and 32 (from 32.5). The last file therefore ends at 32, not at 40.
  EXPECT_EQ((Calls{"status 3 10", "status 3 17", "status 3 25", "status 3 32"}), callback_.calls);
  EXPECT_EQ("library c.lib", Downloaded(L"e11libs", L"c.lib"));
  // The packed form must be gone once the file is decoded beside it.
  EXPECT_FALSE(testsupport::FileExists(DownloadedAt(L"e11libs", L"c.lib") + L".pack"));
  // The cursor at the count shows that the stage walked the list to its end.
  EXPECT_EQ(run_.updateInfo.libFiles.Count(), run_.updateInfo.libFiles.Cursor());
}

// One state of the download place before the stage, and whether the server must then be asked.
struct PresentCase {
  const char* name;
  const char* present;  // bytes at the download place before the stage; null: nothing
  bool crcOfEightCharacters;
  bool fetched;
};

class PresentFile : public DownloadStage, public ::testing::WithParamInterface<PresentCase> {};

// A file at its place is reused only when its size and CRC-32 match; the
// server sees a request exactly when it is not.
TEST_P(PresentFile, IsReusedOnlyWhenSizeAndCrcMatch) {
  const PresentCase& c = GetParam();
  const std::string content = "the new library, 32 bytes long..";
  manifest::FileEntry entry = Entry(L"e11present", L"x.lib", content, manifest::kFileFullLibrary);
  // Dropping the first digit leaves seven characters, so even the identical file is fetched again.
  // The fetched file is still kept, as the checks below expect the content at its place despite
  // this CRC text.
  if (!c.crcOfEightCharacters) entry.crc = entry.crc.substr(1);
  AddLibrary(entry);
  if (c.present != nullptr) Place(L"e11present", L"x.lib", c.present);
  // A route exists just for the cases that fetch; where the file is reused, the request count of 0
  // below proves it.
  if (c.fetched) ServeFile("/files/x.lib.pack", content);

  EXPECT_HR(S_OK, engine::GetDownloadFile(run_));
  EXPECT_EQ(content, Downloaded(L"e11present", L"x.lib"));
  EXPECT_EQ(c.fetched ? 1u : 0u, server_.RequestCount());
}

// Each mismatch is isolated as far as it can be: the old and the new text are both 32 bytes, so
// the CRC alone tells them apart, while the shorter one has 15 bytes and the longer one 33.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresentFile,
    ::testing::Values(PresentCase{"Missing", nullptr, true, true},
                      PresentCase{"Identical", "the new library, 32 bytes long..", true, false},
                      PresentCase{"SameSizeOtherCrc", "the old library, 32 bytes long..", true, true},
                      PresentCase{"Shorter", "the new library", true, true},
                      PresentCase{"Longer", "the new library, 32 bytes long...", true, true},
                      PresentCase{"CrcTextNotEightCharacters", "the new library, 32 bytes long..", false, true}),
    [](const ::testing::TestParamInfo<PresentCase>& info) { return std::string(info.param.name); });

TEST_F(DownloadStage, IsLocalFileCurrentNamesThePlaceWhateverTheAnswer) {
  manifest::FileEntry entry = Entry(L"g", L"t.bin", "abc");
  entry.crc.clear();
  std::wstring place;
  // The folder does not exist and the entry has no CRC, yet the place must be filled in.
  EXPECT_FALSE(engine::IsLocalFileCurrent(At(L"somewhere"), entry, &place));
  EXPECT_EQ(At(L"somewhere\\t.bin"), place);
  // A folder by that name is no file.
  entry.crc = CrcOf("");
  // Size 0 with the CRC of no bytes describes an empty file. The folder is thus refused for being
  // a folder, and the same entry matches the real empty file below.
  entry.size = 0;
  MakeFolder(At(L"somewhere\\t.bin"));
  EXPECT_FALSE(engine::IsLocalFileCurrent(At(L"somewhere"), entry, &place));
  Put(L"elsewhere\\t.bin", "");
  EXPECT_TRUE(engine::IsLocalFileCurrent(At(L"elsewhere"), entry, &place));
}

TEST_F(DownloadStage, AFailedLibraryFileIsReportedWithTheGenericCodeAndTheStageGoesOn) {
  AddLibrary(Entry(L"e11fail", L"gone.lib", "whatever", manifest::kFileFullLibrary));
  AddLibrary(Entry(L"e11fail", L"next.lib", "next", manifest::kFileFullLibrary));
  // A stale copy at the place must not survive the failed download.
  Place(L"e11fail", L"gone.lib", "stale content");
  server_.Expect("/files/gone.lib.pack", testhttp::Response::Status(404), 3);
  ServeFile("/files/next.lib.pack", "next");

  EXPECT_HR(S_OK, engine::GetDownloadFile(run_));
  const std::string url = Narrow(server_.Url("/files/gone.lib.pack"));
  // A library failure is reported as 0x80004005 (E_FAIL) whatever the HTTP status was. The error
  // comes before the file's own progress, and the failed file still counts: two entries give 10
  // and 10 + 30 / 2 = 25.
  EXPECT_EQ((Calls{"error 3 0x80004005 " + url, "status 3 10", "status 3 25"}), callback_.calls);
  EXPECT_EQ(server_.Url("/files/gone.lib.pack"), run_.failedUrl);
  EXPECT_EQ("(none)", Downloaded(L"e11fail", L"gone.lib"));
  EXPECT_EQ("next", Downloaded(L"e11fail", L"next.lib"));
}

TEST_F(DownloadStage, ACorruptPackLeavesNoFileToInstall) {
  manifest::FileEntry entry = Entry(L"e11corrupt", L"bad.lib", "content", manifest::kFileFullLibrary);
  AddLibrary(entry);
  // The transfer itself succeeds here with status 200; it is the decoding that fails.
  server_.Expect("/files/bad.lib.pack", testhttp::Response::Ok("not a zlib stream"));
  ASSERT_HR(S_OK, engine::GetDownloadFile(run_));
  EXPECT_EQ("(none)", Downloaded(L"e11corrupt", L"bad.lib"));
  // ... so the replacement passes it over.
  Put(L"bin\\bad.lib", "installed");
  EXPECT_HR(S_OK, engine::UpdateLibFiles(run_));
  EXPECT_EQ("installed", Read(L"bin\\bad.lib"));
  EXPECT_TRUE(callback_.Only("replace").empty());
}

TEST_F(DownloadStage, AFileWithoutSizeIsDecodedWithoutTheSizeCheck) {
  manifest::FileEntry entry = Entry(L"e11nosize", L"n.lib", "seventeen bytes!!", manifest::kFileFullLibrary);
  // Zero means that the manifest gave no size, so the 17 decoded bytes must not be compared with
  // it.
  entry.size = 0;
  AddLibrary(entry);
  ServeFile("/files/n.lib.pack", "seventeen bytes!!");
  EXPECT_HR(S_OK, engine::GetDownloadFile(run_));
  EXPECT_EQ("seventeen bytes!!", Downloaded(L"e11nosize", L"n.lib"));
  EXPECT_TRUE(callback_.Only("error").empty());
}

TEST_F(DownloadStage, ASizeThatDiffersFromTheManifestFailsTheFile) {
  manifest::FileEntry entry = Entry(L"e11size", L"s.lib", "eight by", manifest::kFileFullLibrary);
  // The content has 8 bytes and its CRC is right, so the size is the one thing wrong. The failure
  // is reported like a failed transfer.
  entry.size = 9;
  AddLibrary(entry);
  ServeFile("/files/s.lib.pack", "eight by");
  EXPECT_HR(S_OK, engine::GetDownloadFile(run_));
  EXPECT_EQ((Calls{"error 3 0x80004005 " + Narrow(entry.url), "status 3 10"}), callback_.calls);
  EXPECT_EQ("(none)", Downloaded(L"e11size", L"s.lib"));
}

// The first file of a group fails: the group's later file is not fetched,
// progress goes on, the other group is fetched, and nothing of the failed
// group is replaced.
TEST_F(DownloadStage, AFailedProgramFileKeepsItsWholeGroupOut) {
  StartLog();
  AddProgram(Entry(L"e11grp", L"first.dll", "first"));
  AddProgram(Entry(L"e11grp", L"second.dll", "second"));
  AddProgram(Entry(L"e11other", L"third.dll", "third"));
  server_.Expect("/files/first.dll.pack", testhttp::Response::Status(503), 3);
  ServeFile("/files/third.dll.pack", "third");
  Put(L"bin\\first.dll", "old first");
  Put(L"bin\\second.dll", "old second");
  Put(L"bin\\third.dll", "old third");

  EXPECT_HR(S_OK, engine::DownloadBinFiles(run_));
  // Unlike the library stage, the program stage passes the HTTP status on: 503 is 0x1f7, the low
  // digits of a00601f7 in the log line below.
  const HRESULT unavailable = result::HttpStatus(503);
  // second.dll has no route and is skipped, but it keeps its step: 60, 70 and 80 are 60 + 30 * i /
  // 3 for i = 0 to 2.
  EXPECT_EQ((Calls{"error 3 " + enginetest::Hex(static_cast<DWORD>(unavailable)) + " " +
                       Narrow(server_.Url("/files/first.dll.pack")),
                   "status 3 60", "status 3 70", "status 3 80"}),
            callback_.calls);
  EXPECT_EQ(std::set<std::wstring>{L"e11grp"}, run_.failedGroups);
  const std::vector<std::string> log = LogMessages();
  EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "DownloadBinFiles:binFileCount=3"));
  EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "DownloadBinFiles: first.dll Error Code = a00601f7"));

  // Clearing the download's calls, which name first.dll's URL, leaves those of the replacement for
  // the loop at the end.
  callback_.calls.clear();
  EXPECT_HR(S_OK, engine::UpdateBinFiles(run_));
  EXPECT_EQ("old first", Read(L"bin\\first.dll"));
  EXPECT_EQ("old second", Read(L"bin\\second.dll"));
  EXPECT_EQ("third", Read(L"bin\\third.dll"));
  for (const std::string& call : callback_.calls) EXPECT_EQ(std::string::npos, call.find("e11grp")) << call;
}

TEST_F(DownloadStage, UpdatePackItemsAreNeitherFetchedNorCounted) {
  AddProgram(Entry(L"e11packs", L"setup1.exe", "a", manifest::kFileUpdatePack));
  AddProgram(Entry(L"e11packs", L"setup2.exe", "b", manifest::kFileUpdatePack));
  EXPECT_HR(S_OK, engine::DownloadBinFiles(run_));
  EXPECT_TRUE(callback_.calls.empty());
  // Among other files, they keep their place in the progress count.
  AddProgram(Entry(L"e11packs", L"real.dll", "real"));
  ServeFile("/files/real.dll.pack", "real");
  EXPECT_HR(S_OK, engine::DownloadBinFiles(run_));
  // The packs make no report, but real.dll is the third of three entries: 60 + 30 * 2 / 3 = 80.
  // Were the packs left out of the count, it would be 60.
  EXPECT_EQ((Calls{"status 3 80"}), callback_.calls);
}

TEST_F(DownloadStage, ARefusedProgressReportEndsTheStage) {
  AddProgram(Entry(L"e11stop", L"one.dll", "one"));
  AddProgram(Entry(L"e11stop", L"two.dll", "two"));
  ServeFile("/files/one.dll.pack", "one");
  // The callback refuses the report after the first file. That file has been requested by then,
  // which gives the one request below; two.dll is never asked for.
  callback_.refuseStatus = 3;
  EXPECT_HR(result::kCancelled, engine::DownloadBinFiles(run_));
  EXPECT_EQ((Calls{"status 3 60"}), callback_.calls);
  EXPECT_EQ(1u, server_.RequestCount());
}

// --- FileCrcMatches -----------------------------------------------------------

struct CrcCase {
  // The file's real size, the length asked for and the bytes behind the expected CRC vary
  // separately, so a case can make the file too short or the CRC wrong without touching the rest.
  const char* name;
  std::size_t fileBytes;
  DWORD length;         // bytes to check
  std::size_t crcOver;  // bytes the expected CRC is taken over
  bool upperCase;
  bool matches;
};

class FileCrc : public RunFixture, public ::testing::WithParamInterface<CrcCase> {};

TEST_P(FileCrc, ComparesTheCrcOfTheFirstLengthBytes) {
  const CrcCase& c = GetParam();
  std::string bytes(c.fileBytes, '\0');
  // The shift makes neighbouring 4096-byte chunks differ: byte 0 is 0 and byte 4096 is 32. Without
  // it the bytes would repeat every 256, and a chunk read twice or out of order could go
  // unnoticed.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) ^ (i >> 7));
  Put(L"crc.bin", bytes);
  std::wstring expected = CrcOf(bytes.substr(0, c.crcOver));
  // This changes the text only if the CRC has a digit from a to f. Keep that in mind when changing
  // the byte pattern or the 300 bytes of the upper-case case, which expects a mismatch.
  if (c.upperCase) std::transform(expected.begin(), expected.end(), expected.begin(), ::towupper);
  EXPECT_EQ(c.matches, engine::FileCrcMatches(At(L"crc.bin"), expected, c.length));
}

// In the two cases where the file is one byte short, the CRC is right for the bytes that exist, so
// the missing byte alone must cause the mismatch. In the two with other bytes, the CRC leaves out
// the last byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileCrc,
    ::testing::Values(CrcCase{"WholeFileInOneChunk", 100, 100, 100, false, true},
                      CrcCase{"ExactlyOneChunk", 4096, 4096, 4096, false, true},
                      CrcCase{"ManyChunksAndARest", 3 * 4096 + 17, 3 * 4096 + 17, 3 * 4096 + 17, false, true},
                      CrcCase{"OnlyTheFirstBytes", 9000, 5000, 5000, false, true},
                      CrcCase{"EmptyFileAndLength0", 0, 0, 0, false, true},
                      CrcCase{"FileShorterThanLength", 5000, 5001, 5000, false, false},
                      CrcCase{"OtherBytes", 5000, 5000, 4999, false, false},
                      // Large files are read in parts side by side.
                      CrcCase{"LargeFileInParts", 20u * 1024 * 1024 + 5, 20u * 1024 * 1024 + 5,
                              20u * 1024 * 1024 + 5, false, true},
                      CrcCase{"LargeFileShortInItsLastPart", 20u * 1024 * 1024, 20u * 1024 * 1024 + 1,
                              20u * 1024 * 1024, false, false},
                      CrcCase{"LargeFileOtherBytes", 20u * 1024 * 1024, 20u * 1024 * 1024, 20u * 1024 * 1024 - 1,
                              false, false},
                      // The expected text comes lower case from the manifest.
                      CrcCase{"UpperCaseText", 300, 300, 300, true, false}),
    [](const ::testing::TestParamInfo<CrcCase>& info) { return std::string(info.param.name); });

TEST_F(RunFixture, FileCrcOfAMissingOrLockedFileIsAMismatch) {
  // Length 0 and the CRC of no bytes would match an empty file, so this shows that a missing file
  // is not treated as one.
  EXPECT_FALSE(engine::FileCrcMatches(At(L"missing.bin"), CrcOf(""), 0));
  Put(L"locked.bin", "abc");
  Hold(At(L"locked.bin"));
  EXPECT_FALSE(engine::FileCrcMatches(At(L"locked.bin"), CrcOf("abc"), 3));
  ReleaseHeld();
  // The same arguments match once the file is released, so the lock was the cause of the mismatch.
  EXPECT_TRUE(engine::FileCrcMatches(At(L"locked.bin"), CrcOf("abc"), 3));
  // An expected text with more than the 8 digits never matches.
  EXPECT_FALSE(engine::FileCrcMatches(At(L"locked.bin"), CrcOf("abc") + L"0", 3));
}

}  // namespace
