// Whether a path stays inside a folder by its text: the test before the
// component acts at a place built from a manifest's names or read from its
// journal. Every way out that the system would resolve is refused.

#include "engine/contained_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PathCase {
  const wchar_t* path;
  bool inside;
};

class ContainedPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(ContainedPath, UnderCWorkOnlyWhatStaysThere) {
  EXPECT_EQ(GetParam().inside, engine::IsPlainPathUnder(GetParam().path, L"C:\\Work\\ORBIL\\update"));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ContainedPath,
    ::testing::Values(
        PathCase{L"C:\\Work\\ORBIL\\update\\core\\app.dll", true},
        PathCase{L"c:\\work\\orbil\\UPDATE\\core\\app.dll", true},          // letters in any case
        PathCase{L"C:\\Work\\ORBIL\\update\\core\\app.dll.", true},         // odd, but it stays
        PathCase{L"C:\\Work\\ORBIL\\update", false},                        // the folder itself
        PathCase{L"C:\\Work\\ORBIL\\update\\", false},
        PathCase{L"C:\\Work\\ORBIL\\updates\\app.dll", false},              // a sibling that shares the start
        PathCase{L"C:\\Work\\ORBIL\\update\\..\\escaped\\app.dll", false},
        PathCase{L"C:\\Work\\ORBIL\\update\\core\\..\\..\\app.dll", false},
        PathCase{L"C:\\Work\\ORBIL\\update\\...\\app.dll", false},
        PathCase{L"C:\\Work\\ORBIL\\update\\. .\\app.dll", false},
        PathCase{L"C:\\Work\\ORBIL\\update\\.\\app.dll", false},
        PathCase{L"C:\\Work\\ORBIL\\update\\\\app.dll", false},             // an empty element
        PathCase{L"C:\\Work\\ORBIL\\update\\core/../app.dll", false},
        PathCase{L"C:\\Work\\ORBIL\\update\\core\\app.dll:stream", false},
        PathCase{L"C:\\Work\\ORBIL\\update\\D:\\app.dll", false},
        PathCase{L"C:\\Work\\ORBIL\\update\\core\\CON", false},             // the console, not a file
        PathCase{L"C:\\Work\\ORBIL\\update\\core\\nul.txt", false},
        PathCase{L"C:\\Work\\ORBIL\\update\\lpt1 .dll", false},
        PathCase{L"C:\\Work\\ORBIL\\update\\com10.dll", true},              // no device
        PathCase{L"C:\\Work\\ORBIL\\update\\a<b.dll", false},
        PathCase{L"\\\\?\\C:\\Work\\ORBIL\\update\\app.dll", false},
        PathCase{L"\\\\server\\share\\Work\\ORBIL\\update\\app.dll", false},
        PathCase{L"Work\\ORBIL\\update\\app.dll", false},
        PathCase{L"D:\\Work\\ORBIL\\update\\app.dll", false}));

TEST(ContainedPathFolder, AFolderThatIsNotPlainHoldsNothing) {
  EXPECT_FALSE(engine::IsPlainPathUnder(L"C:\\Work\\..\\x\\app.dll", L"C:\\Work\\..\\x"));
  EXPECT_FALSE(engine::IsPlainPathUnder(L"\\\\server\\share\\app.dll", L"\\\\server\\share"));
}

}  // namespace
