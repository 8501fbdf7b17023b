// Loading and saving JSON documents as real files in a temporary folder.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "foundation/base/handles.h"
#include "foundation/base/text.h"
#include "foundation/formats/json_archive.h"
#include "foundation/formats/json_document.h"
#include "tests/support/temp_folder.h"

#include "tests/support/text_bytes.h"

namespace {

using ZrJson::Document;

// Both markers are std::string objects, so that + can join them to literals and to encoded text.
const std::string kUtf8Marker = "\xEF\xBB\xBF";
const std::string kUtf16Marker = "\xFF\xFE";

using testsupport::Utf16Le;

// Gives each test its own temporary folder and an empty document. LoadFile, SaveFile and Parse
// return 1 for success and 0 for failure.
class JsonFile : public ::testing::Test {
 protected:
  std::wstring Write(const std::wstring& name, const std::string& bytes) {
    const std::wstring path = folder_.Child(name);
    testsupport::WriteFileBytes(path, bytes);
    return path;
  }

  testsupport::TempFolder folder_;
  Document doc_;
};

// The same document in each encoding the loader tells apart by its marker.
TEST_F(JsonFile, LoadsByTheByteOrderMark) {
  // ToText drops the blanks around the colon, keeps U+4E2D as it is and writes U+00E9 as a
  // six-character escape. Both encodings must end in this same text.
  const std::wstring expected = L"{\"k\":\"\u4e2d\\u00e9\"}";
  struct Case {
    const wchar_t* name;
    std::string bytes;
  };
  const Case cases[] = {
      {L"utf8.json", kUtf8Marker + "{\"k\" : \"\xE4\xB8\xAD\xC3\xA9\"}"},
      {L"utf16.json", kUtf16Marker + Utf16Le(L"{\"k\" : \"\u4e2d\u00e9\"}")},
  };
  for (const Case& c : cases) {
    // A new document for each case, so a load that does nothing cannot pass on the contents of the
    // case before.
    Document doc;
    ASSERT_EQ(1, doc.LoadFile(Write(c.name, c.bytes).c_str())) << testing::PrintToString(c.bytes);
    EXPECT_EQ(expected, doc.ToText());
  }
}

// Without a marker the bytes are in the thread's ANSI code page, whatever
// it is on this system.
TEST_F(JsonFile, LoadsUnmarkedBytesInTheThreadCodePage) {
  const std::string bytes = "[\"caf\xE9\"]";
  ASSERT_EQ(1, doc_.LoadFile(Write(L"ansi.json", bytes).c_str()));
  // The expected document is parsed from the same bytes after an explicit conversion, so the test
  // does not depend on what 0xE9 means in the current code page.
  Document expected;
  ASSERT_EQ(1, expected.Parse(text::ToWide(bytes, CP_THREAD_ACP)));
  EXPECT_EQ(expected.ToText(), doc_.ToText());
}

// The text ends at its first zero, so what follows is never read.
TEST_F(JsonFile, TheTextEndsAtTheFirstZero) {
  // The explicit length 9 keeps the zero and the text after it in the string; a plain literal
  // would end at the zero.
  const std::string utf8 = kUtf8Marker + std::string("{\"a\":\0 1}", 9);
  EXPECT_EQ(0, doc_.LoadFile(Write(L"zero8.json", utf8).c_str()));
  EXPECT_EQ(9, doc_.GetError().code);
  // Five characters stand before the zero, so the text ends at column 6, counted from 1. The
  // marker is not counted, and the UTF-16 file below gives the same column.
  EXPECT_EQ(6, doc_.GetError().column);

  const std::string utf16 = kUtf16Marker + Utf16Le(std::wstring(L"{\"a\":\0 1}", 9));
  EXPECT_EQ(0, doc_.LoadFile(Write(L"zero16.json", utf16).c_str()));
  EXPECT_EQ(9, doc_.GetError().code);
  EXPECT_EQ(6, doc_.GetError().column);
}

TEST_F(JsonFile, AFileThatCannotBeOpenedLeavesTheDocumentAsItWas) {
  // Known contents to begin with. None of the four failed loads below may touch them, so one
  // comparison at the end is enough.
  ASSERT_EQ(1, doc_.Parse(L"[1]"));
  EXPECT_EQ(0, doc_.LoadFile(folder_.Child(L"missing.json").c_str()));
  EXPECT_EQ(0, doc_.LoadFile(folder_.Child(L"no folder\\missing.json").c_str()));
  EXPECT_EQ(0, doc_.LoadFile(folder_.path().c_str()));
  EXPECT_EQ(0, doc_.LoadFile(nullptr));
  EXPECT_EQ(L"[1]", doc_.ToText());
}

// An empty or malformed file is read, and its failed parse empties the document.
TEST_F(JsonFile, AnEmptyFileParsesToNothing) {
  ASSERT_EQ(1, doc_.Parse(L"[1]"));
  EXPECT_EQ(0, doc_.LoadFile(Write(L"empty.json", "").c_str()));
  // Here the file could be opened, so the former "[1]" is gone even though LoadFile returned 0,
  // the same result as for a missing file.
  EXPECT_EQ(nullptr, doc_.GetRoot());
  EXPECT_EQ(1, doc_.GetError().code);
}

TEST_F(JsonFile, SavesCompactUtf8WithAMarker) {
  ASSERT_EQ(1, doc_.Parse(L"{ \"b\" : [1, 2], \"a\" : \"\u4e2d\u00e9/\" }"));
  const std::wstring path = folder_.Child(L"saved.json");
  ASSERT_EQ(1, doc_.SaveFile(path.c_str()));
  // Members come out ordered by key, not as they were parsed: "b" was first in the source. U+4E2D
  // is written as UTF-8 bytes, while U+00E9 and the slash are written as escapes.
  EXPECT_EQ(kUtf8Marker + "{\"a\":\"\xE4\xB8\xAD\\u00e9\\/\",\"b\":[1,2]}", testsupport::ReadFileBytes(path));

  Document loaded;
  ASSERT_EQ(1, loaded.LoadFile(path.c_str()));
  EXPECT_EQ(doc_.ToText(), loaded.ToText());
}

TEST_F(JsonFile, SavingCreatesTheFoldersOfThePath) {
  ASSERT_EQ(1, doc_.Parse(L"[1]"));
  const std::wstring path = folder_.Child(L"one\\two\\three\\state.dat");
  ASSERT_EQ(1, doc_.SaveFile(path.c_str()));
  EXPECT_TRUE(testsupport::FileExists(path));
}

TEST_F(JsonFile, SavingReplacesAnEarlierFileWhole) {
  // Much longer than the 6 bytes saved over it, so any rest of the earlier file would show.
  const std::wstring path = Write(L"state.dat", std::string(4096, 'x'));
  ASSERT_EQ(1, doc_.Parse(L"[1]"));
  ASSERT_EQ(1, doc_.SaveFile(path.c_str()));
  EXPECT_EQ(kUtf8Marker + "[1]", testsupport::ReadFileBytes(path));
}

TEST_F(JsonFile, AnEmptyDocumentSavesAnEmptyFileAndFails) {
  const std::wstring path = Write(L"state.dat", "old");
  // Nothing was parsed into the document, so the save returns 0, yet the old content is gone. A
  // result of 0 therefore does not mean that the earlier file was kept.
  EXPECT_EQ(0, doc_.SaveFile(path.c_str()));
  EXPECT_EQ("", testsupport::ReadFileBytes(path));
  EXPECT_EQ(0, doc_.SaveFile(nullptr));
}

TEST_F(JsonFile, AFileThatCannotBeCreatedFails) {
  ASSERT_EQ(1, doc_.Parse(L"[1]"));
  EXPECT_EQ(0, doc_.SaveFile(folder_.path().c_str()));  // a folder stands there

  // Another holder that does not share reading keeps the file from being replaced.
  const std::wstring path = Write(L"locked.dat", "old");
  handles::UniqueFile holder(
      ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(holder);
  EXPECT_EQ(0, doc_.SaveFile(path.c_str()));
  // The holder shares nothing, so it must be closed before the file can be read back.
  holder.reset();
  EXPECT_EQ("old", testsupport::ReadFileBytes(path));
}

// The run-state record stored through the archive reads back from its file.
TEST_F(JsonFile, AnArchivedRecordSurvivesTheFile) {
  // The Data folder does not exist yet; SaveFile creates it.
  const std::wstring path = folder_.Child(L"Data\\updaterun.dat");
  {
    ZrJson::JsonArchive store;
    store.BeginStore();
    // Each Enter goes one level down and needs its own Leave. The result is a member m_LastQuick
    // that holds a member dwLowDateTime.
    store.Enter(L"m_LastQuick");
    store.Enter(L"dwLowDateTime");
    // The largest unsigned 32-bit value, stored as text so that it reads back digit for digit.
    store.SetString(L"4294967295");
    store.Leave();
    store.Leave();
    ASSERT_EQ(1, store.GetDocument().SaveFile(path.c_str()));
  }
  ZrJson::JsonArchive load;
  ASSERT_EQ(1, load.GetDocument().LoadFile(path.c_str()));
  load.BeginLoad();
  load.Enter(L"m_LastQuick");
  load.Enter(L"dwLowDateTime");
  EXPECT_EQ(L"4294967295", load.GetString());
  // Returns to m_LastQuick, so the next Enter looks for a sibling of dwLowDateTime. When loading,
  // a name that is not in the record throws instead of giving an empty value.
  load.Leave();
  EXPECT_THROW(load.Enter(L"dwHighDateTime"), ZrXDX::CXdxException);
}

}  // namespace
