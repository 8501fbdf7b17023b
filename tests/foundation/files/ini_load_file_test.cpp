// Loading INI files from disk: result codes, sharing and decoding.

#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <string>

#include "foundation/base/handles.h"
#include "foundation/base/text.h"
#include "foundation/formats/ini_document.h"
#include "tests/support/hresult_assert.h"
#include "tests/support/temp_folder.h"

namespace {

class IniLoadFile : public ::testing::Test {
 protected:
  // Writes the bytes exactly as given, so markers, zeros and line ends reach the loader unchanged.
  std::wstring Write(const std::wstring& name, const std::string& bytes) {
    const std::wstring path = folder_.Child(name);
    testsupport::WriteFileBytes(path, bytes);
    return path;
  }

  // Asks HasSection and HasKey first because Section and Key add what they do not find. The
  // "<absent>" result keeps a missing key apart from one whose value is empty.
  static std::wstring Value(ZRIni::Document& doc, const wchar_t* section, const wchar_t* key) {
    if (!doc.HasSection(section)) return L"<absent>";
    const ZRIni::SectionHandle s = doc.Section(section);
    return ZRIni::HasKey(s, key) ? ZRIni::GetString(ZRIni::Key(s, key)) : L"<absent>";
  }

  testsupport::TempFolder folder_;
  ZRIni::Document doc_;
};

TEST_F(IniLoadFile, FailuresBeforeParsingReportTheSystemError) {
  // 0x80004003 is E_POINTER: a null path is refused with a code of its own and not with a file
  // error.
  EXPECT_HR(static_cast<HRESULT>(0x80004003), doc_.LoadFile(nullptr));
  EXPECT_HR(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), doc_.LoadFile(folder_.Child(L"missing.ini").c_str()));
  // Windows reports a missing folder on the way differently from a missing file, and the loader
  // passes that difference on.
  EXPECT_HR(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
            doc_.LoadFile(folder_.Child(L"no folder\\missing.ini").c_str()));
}

TEST_F(IniLoadFile, FailedLoadKeepsTheFormerContents) {
  ASSERT_HR(S_OK, doc_.LoadFile(Write(L"a.ini", "[main]\nmodule=a\n").c_str()));
  EXPECT_HR(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), doc_.LoadFile(folder_.Child(L"missing.ini").c_str()));
  EXPECT_EQ(L"a", Value(doc_, L"main", L"module"));
}

TEST_F(IniLoadFile, EmptyFileLoadsWithNoSections) {
  ASSERT_HR(S_OK, doc_.LoadFile(Write(L"a.ini", "[main]\nmodule=a\n").c_str()));
  // An empty file counts as a successful load, so unlike a missing file it does replace the former
  // contents.
  ASSERT_HR(S_OK, doc_.LoadFile(Write(L"empty.ini", "").c_str()));
  EXPECT_FALSE(doc_.HasSection(L"main"));
}

TEST_F(IniLoadFile, DecodesByByteOrderMark) {
  const std::string hint = "\xE6\x9B\xB4\xE6\x96\xB0";  // two Chinese characters in UTF-8
  ASSERT_HR(S_OK, doc_.LoadFile(Write(L"utf8.ini", "\xEF\xBB\xBF[main]\r\nhint=" + hint + "\r\n").c_str()));
  EXPECT_EQ(L"\u66F4\u65B0", Value(doc_, L"main", L"hint"));

  const std::string utf16("\xFF\xFE[\0s\0]\0\n\0k\0=\0\x2D\x4E", 18);
  ASSERT_HR(S_OK, doc_.LoadFile(Write(L"utf16.ini", utf16).c_str()));
  EXPECT_EQ(L"\u4E2D", Value(doc_, L"s", L"k"));

  // Without a marker the bytes are in the thread's ANSI code page.
  const std::string ansi = "[s]\nk=caf\xE9\n";
  ASSERT_HR(S_OK, doc_.LoadFile(Write(L"ansi.ini", ansi).c_str()));
  // The byte 0xE9 stands for different characters in different code pages, so the expected value
  // is converted on the running system and not written out.
  EXPECT_EQ(text::ToWide(std::string("caf\xE9"), CP_THREAD_ACP), Value(doc_, L"s", L"k"));
}

TEST_F(IniLoadFile, OddLengthUtf16FileLoads) {
  // After the marker come seven whole UTF-16 units and the single byte 'w'. That half unit is
  // dropped, which leaves the value "v".
  const std::string bytes("\xFF\xFE[\0s\0]\0\n\0k\0=\0v\0w", 17);
  ASSERT_HR(S_OK, doc_.LoadFile(Write(L"odd.ini", bytes).c_str()));
  EXPECT_EQ(L"v", Value(doc_, L"s", L"k"));
}

// Readers of the same file, and a pending delete, do not stop a load; a
// writer does, because the load does not share write access.
TEST_F(IniLoadFile, SharesReadAndDeleteButNotWrite) {
  const std::wstring path = Write(L"shared.ini", "[s]\nk=v\n");
  {
    // The block closes this handle before the writer below is opened. The reader does not share
    // writing, so the writer could not open the file while it lives.
    handles::UniqueFile reader(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(reader);
    EXPECT_HR(S_OK, doc_.LoadFile(path.c_str()));
    EXPECT_EQ(L"v", Value(doc_, L"s", L"k"));
  }
  {
    // The writer itself shares reading, so it does not object to the load. The refusal comes from
    // the loader's own share mode, which leaves out writing.
    handles::UniqueFile writer(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer);
    EXPECT_HR(HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION), doc_.LoadFile(path.c_str()));
  }
}

// A size that one 32-bit read cannot take fails and leaves the document as it
// was. The file is sparse: only its length is written.
TEST_F(IniLoadFile, FileOf4GiBOrMoreFailsAndKeepsTheFormerContents) {
  ASSERT_HR(S_OK, doc_.LoadFile(Write(L"a.ini", "[main]\nmodule=a\n").c_str()));
  const std::wstring huge = folder_.Child(L"huge.ini");
  {
    // Opened without sharing, so the handle must be closed at the end of the block before LoadFile
    // can open the file.
    handles::UniqueFile file(
        ::CreateFileW(huge.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    // DeviceIoControl needs this variable when no OVERLAPPED is passed, though the count is not
    // used. The call's result is not checked, since the sparse flag only saves disk space.
    DWORD returned = 0;
    ::DeviceIoControl(file.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER end;
    // One byte less than 4 GiB, the largest value a DWORD holds. This length already counts as too
    // large.
    end.QuadPart = 0xFFFFFFFFLL;
    // SetEndOfFile cuts or extends the file at the current position, so the pointer has to be
    // moved first.
    ASSERT_TRUE(::SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(::SetEndOfFile(file.get()));
  }
  EXPECT_HR(HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE), doc_.LoadFile(huge.c_str()));
  EXPECT_EQ(L"a", Value(doc_, L"main", L"module"));
}

TEST_F(IniLoadFile, FolderIsNoFile) {
  // Only the failure is checked, not which system error a folder gives.
  EXPECT_TRUE(FAILED(doc_.LoadFile(folder_.path().c_str())));
}

}  // namespace
