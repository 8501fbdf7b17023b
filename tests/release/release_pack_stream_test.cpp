// The packs of release files are written and checked chunk by chunk: the
// tool never holds a file, so what limits it is the component's decoder,
// which the check runs. In-process, with the tool's own parts.

#include <windows.h>

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "foundation/base/handles.h"
#include "foundation/digests/crc32.h"
#include "foundation/digests/release_signature.h"
#include "release/pack_stream.h"
#include "tests/support/child_process.h"
#include "tests/support/failing_allocator.h"
#include "tests/support/temp_folder.h"
#include "transfer/pack_decoder.h"

namespace {

constexpr std::uint64_t kMiB = 1 << 20;

// A file of size bytes that are zero but for a few at its start and end: the
// system gives it without writing it, and it compresses well.
void MakeLargeFile(const std::wstring& path, std::uint64_t size) {
  handles::UniqueFile file(
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file.valid());
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(file.get(), "head", 4, &written, nullptr));
  LARGE_INTEGER at = {};
  at.QuadPart = static_cast<LONGLONG>(size - 4);
  ASSERT_TRUE(::SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN));
  ASSERT_TRUE(::WriteFile(file.get(), "tail", 4, &written, nullptr));
}

class PackStream : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_HRESULT_SUCCEEDED(BindDecompressor()); }
  testsupport::TempFolder work_;
};

// A file 32 times the largest block the packer may take packs all the
// same, and its pack decodes with the component's decoder to the same size
// and CRC-32. Reading the file whole, or a pack buffer of its size, would
// have failed at once.
TEST_F(PackStream, PacksAFileFarLargerThanAnyBlockItMayTake) {
  const std::wstring source = work_.Child(L"large.lib");
  const std::uint64_t size = 64 * kMiB;
  MakeLargeFile(source, size);
  release::PackedFile packed;
  release::Problem problem;
  {
    const testsupport::AllocationsAbove small(2 * kMiB);
    // What reading the file whole would have asked for.
    EXPECT_THROW(std::string(static_cast<std::size_t>(size), '\0'), std::bad_alloc);
    ASSERT_TRUE(release::PackFile(source, work_.Child(L"large.lib.pack"), &packed, &problem, true))
        << testsupport::Utf8(problem.Line());
  }
  EXPECT_EQ(size, packed.size);
  std::uint64_t read = 0;
  std::string crc;
  ASSERT_TRUE(release::StreamSizeAndCrc(source, &read, &crc));
  EXPECT_EQ(crc, packed.crc);
  // The SHA-256 a signed manifest pins, from the same reads.
  std::vector<std::uint8_t> digest;
  ASSERT_HRESULT_SUCCEEDED(release_signature::FileSha256(source, &digest));
  EXPECT_EQ(digest, packed.sha256);
  EXPECT_LT(packed.packSize, size / 100);
  EXPECT_TRUE(release::CheckPack(work_.Child(L"large.lib.pack"), work_.Child(L"check"), size, packed, &problem))
      << testsupport::Utf8(problem.Line());
  EXPECT_FALSE(testsupport::FileExists(work_.Child(L"check")));
}

// What the component's decoder cannot hold in a 32-bit process is refused
// as out of memory, by name: no machine could install it either.
TEST_F(PackStream, APackTheDecoderCannotHoldIsRefusedAsOutOfMemory) {
  const std::wstring source = work_.Child(L"small.lib");
  testsupport::WriteFileBytes(source, "a small file");
  release::PackedFile packed;
  release::Problem problem;
  ASSERT_TRUE(release::PackFile(source, work_.Child(L"small.lib.pack"), &packed, &problem));
  // As if the manifest named a size the decoder must find room for at once.
  packed.size = 1000000000;
  EXPECT_FALSE(release::CheckPack(work_.Child(L"small.lib.pack"), work_.Child(L"check"), packed.size, packed, &problem));
  EXPECT_NE(std::wstring::npos, problem.Line().find(L"small.lib.pack: out of memory: the component's decoder"))
      << testsupport::Utf8(problem.Line());
  EXPECT_FALSE(testsupport::FileExists(work_.Child(L"check")));
}

}  // namespace
