/*
 * Runs DecodeFile on packs made on the spot in a temporary folder and checks its HRESULT, the
 * bytes left in the target and, in some tests, the log text. Where the size of the output buffer
 * matters, a test installs a wrapper around uncompress that notes each offered capacity in a
 * global list. SetUp binds the library and empties that list; TearDown removes the wrapper and
 * switches the log off, so that neither reaches the next test. The closing tests turn to the
 * binding itself: decoding after a release, a library that lacks an export, and a library that is
 * not there.
 */
#include "transfer/pack_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/base/handles.h"
#include "foundation/base/text.h"
#include "foundation/base/win_module.h"
#include "foundation/files/log_file.h"
#include "foundation/files/path_string.h"
#include "product/product_folders.h"
#include "tests/support/hresult_assert.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/temp_folder.h"
#include "transfer/zlib_api.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Capacities the decoder offered uncompress, in call order.
std::vector<unsigned long> g_capacities;

int __cdecl RecordingUncompress(unsigned char* dest, unsigned long* destLen, const unsigned char* source,
                                unsigned long sourceLen) {
  // Noted before the call, because uncompress overwrites *destLen with the number of bytes it
  // produced.
  g_capacities.push_back(*destLen);
  return zlib::BoundUncompress()(dest, destLen, source, sourceLen);
}

// Packs are made with the same zlib1.dll the decoder binds.
std::string Compress(const std::string& bytes) {
  WinMod::CWinModule zlib1;
  EXPECT_SUCCEEDED(zlib1.Load(path::Join(folders::HostFolder(), L"zlib1.dll").c_str()));
  const auto compress2 = zlib1.ProcAs<zlib::Compress2Fn>("compress2");
  EXPECT_NE(nullptr, compress2);
  // EXPECT_NE does not stop the function, and ASSERT cannot be used where a value is returned, so
  // this return prevents a call through null.
  if (compress2 == nullptr) return {};
  // Room for data that does not shrink: zlib may add a little to its input. 10000 bytes get 10000
  // + 10 + 64 = 10074, and even an empty input gets 64, so &packed[0] below is valid.
  unsigned long size = static_cast<unsigned long>(bytes.size() + bytes.size() / 1000 + 64);
  std::string packed(size, '\0');
  EXPECT_EQ(0, compress2(reinterpret_cast<unsigned char*>(&packed[0]), &size,
                         reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()),
                         1));
  // compress2 has replaced the capacity in `size` with the packed length; the unused tail must not
  // end up in the pack.
  packed.resize(size);
  return packed;
}

// Content that is not trivial but packs quickly and well below 1,000,000
// bytes, so that a decode without a known size starts at the first capacity.
std::string Content(std::size_t size) {
  static const char* const kWords[] = {"update ", "library ", "module ", "file ", "pack ", "zlib ", "orbil ", "check "};
  std::string bytes;
  bytes.reserve(size + 16);
  // A fixed seed gives the same bytes on each run, so the pack sizes the tests depend on do not
  // vary.
  uint32_t x = 12345;
  while (bytes.size() < size) {
    x = x * 1103515245u + 12345u;
    // The word is picked from the upper bits because the low bits of such a generator repeat
    // quickly: the lowest three have a period of at most 8.
    bytes += kWords[(x >> 16) % 8];
  }
  // The loop can overshoot by up to 7 bytes, as the longest word has 8; the cut makes the length
  // exact.
  bytes.resize(size);
  return bytes;
}

class PackDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Bound anew for each test, since some tests release the library. If this fails, gtest skips
    // the test body.
    ASSERT_SUCCEEDED(BindDecompressor());
    g_capacities.clear();
    pack_ = folder_.Child(L"file.bin.pack");
    target_ = folder_.Child(L"file.bin");
  }
  void TearDown() override {
    zlib::SetUncompressWrapperForTest(nullptr);
    // The log leaves folder_ while the folder still exists: members are destroyed after TearDown.
    GetLog()->Configure(L"", false);
  }

  void RecordCapacities() { zlib::SetUncompressWrapperForTest(&RecordingUncompress); }

  testsupport::TempFolder folder_;
  std::wstring pack_;
  std::wstring target_;
};

TEST_F(PackDecoderTest, DecodesIntoATargetThatReplacesTheOldOne) {
  const std::string content = Content(10000);
  WriteFileBytes(pack_, Compress(content));
  // Longer than the new content, so a target that was overwritten but not truncated would show
  // leftover bytes.
  WriteFileBytes(target_, std::string(20000, 'x'));
  EXPECT_HR(S_OK, DecodeFile(pack_, target_, 0));
  EXPECT_EQ(content, ReadFileBytes(target_));
  EXPECT_TRUE(testsupport::FileExists(pack_));  // the callers delete it
}

TEST_F(PackDecoderTest, EmptyPackGivesEmptyTarget) {
  WriteFileBytes(pack_, "");
  WriteFileBytes(target_, "old");
  EXPECT_HR(S_OK, DecodeFile(pack_, target_, 0));
  EXPECT_TRUE(testsupport::FileExists(target_));
  EXPECT_EQ("", ReadFileBytes(target_));
}

TEST_F(PackDecoderTest, EmptyPackWhereASizeIsExpectedFailsTheSizeCheck) {
  const std::wstring logPath = folder_.Child(L"update.log");
  GetLog()->Configure(logPath, true);
  WriteFileBytes(pack_, "");
  WriteFileBytes(target_, "old");
  // Same pack as in the test above, but 0 decoded bytes are not the 1234 asked for. The old
  // content is gone although the call fails.
  EXPECT_HR(E_FAIL, DecodeFile(pack_, target_, 1234));
  EXPECT_EQ("", ReadFileBytes(target_));
  const std::string expected = "DecodeFile Error with size dstFile = " + text::ToNarrow(target_, CP_ACP) +
                               " srcFile = " + text::ToNarrow(pack_, CP_ACP) + " dst = 1234 cur = 0";
  EXPECT_NE(std::string::npos, ReadFileBytes(logPath).find(expected));
}

TEST_F(PackDecoderTest, UnknownSizeGrowsTheOutputByDoubling) {
  const std::string content = Content(3500000);
  const std::string packed = Compress(content);
  // A larger pack would raise the first capacity and change the sequence checked below.
  ASSERT_LT(packed.size(), 1000000u);
  WriteFileBytes(pack_, packed);
  RecordCapacities();
  EXPECT_HR(S_OK, DecodeFile(pack_, target_, 0));
  // 3,500,000 bytes do not fit into the first two buffers; the third holds them, and the target
  // still gets just the decoded bytes, not the whole capacity.
  EXPECT_EQ((std::vector<unsigned long>{1000000, 2000000, 4000000}), g_capacities);
  // Compared with == inside EXPECT_TRUE, so a mismatch does not print megabytes of text.
  EXPECT_TRUE(ReadFileBytes(target_) == content);
}

// A manifest's size is not known: it may decode only up to its limit, and a
// pack only as large as its own limit is read at all.
TEST_F(PackDecoderTest, UnknownSizeStopsAtTheLimitAndALargerPackIsNotRead) {
  const std::wstring logPath = folder_.Child(L"update.log");
  GetLog()->Configure(logPath, true);
  const std::string packed = Compress(Content(3500000));
  WriteFileBytes(pack_, packed);
  PackLimits limits;
  limits.maxDecoded = 2500000;
  limits.maxPackBytes = packed.size();
  RecordCapacities();
  EXPECT_HR(E_FAIL, DecodeFile(pack_, target_, limits));
  // Doubling 2,000,000 would give 4,000,000, so the last attempt is cut to the limit. It is still
  // too small for 3,500,000 bytes, and the decoder gives up.
  EXPECT_EQ((std::vector<unsigned long>{1000000, 2000000, 2500000}), g_capacities);
  EXPECT_EQ("", ReadFileBytes(target_));
  // The log says "cur >" because the stream was stopped before its full size was known.
  EXPECT_NE(std::string::npos, ReadFileBytes(logPath).find(" dst = 0 cur > 2500000"));

  limits.maxDecoded = 3500000;
  // One byte less than the pack has: it is refused before uncompress is called, although the
  // decoded size would now be allowed.
  limits.maxPackBytes = packed.size() - 1;
  g_capacities.clear();
  EXPECT_HR(E_FAIL, DecodeFile(pack_, target_, limits));
  EXPECT_TRUE(g_capacities.empty());
  // Both limits now equal the real sizes, which shows that they are inclusive.
  limits.maxPackBytes = packed.size();
  EXPECT_HR(S_OK, DecodeFile(pack_, target_, limits));
}

TEST_F(PackDecoderTest, PackLargerThanTheFirstCapacityStartsAtItsOwnSize) {
  // Random-looking bytes hardly compress: the pack is bigger than 1,000,000.
  std::string content(1200000, '\0');
  // The seed must not be 0: shifts and xors would keep it 0, and the content would pack to almost
  // nothing.
  uint32_t x = 1;
  for (auto& c : content) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  const std::string packed = Compress(content);
  ASSERT_GT(packed.size(), 1000000u);
  WriteFileBytes(pack_, packed);
  RecordCapacities();
  EXPECT_HR(S_OK, DecodeFile(pack_, target_, 0));
  // The first capacity is the larger of 1,000,000 and the pack's size. Incompressible data grows
  // slightly when packed, so this one buffer is enough.
  EXPECT_EQ((std::vector<unsigned long>{static_cast<unsigned long>(packed.size())}), g_capacities);
  EXPECT_TRUE(ReadFileBytes(target_) == content);
}

TEST_F(PackDecoderTest, CorrectExpectedSizeDecodesInOneCall) {
  const std::string content = Content(3500000);
  WriteFileBytes(pack_, Compress(content));
  RecordCapacities();
  EXPECT_HR(S_OK, DecodeFile(pack_, target_, 3500000));
  // A known size is used as the capacity at once, with no start at 1,000,000 and no doubling.
  EXPECT_EQ((std::vector<unsigned long>{3500000}), g_capacities);
  EXPECT_TRUE(ReadFileBytes(target_) == content);
}

// The size the manifest gives is all the room a file gets: a stream that
// holds more stops there, one that holds less is refused by its size.
TEST_F(PackDecoderTest, WrongExpectedSizeFailsAndLogsBothSizes) {
  const std::wstring logPath = folder_.Child(L"update.log");
  GetLog()->Configure(logPath, true);
  WriteFileBytes(pack_, Compress(Content(3500000)));
  const std::string prefix = "DecodeFile Error with size dstFile = " + text::ToNarrow(target_, CP_ACP) +
                             " srcFile = " + text::ToNarrow(pack_, CP_ACP);
  RecordCapacities();
  EXPECT_HR(E_FAIL, DecodeFile(pack_, target_, 3499999));
  // One byte short: uncompress runs out of room, and a known size is not grown, so there is one
  // call and the real size stays unknown.
  EXPECT_EQ((std::vector<unsigned long>{3499999}), g_capacities);
  EXPECT_EQ("", ReadFileBytes(target_));
  g_capacities.clear();
  EXPECT_HR(E_FAIL, DecodeFile(pack_, target_, 3500001));
  // One byte too many: the stream decodes in full, and the comparison of 3,500,000 with 3,500,001
  // is what fails. The log can therefore name the real size.
  EXPECT_EQ((std::vector<unsigned long>{3500001}), g_capacities);
  const std::string log = ReadFileBytes(logPath);
  EXPECT_NE(std::string::npos, log.find(prefix + " dst = 3499999 cur > 3499999")) << log;
  EXPECT_NE(std::string::npos, log.find(prefix + " dst = 3500001 cur = 3500000")) << log;
}

// Stands in for uncompress and reports a full buffer whatever the capacity, without touching the
// output or *destLen.
int __cdecl AlwaysTooSmall(unsigned char*, unsigned long* destLen, const unsigned char*, unsigned long) {
  g_capacities.push_back(*destLen);
  return zlib::kBufferTooSmall;
}

TEST_F(PackDecoderTest, OutputThatWouldPassTheLimitFailsWithoutWriting) {
  WriteFileBytes(pack_, Compress("abc"));
  zlib::SetUncompressWrapperForTest(&AlwaysTooSmall);
  // Twice this capacity is just above 1,000,000,000 bytes. The buffer comes
  // as untouched pages, so asking for it costs no time.
  const HRESULT hr = DecodeFile(pack_, target_, 500000001);
  EXPECT_HR(E_FAIL, hr);
  EXPECT_EQ((std::vector<unsigned long>{500000001}), g_capacities);
  EXPECT_EQ("", ReadFileBytes(target_));
}

TEST_F(PackDecoderTest, ExpectedSizeBeyondTheOutputLimitIsRefusedUndecoded) {
  WriteFileBytes(pack_, Compress("abc"));
  RecordCapacities();
  // One byte above the limit of 1,000,000,000. The target is emptied even though nothing is
  // decoded.
  EXPECT_HR(E_FAIL, DecodeFile(pack_, target_, 1000000001));
  EXPECT_TRUE(g_capacities.empty());
  EXPECT_EQ("", ReadFileBytes(target_));
}

TEST_F(PackDecoderTest, StreamThatIsNotZlibFailsAndLeavesAnEmptyTarget) {
  const std::string cases[] = {
      "this is not a zlib stream",
      Compress(Content(5000)).substr(0, 100),  // cut short
  };
  for (const auto& packBytes : cases) {
    WriteFileBytes(pack_, packBytes);
    // Written again in each round; otherwise the empty target of the first case would satisfy the
    // check of the second.
    WriteFileBytes(target_, "old");
    EXPECT_HR(E_FAIL, DecodeFile(pack_, target_, 0));
    EXPECT_TRUE(testsupport::FileExists(target_));
    EXPECT_EQ("", ReadFileBytes(target_));
    EXPECT_TRUE(testsupport::FileExists(pack_));
  }
}

TEST_F(PackDecoderTest, MissingPackCreatesNoTarget) {
  EXPECT_HR(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), DecodeFile(pack_, target_, 0));
  // The pack is opened before the target is created, so a missing pack leaves no empty file
  // behind, unlike a damaged one.
  EXPECT_FALSE(testsupport::FileExists(target_));
}

TEST_F(PackDecoderTest, TargetInAMissingFolderFails) {
  WriteFileBytes(pack_, Compress("abc"));
  // The pack itself is readable here; the error comes from creating the target, whose parent
  // folders do not exist.
  EXPECT_HR(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), DecodeFile(pack_, folder_.Child(L"no\\such\\file"), 0));
}

TEST_F(PackDecoderTest, PackAboveTheSizeLimitIsRefusedBeforeReading) {
  {
    // Sized, not written: the file system keeps it sparse.
    handles::UniqueFile file(::CreateFileW(pack_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.valid());
    LARGE_INTEGER size;
    size.QuadPart = 1000000001;
    ASSERT_TRUE(::SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(::SetEndOfFile(file.get()));
  }
  // The block above has closed its handle by now. It was opened with share mode 0, so DecodeFile
  // could not have opened the pack while it was held.
  RecordCapacities();
  EXPECT_HR(E_FAIL, DecodeFile(pack_, target_, 0));
  EXPECT_TRUE(g_capacities.empty());
  EXPECT_EQ("", ReadFileBytes(target_));
}

TEST_F(PackDecoderTest, ReleasedDecompressorDecodesNothingUntilBoundAgain) {
  WriteFileBytes(pack_, Compress("abc"));
  EXPECT_HR(S_OK, ReleaseDecompressor());
  // The missing binding is noticed before the target is touched, hence no file, in contrast to the
  // failures that leave an empty one.
  EXPECT_HR(E_NOINTERFACE, DecodeFile(pack_, target_, 0));
  EXPECT_FALSE(testsupport::FileExists(target_));
  EXPECT_HR(S_OK, BindDecompressor());
  EXPECT_HR(S_OK, BindDecompressor());  // bound already: nothing to do
  EXPECT_HR(S_OK, DecodeFile(pack_, target_, 3));
  EXPECT_EQ("abc", ReadFileBytes(target_));
}

// The probe binds from its own folder, where a zlib1.dll without compress2
// lies; it runs as a process of its own because this one has the real
// library loaded already.
TEST(DecompressorBinding, LibraryWithoutCompress2IsNotBound) {
  // Not const, because CreateProcessW may write into the command line buffer it is given.
  std::wstring probe = path::Join(folders::HostFolder(), L"zlib_without_compress2\\bind_decompressor_probe.exe");
  ASSERT_TRUE(testsupport::FileExists(probe));
  // Wine carries a zlib1.dll of its own and prefers it to any file of that
  // name; for the probe alone, the file in its folder is to be loaded. The
  // key means nothing to Windows.
  testsupport::RegistryKeyFixture wineOverride(
      HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\bind_decompressor_probe.exe\\DllOverrides");
  wineOverride.SetString(L"zlib1", L"native");
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  ASSERT_TRUE(::CreateProcessW(probe.c_str(), &probe[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process));
  // Owned at once, so both handles are closed even if an ASSERT below leaves the test early.
  handles::UniqueHandle processHandle(process.hProcess);
  handles::UniqueHandle threadHandle(process.hThread);
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(processHandle.get(), 60000));
  DWORD exitCode = 0;
  ASSERT_TRUE(::GetExitCodeProcess(processHandle.get(), &exitCode));
  // The probe hands its HRESULT back as the exit code. ERROR_PROC_NOT_FOUND means that the library
  // was loaded but lacks the export; a library not found would give ERROR_MOD_NOT_FOUND.
  EXPECT_HR(HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND), static_cast<HRESULT>(exitCode));
}

TEST_F(PackDecoderTest, MissingLibraryIsNotBound) {
  // SetUp has bound the real library, which must go first, or Uncompress could not be null at the
  // end. The next SetUp binds it again.
  ASSERT_HR(S_OK, ReleaseDecompressor());
  EXPECT_HR(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), zlib::Bind(folder_.Child(L"zlib1.dll")));
  EXPECT_EQ(nullptr, zlib::Uncompress());
}

}  // namespace
