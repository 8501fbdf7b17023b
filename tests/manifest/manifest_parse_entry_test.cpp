// File entries as the host sees them, their notification record, and the
// list cursor of the stages.

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/formats/json_document.h"
#include "manifest/file_entry.h"
#include "manifest/parse_result.h"

namespace {

using manifest::FileEntry;

// Checks the data that passes from the walk to its consumers: the flat record made from an entry,
// the JSON text of a notification, the list with its cursor, and the lookup tables of a result.
// The record borrows its strings from the entry, whereas the list and the tables own what they
// hold.
TEST(FileEntryRecord, PointsIntoTheEntry) {
  FileEntry entry;
  entry.kind = manifest::kFileLibraryDiff;
  entry.size = 4096;
  entry.registryFlag = 1;
  entry.forceFlag = 2;
  entry.url = L"http://u";
  entry.fileName = L"f.lib";
  entry.targetName = L"f.diff";
  entry.path = L"C:\\lib";
  entry.crc = L"abcd";
  entry.version = L"1.2.3.4";
  entry.group = L"engine";
  entry.notify = L"{}";
  // The record is a view, so the entry must stay alive and unchanged for as long as the record is
  // read.
  const OrbilFileEntry record = manifest::ToOrbilFileEntry(entry);
  EXPECT_EQ(2u, record.kind);
  EXPECT_EQ(4096u, record.size);
  EXPECT_EQ(1u, record.registryFlag);
  EXPECT_EQ(2u, record.forceFlag);
  // Both sides are plain pointers, so this compares addresses: a copy with equal text would fail.
  EXPECT_EQ(entry.url.c_str(), record.url);
  EXPECT_EQ(entry.fileName.c_str(), record.fileName);
  EXPECT_EQ(entry.targetName.c_str(), record.targetName);
  EXPECT_EQ(entry.path.c_str(), record.path);
  EXPECT_EQ(entry.crc.c_str(), record.crc);
  EXPECT_EQ(entry.version.c_str(), record.version);
  EXPECT_EQ(entry.group.c_str(), record.group);
  EXPECT_EQ(entry.notify.c_str(), record.notify);
  // An empty field is an empty text, never a null pointer.
  const OrbilFileEntry empty = manifest::ToOrbilFileEntry(FileEntry());
  ASSERT_NE(nullptr, empty.notify);
  EXPECT_EQ(L'\0', *empty.notify);
}

TEST(NotifyRecord, IsJsonWithTheThreeStringMembers) {
  const std::wstring text = manifest::MakeNotifyRecord(L"T \"1\"", L"\u65b0\u7248\u672c", L"");
  // The arguments come as title, hint, detail address, but the members are written in name order.
  // An empty detail address keeps its member, quotes are escaped, and the Chinese hint stays as
  // characters.
  EXPECT_EQ(L"{\"strDetailUrl\":\"\",\"strHint\":\"\u65b0\u7248\u672c\",\"strTitle\":\"T \\\"1\\\"\"}", text);

  ZrJson::Document parsed;
  // Parse answers 1 on success; reading the text back shows that the escaping can be undone.
  ASSERT_EQ(1, parsed.Parse(text));
  const ZrJson::ValueObject* root = parsed.GetRoot()->AsObject();
  ASSERT_NE(nullptr, root);
  EXPECT_EQ(3u, root->GetCount());
  EXPECT_EQ(L"T \"1\"", root->Find(L"strTitle")->AsString()->GetText());
  EXPECT_EQ(L"\u65b0\u7248\u672c", root->Find(L"strHint")->AsString()->GetText());
  EXPECT_EQ(L"", root->Find(L"strDetailUrl")->AsString()->GetText());
}

TEST(FileList, CursorWalksOnceAndResets) {
  manifest::FileList list;
  EXPECT_EQ(nullptr, list.Next());
  for (const wchar_t* name : {L"a", L"b"}) {
    FileEntry entry;
    entry.fileName = name;
    // The entry dies at the end of the pass, so the list has to keep its own copy.
    list.Append(entry);
  }
  ASSERT_EQ(2u, list.Count());
  EXPECT_EQ(L"a", list.Next()->fileName);
  EXPECT_EQ(L"b", list.Next()->fileName);
  EXPECT_EQ(nullptr, list.Next());
  // The failed Next() leaves the cursor at the count and does not push it past the end.
  EXPECT_EQ(2u, list.Cursor());
  list.ResetCursor();
  EXPECT_EQ(L"a", list.Next()->fileName);
}

TEST(ParseResultTables, LookUpByExactName) {
  manifest::ParseResult result;
  result.actions[L"a.dll"] = {L"1", 2};
  result.combines[L"x.diff"] = L"tray";
  result.notifies[L"x.lib"] = L"C:\\n.dll";
  ASSERT_NE(nullptr, result.FindAction(L"a.dll"));
  EXPECT_EQ(2u, result.FindAction(L"a.dll")->repeat);
  // Lookup is case-sensitive, unlike the key names of a manifest.
  EXPECT_EQ(nullptr, result.FindAction(L"A.dll"));
  EXPECT_EQ(L"tray", *result.FindCombine(L"x.diff"));
  EXPECT_EQ(nullptr, result.FindCombine(L"x.lib"));
  EXPECT_EQ(L"C:\\n.dll", *result.FindNotify(L"x.lib"));
  EXPECT_EQ(nullptr, result.FindNotify(L"X.LIB"));
}

}  // namespace
