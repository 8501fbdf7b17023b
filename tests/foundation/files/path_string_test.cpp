/*
 * Checks the path helpers as pure text functions, without touching the disk. Most tests run a
 * table of inputs through one helper and print the failing input. Together the tables fix how
 * drive, UNC and long-path prefixes are told apart, and which paths count as roots that must not
 * be shortened.
 */
#include "foundation/files/path_string.h"

#include <gtest/gtest.h>

namespace {

// All separators where the two parts meet become one, so "C:\a\\" and "\\b" give "C:\a\b". An
// empty base still gets the separator, and "b" becomes "\b".
struct JoinCase {
  const wchar_t* base;
  const wchar_t* tail;
  const wchar_t* joined;
};

TEST(PathJoin, FoldsSeparatorsBetweenBaseAndTail) {
  const JoinCase cases[] = {
      {L"C:\\a", L"b", L"C:\\a\\b"},
      {L"C:\\a\\", L"b", L"C:\\a\\b"},
      {L"C:\\a\\\\", L"\\\\b", L"C:\\a\\b"},
      {L"C:\\a", L"", L"C:\\a"},
      {L"C:\\a\\", L"\\\\", L"C:\\a\\"},  // nothing left of the tail: base unchanged
      {L"", L"b", L"\\b"},
      {L"C:\\a", L"b\\c\\", L"C:\\a\\b\\c\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.joined, path::Join(c.base, c.tail)) << c.base << " + " << c.tail;
}

struct PrefixCase {
  const wchar_t* path;
  // Number of characters in front of the drive or server name: 8 for the long UNC prefix in either
  // case, 4 for the plain long prefix, 2 for a UNC path and 0 otherwise.
  std::size_t skipped;
  bool unc;
  // A UNC path is a root up to and including its share, even without a trailing separator. A drive
  // is a root only with its separator: "C:\" is one, "C:" is not.
  bool root;
};

TEST(PathRoot, PrefixUncAndRootRecognition) {
  const PrefixCase cases[] = {
      {L"\\\\?\\UNC\\server\\share\\x", 8, true, false},
      {L"\\\\?\\unc\\server\\share", 8, true, true},
      {L"\\\\?\\C:\\x", 4, false, false},
      {L"\\\\?\\C:\\", 4, false, true},
      {L"\\\\server\\share\\x", 2, true, false},
      {L"\\\\server\\share", 2, true, true},
      {L"\\\\server", 2, true, true},
      {L"\\", 0, false, true},
      {L"C:\\", 0, false, true},
      {L"C:", 0, false, false},
      {L"C:\\x", 0, false, false},
      {L"x", 0, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.skipped, path::SkipRootPrefix(c.path)) << c.path;
    EXPECT_EQ(c.unc, path::IsUnc(c.path)) << c.path;
    EXPECT_EQ(c.root, path::IsRoot(c.path)) << c.path;
  }
}

TEST(PathRoot, SkippingLongUncPrefixLeavesServerName) {
  const std::wstring p = L"\\\\?\\UNC\\server\\share\\dir";
  // The offset can go straight into substr. What is left starts with the server name and has no
  // leading separators.
  EXPECT_EQ(L"server\\share\\dir", p.substr(path::SkipRootPrefix(p)));
}

struct CutCase {
  const wchar_t* before;
  const wchar_t* after;
  // Tells whether anything was cut. It is false for roots, for "C:" and for the empty path, so a
  // loop that climbs the folders can stop on it.
  bool changed;
};

TEST(PathRemoveLastElement, CutsAtLastSeparatorKeepingRoots) {
  // A doubled separator goes as a whole with the element after it. The separator is kept only
  // where the rest would stop being a root: "C:\file.txt" gives "C:\", not "C:".
  const CutCase cases[] = {
      {L"C:\\dir\\file.txt", L"C:\\dir", true},
      {L"C:\\file.txt", L"C:\\", true},
      {L"C:\\", L"C:\\", false},
      {L"C:", L"C:", false},
      {L"C:\\dir\\\\file", L"C:\\dir", true},
      {L"\\file", L"\\", true},
      {L"file", L"", true},
      {L"", L"", false},
      {L"\\\\server\\share\\file", L"\\\\server\\share", true},
      {L"\\\\?\\C:\\dir\\file", L"\\\\?\\C:\\dir", true},
      {L"\\\\?\\C:\\file", L"\\\\?\\C:\\", true},
  };
  for (const auto& c : cases) {
    // The helper edits its argument in place, so each row works on a copy.
    std::wstring p = c.before;
    EXPECT_EQ(c.changed, path::RemoveLastElement(p)) << c.before;
    EXPECT_EQ(c.after, p) << c.before;
  }
}

TEST(PathRemoveTrailingSeparator, RemovesOneUnlessRoot) {
  // Just one separator is removed for each call, so "C:\dir\\" still ends in one afterwards.
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"C:\\dir\\", L"C:\\dir"}, {L"C:\\dir\\\\", L"C:\\dir\\"}, {L"C:\\", L"C:\\"}, {L"\\", L"\\"},
      {L"C:\\dir", L"C:\\dir"},
  };
  for (const auto& c : cases) {
    std::wstring p = c.first;
    path::RemoveTrailingSeparator(p);
    EXPECT_EQ(c.second, p) << c.first;
  }
}

// The shell's file-name lookup; tests/foundation/path_shell_test.cpp holds
// the same answers against PathFindFileNameW itself.
TEST(PathFileNamePart, TakesTextAfterLastSeparator) {
  EXPECT_EQ(L"x.dll", path::FileNamePart(L"C:\\a\\x.dll"));
  EXPECT_EQ(L"x.dll", path::FileNamePart(L"x.dll"));
  // A colon ends the drive part and so separates like a slash does.
  EXPECT_EQ(L"x.dll", path::FileNamePart(L"C:x.dll"));
  EXPECT_EQ(L"x.dll", path::FileNamePart(L"C:/a/x.dll"));
  EXPECT_EQ(L"", path::FileNamePart(L""));
}

// A trailing separator belongs to the last element, so a folder path never
// gives an empty name (which would name a registry key's unnamed value).
TEST(PathFileNamePart, KeepsTrailingSeparatorWithLastElement) {
  EXPECT_EQ(L"a\\", path::FileNamePart(L"C:\\a\\"));
  EXPECT_EQ(L"folder\\", path::FileNamePart(L"C:\\a\\folder\\"));
  EXPECT_EQ(L"folder\\\\", path::FileNamePart(L"C:\\a\\folder\\\\"));
  EXPECT_EQ(L"C:\\", path::FileNamePart(L"C:\\"));
  EXPECT_EQ(L"\\", path::FileNamePart(L"\\"));
}

}  // namespace
