// The archive walk in both directions, with the record shape of the
// run-state file, and its failures. Pure: builds and runs natively and for
// the target.

#include "foundation/formats/json_archive.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ZrJson;

struct Halves {
  std::wstring low;
  std::wstring high;
};

// One record walk for both passes, the way the run-state file is written.
void WalkTime(JsonArchive& archive, const wchar_t* member, Halves& time) {
  archive.Enter(member);
  archive.Enter(L"dwLowDateTime");
  if (archive.IsStoring()) archive.SetString(time.low); else time.low = archive.GetString();
  archive.Leave();
  archive.Enter(L"dwHighDateTime");
  if (archive.IsStoring()) archive.SetString(time.high); else time.high = archive.GetString();
  archive.Leave();
  archive.Leave();
  if (archive.IsFailed()) throw ZrXDX::CXdxException();
}

// Runs the walk of the three times; false when it ended with the exception.
bool WalkTimes(JsonArchive& archive, Halves (&times)[3]) {
  try {
    WalkTime(archive, L"m_LastMessage", times[0]);
    WalkTime(archive, L"m_LastQuick", times[1]);
    WalkTime(archive, L"m_LastSlow", times[2]);
    return true;
  } catch (const ZrXDX::CXdxException&) {
    return false;
  }
}

TEST(JsonArchive, AStorePassWritesTheRecordInNameOrder) {
  Halves times[3] = {{L"1", L"2"}, {L"4294967295", L"0"}, {L"5", L"6"}};
  JsonArchive archive;
  archive.BeginStore();
  ASSERT_TRUE(WalkTimes(archive, times));
  EXPECT_EQ(
      L"{\"m_LastMessage\":{\"dwHighDateTime\":\"2\",\"dwLowDateTime\":\"1\"},"
      L"\"m_LastQuick\":{\"dwHighDateTime\":\"0\",\"dwLowDateTime\":\"4294967295\"},"
      L"\"m_LastSlow\":{\"dwHighDateTime\":\"6\",\"dwLowDateTime\":\"5\"}}",
      archive.GetDocument().ToText());
  EXPECT_FALSE(archive.IsFailed());
}

TEST(JsonArchive, ALoadPassReadsBackWhatWasStored) {
  Halves stored[3] = {{L"1", L"2"}, {L"3", L"4"}, {L"5", L"6"}};
  JsonArchive store;
  store.BeginStore();
  ASSERT_TRUE(WalkTimes(store, stored));

  JsonArchive load;
  ASSERT_EQ(1, load.GetDocument().Parse(store.GetDocument().ToText()));
  load.BeginLoad();
  Halves loaded[3];
  ASSERT_TRUE(WalkTimes(load, loaded));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(stored[i].low, loaded[i].low);
    EXPECT_EQ(stored[i].high, loaded[i].high);
  }
}

// What was read before the missing member stays; the rest keeps its value.
TEST(JsonArchive, AMissingMemberEndsTheLoadWithCodeOne) {
  JsonArchive archive;
  ASSERT_EQ(1, archive.GetDocument().Parse(
                   L"{\"m_LastMessage\":{\"dwLowDateTime\":\"7\",\"dwHighDateTime\":8},"
                   L"\"m_LastQuick\":{\"dwLowDateTime\":\"9\"}}"));
  archive.BeginLoad();
  Halves times[3] = {{L"now", L"now"}, {L"now", L"now"}, {L"now", L"now"}};
  EXPECT_FALSE(WalkTimes(archive, times));
  EXPECT_TRUE(archive.IsFailed());
  EXPECT_EQ(kArchiveMemberMissing, archive.GetFailCode());
  EXPECT_EQ(L"7", times[0].low);
  EXPECT_EQ(L"", times[0].high);  // a number is no string
  EXPECT_EQ(L"9", times[1].low);
  EXPECT_EQ(L"now", times[1].high);
  EXPECT_EQ(L"now", times[2].low);
}

TEST(JsonArchive, AnEmptyDocumentFailsAtTheFirstMember) {
  JsonArchive archive;
  EXPECT_EQ(0, archive.GetDocument().Parse(L"{broken"));
  archive.BeginLoad();
  EXPECT_THROW(archive.Enter(L"m_LastMessage"), ZrXDX::CXdxException);
  EXPECT_EQ(kArchiveMemberMissing, archive.GetFailCode());
}

TEST(JsonArchive, EnteringAScalarInALoadPassFails) {
  JsonArchive archive;
  ASSERT_EQ(1, archive.GetDocument().Parse(L"{\"a\":\"text\"}"));
  archive.BeginLoad();
  archive.Enter(L"a");
  EXPECT_THROW(archive.Enter(L"b"), ZrXDX::CXdxException);
  EXPECT_EQ(kArchiveMemberMissing, archive.GetFailCode());
}

// Leaving the root empties the stack; nothing has a current value then, as
// before the first pass.
TEST(JsonArchive, AnEmptyStackFailsWithCodeThree) {
  using Operation = void (*)(JsonArchive&);
  const Operation operations[] = {
      [](JsonArchive& a) { a.Enter(L"x"); },
      [](JsonArchive& a) { a.Leave(); },
      [](JsonArchive& a) { a.SetString(L"x"); },
      [](JsonArchive& a) { a.GetString(); },
  };
  for (const Operation operation : operations) {
    JsonArchive fresh;
    EXPECT_THROW(operation(fresh), ZrXDX::CXdxException);
    EXPECT_EQ(kArchiveNoCurrent, fresh.GetFailCode());

    JsonArchive left;
    left.BeginStore();
    left.Leave();
    EXPECT_THROW(operation(left), ZrXDX::CXdxException);
    EXPECT_TRUE(left.IsFailed());
    EXPECT_EQ(kArchiveNoCurrent, left.GetFailCode());
  }
}

TEST(JsonArchive, AFailedArchiveThrowsUntilItBeginsAgain) {
  JsonArchive archive;
  ASSERT_EQ(1, archive.GetDocument().Parse(L"{\"a\":\"1\"}"));
  archive.BeginLoad();
  EXPECT_THROW(archive.Enter(L"missing"), ZrXDX::CXdxException);
  // Even operations that would succeed throw, and the first code stays.
  EXPECT_THROW(archive.Enter(L"a"), ZrXDX::CXdxException);
  EXPECT_THROW(archive.GetString(), ZrXDX::CXdxException);
  EXPECT_THROW(archive.Leave(), ZrXDX::CXdxException);
  EXPECT_EQ(kArchiveMemberMissing, archive.GetFailCode());

  archive.BeginLoad();
  EXPECT_FALSE(archive.IsFailed());
  EXPECT_EQ(0, archive.GetFailCode());
  archive.Enter(L"a");
  EXPECT_EQ(L"1", archive.GetString());
}

TEST(JsonArchive, FailRecordsItsCodeAndThrows) {
  JsonArchive archive;
  archive.BeginStore();
  EXPECT_THROW(archive.Fail(42), ZrXDX::CXdxException);
  EXPECT_TRUE(archive.IsFailed());
  EXPECT_EQ(42, archive.GetFailCode());
}

TEST(JsonArchive, AStorePassTurnsValuesIntoWhatIsStored) {
  JsonArchive archive;
  archive.BeginStore();
  archive.Enter(L"a");
  archive.SetString(L"scalar");
  archive.Enter(L"b");  // the string becomes the object that holds b
  archive.SetString(L"inner");
  archive.Leave();
  archive.Leave();
  archive.Enter(L"c");  // entered but never set: null
  archive.Leave();
  archive.Enter(L"a");  // entering again finds what is there
  archive.Enter(L"b");
  EXPECT_EQ(L"inner", archive.GetString());
  archive.SetString(L"again");
  EXPECT_EQ(L"{\"a\":{\"b\":\"again\"},\"c\":null}", archive.GetDocument().ToText());
}

TEST(JsonArchive, TheRootIsNeverReplacedByAString) {
  JsonArchive archive;
  archive.BeginStore();
  archive.SetString(L"x");
  EXPECT_EQ(L"", archive.GetString());
  EXPECT_EQ(L"{}", archive.GetDocument().ToText());
}

TEST(JsonArchive, BeginStoreDiscardsTheFormerRoot) {
  JsonArchive archive;
  ASSERT_EQ(1, archive.GetDocument().Parse(L"{\"old\":1}"));
  archive.BeginStore();
  EXPECT_EQ(L"{}", archive.GetDocument().ToText());
}

// A load pass may change the document it reads: SetString replaces a
// number by a string in place.
TEST(JsonArchive, SetStringReplacesANonStringMember) {
  JsonArchive archive;
  ASSERT_EQ(1, archive.GetDocument().Parse(L"{\"n\":5,\"s\":\"x\"}"));
  archive.BeginLoad();
  archive.Enter(L"n");
  EXPECT_EQ(L"", archive.GetString());
  archive.SetString(L"five");
  EXPECT_EQ(L"five", archive.GetString());
  archive.Leave();
  EXPECT_EQ(L"{\"n\":\"five\",\"s\":\"x\"}", archive.GetDocument().ToText());
}

}  // namespace
