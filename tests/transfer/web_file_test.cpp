#include "transfer/web_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/base/handles.h"
#include "tests/support/hresult_assert.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::ReadFileBytes;

const BYTE* Bytes(const char* text) { return reinterpret_cast<const BYTE*>(text); }

class WebFileTest : public ::testing::Test {
 protected:
  void SetUp() override { file_.SetPath(folder_.Child(L"body.bin")); }

  testsupport::TempFolder folder_;
  CZrUpdWebFile file_;
};

TEST_F(WebFileTest, BodyIsWrittenIntoAFileSizedAtBegin) {
  testsupport::WriteFileBytes(file_.Path(), std::string(100, 'x'));
  ASSERT_HR(S_OK, file_.Begin(10));
  EXPECT_TRUE(file_.IsOpen());
  EXPECT_HR(S_OK, file_.Seek(0));
  EXPECT_HR(S_OK, file_.Write(Bytes("abc"), 3));
  EXPECT_HR(S_OK, file_.End());
  EXPECT_FALSE(file_.IsOpen());
  // Pre-sized to the announced length; the old content is gone.
  EXPECT_EQ(std::string("abc") + std::string(7, '\0'), ReadFileBytes(file_.Path()));
}

// A server's announced length alone must not take the disk: up to the
// limit the file is sized at once, beyond it no file is made at all, and an
// old one at the path is left as it was.
TEST_F(WebFileTest, ABodyAnnouncedPastTheSizeLimitIsRefusedBeforeAnyFile) {
  file_.SetSizeLimit(100);
  ASSERT_HR(S_OK, file_.Begin(100));
  file_.Close();
  EXPECT_EQ(std::string(100, '\0'), ReadFileBytes(file_.Path()));

  testsupport::WriteFileBytes(file_.Path(), "old");
  EXPECT_HR(HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE), file_.Begin(101));
  EXPECT_FALSE(file_.IsOpen());
  EXPECT_EQ("old", ReadFileBytes(file_.Path()));
  EXPECT_HR(HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE), file_.Begin(2000000000));
  EXPECT_EQ("old", ReadFileBytes(file_.Path()));
}

TEST_F(WebFileTest, SeekPositionsTheNextWrite) {
  ASSERT_HR(S_OK, file_.Begin(6));
  EXPECT_HR(S_OK, file_.Seek(0));
  EXPECT_HR(S_OK, file_.Write(Bytes("abcdef"), 6));
  EXPECT_HR(S_OK, file_.Seek(2));
  EXPECT_HR(S_OK, file_.Write(Bytes("XY"), 2));
  EXPECT_HR(S_OK, file_.End());
  EXPECT_EQ("abXYef", ReadFileBytes(file_.Path()));
}

TEST_F(WebFileTest, OpenFileIsNotShared) {
  ASSERT_HR(S_OK, file_.Begin(0));
  handles::UniqueFile other(::CreateFileW(file_.Path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(other.valid());
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), ::GetLastError());
}

TEST_F(WebFileTest, BeginAgainStartsTheFileAnew) {
  ASSERT_HR(S_OK, file_.Begin(4));
  EXPECT_HR(S_OK, file_.Write(Bytes("first"), 5));
  // A new try begins without End: the first handle must not block it.
  ASSERT_HR(S_OK, file_.Begin(2));
  EXPECT_HR(S_OK, file_.Seek(0));
  EXPECT_HR(S_OK, file_.Write(Bytes("ok"), 2));
  file_.Close();
  EXPECT_EQ("ok", ReadFileBytes(file_.Path()));
}

TEST_F(WebFileTest, BeginInAMissingFolderGivesTheSystemError) {
  file_.SetPath(folder_.Child(L"missing\\body.bin"));
  EXPECT_HR(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), file_.Begin(1));
  EXPECT_FALSE(file_.IsOpen());
}

TEST_F(WebFileTest, DigestCoversEverythingWrittenSinceReset) {
  ASSERT_HR(S_OK, file_.Reset(TRUE));
  ASSERT_HR(S_OK, file_.Begin(14));
  const char* chunks[] = {"mess", "age ", "", "digest"};
  for (const char* chunk : chunks)
    EXPECT_HR(S_OK, file_.Write(Bytes(chunk), static_cast<DWORD>(std::char_traits<char>::length(chunk))));
  file_.End();
  std::wstring digest;
  EXPECT_HR(S_OK, file_.GetDigest(&digest));
  EXPECT_EQ(L"f96b697d7cb7938d525a2f31aaf161d0", digest);
  std::wstring again;
  EXPECT_HR(S_OK, file_.GetDigest(&again));
  EXPECT_EQ(digest, again);
}

TEST_F(WebFileTest, ResetRestartsTheDigest) {
  ASSERT_HR(S_OK, file_.Reset(TRUE));
  ASSERT_HR(S_OK, file_.Begin(3));
  file_.Write(Bytes("xyz"), 3);
  ASSERT_HR(S_OK, file_.Reset(TRUE));  // the next try
  ASSERT_HR(S_OK, file_.Begin(3));
  file_.Write(Bytes("abc"), 3);
  file_.End();
  std::wstring digest;
  EXPECT_HR(S_OK, file_.GetDigest(&digest));
  EXPECT_EQ(L"900150983cd24fb0d6963f7d28e17f72", digest);
}

TEST_F(WebFileTest, NoDigestWhenResetWithTheDigestOff) {
  std::wstring digest = L"untouched";
  EXPECT_HR(E_FAIL, file_.GetDigest(&digest));  // off from the start
  ASSERT_HR(S_OK, file_.Reset(FALSE));
  ASSERT_HR(S_OK, file_.Begin(3));
  file_.Write(Bytes("abc"), 3);
  EXPECT_HR(E_FAIL, file_.GetDigest(&digest));
  EXPECT_EQ(L"untouched", digest);
}

TEST_F(WebFileTest, FailedWriteFeedsNothingToTheDigest) {
  ASSERT_HR(S_OK, file_.Reset(TRUE));
  EXPECT_HR(HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE), file_.Write(Bytes("abc"), 3));  // never begun
  std::wstring digest;
  EXPECT_HR(S_OK, file_.GetDigest(&digest));
  EXPECT_EQ(L"d41d8cd98f00b204e9800998ecf8427e", digest);
}

// Run by full_disk/run_full_disk_test.sh on a small file system of its own;
// elsewhere it skips.
TEST(WebFileFullDisk, ShortWriteOnAFullDiskGivesTheDiskFullError) {
  const char* folderText = std::getenv("ORBIL_FULL_DISK_FOLDER");
  if (folderText == nullptr) GTEST_SKIP() << "needs the small file system of full_disk/run_full_disk_test.sh";
  const std::string narrow(folderText);
  const std::wstring folder(narrow.begin(), narrow.end());

  CZrUpdWebFile file(folder + L"\\body.bin");
  ASSERT_HR(S_OK, file.Begin(64 * 1024));  // sized, but nothing stored yet

  // Fill the file system, then give back one small file's worth of room:
  // the write below fits its first bytes and no more.
  const std::string block(4096, 'f');
  int fillers = 0;
  for (;; ++fillers) {
    const std::wstring filler = folder + L"\\filler" + std::to_wstring(fillers);
    handles::UniqueFile h(::CreateFileW(filler.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(h.valid());
    DWORD written = 0;
    if (!::WriteFile(h.get(), block.data(), 4096, &written, nullptr) || written != 4096) break;
    ASSERT_LT(fillers, 1000) << "the file system does not fill up";
  }
  ASSERT_GT(fillers, 0);
  ASSERT_TRUE(::DeleteFileW((folder + L"\\filler0").c_str()));

  const std::string chunk(32 * 1024, 'x');
  ::SetLastError(ERROR_FILE_NOT_FOUND);  // a stale error the write must not report
  ASSERT_HR(S_OK, file.Seek(4096 - 100));
  EXPECT_HR(HRESULT_FROM_WIN32(ERROR_DISK_FULL), file.Write(Bytes(chunk.c_str()), static_cast<DWORD>(chunk.size())));
  file.End();
  // The write was short, not refused: its first bytes are in the file.
  EXPECT_EQ(std::string(100, 'x'), ReadFileBytes(file.Path()).substr(4096 - 100, 100));
}

TEST_F(WebFileTest, DestructorClosesTheFile) {
  {
    CZrUpdWebFile scoped(folder_.Child(L"scoped.bin"));
    ASSERT_HR(S_OK, scoped.Begin(1));
    scoped.Seek(0);
    scoped.Write(Bytes("z"), 1);
  }
  EXPECT_EQ("z", ReadFileBytes(folder_.Child(L"scoped.bin")));
  EXPECT_TRUE(::DeleteFileW(folder_.Child(L"scoped.bin").c_str()));
}

}  // namespace
