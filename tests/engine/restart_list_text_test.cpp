// The system's list of moves due at the restart, read as the system writes
// it: entries are told apart however the list ends, an empty target (a
// delete) is no end of the list, and taking entries out leaves every other
// unit as it was, in its order.

#include "engine/restart_list_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::restart_list::Entry;
using engine::restart_list::PathOf;
using engine::restart_list::Split;
using engine::restart_list::Without;

// Strings with "|" for each terminating zero.
std::u16string Units(const std::u16string& text) {
  std::u16string units = text;
  for (char16_t& c : units) {
    if (c == u'|') c = u'\0';
  }
  return units;
}

std::u16string Shown(const std::u16string& units) {
  std::u16string text = units;
  for (char16_t& c : text) {
    if (c == u'\0') c = u'|';
  }
  return text;
}

struct Case {
  const char* name;
  const char16_t* value;
  std::vector<std::u16string> sources;  // of the entries read, in order
  std::size_t rest;                     // where what no entry reads begins
};

TEST(RestartListText, ReadsTheEntriesAsFarAsTheyAreEntries) {
  const Case cases[] = {
      {"as written, with a delete between",
       u"\\??\\C:\\n\\a|!\\??\\C:\\p\\a|\\??\\C:\\old||\\??\\C:\\n\\b|\\??\\C:\\p\\b||",
       {u"\\??\\C:\\n\\a", u"\\??\\C:\\old", u"\\??\\C:\\n\\b"},
       57},
      {"without the closing zero", u"\\??\\C:\\n\\a|!\\??\\C:\\p\\a|", {u"\\??\\C:\\n\\a"}, 23},
      {"a target cut short", u"\\??\\C:\\n\\a|!\\??\\C:\\p\\a|\\??\\C:\\n\\b|!\\??\\C:", {u"\\??\\C:\\n\\a"}, 23},
      {"a source cut short", u"\\??\\C:\\n\\a||\\??\\C:", {u"\\??\\C:\\n\\a"}, 12},
      {"what follows the closing zero", u"\\??\\C:\\x||||junk|", {u"\\??\\C:\\x"}, 10},
      {"empty", u"", {}, 0},
      {"only the closing zero", u"|", {}, 0},
  };
  for (const Case& c : cases) {
    const std::u16string units = Units(c.value);
    std::size_t rest = 99;
    const std::vector<Entry> entries = Split(units, &rest);
    std::vector<std::u16string> sources;
    for (const Entry& entry : entries) {
      sources.push_back(entry.source);
      EXPECT_EQ(units.substr(entry.begin, entry.end - entry.begin), entry.source + u'\0' + entry.target + u'\0')
          << c.name;
    }
    EXPECT_EQ(c.sources, sources) << c.name;
    EXPECT_EQ(c.rest, rest) << c.name;
  }
}

TEST(RestartListText, TakesEntriesOutAndLeavesEveryOtherUnitAsItWas) {
  const std::u16string units = Units(u"\\??\\C:\\w\\a|!\\??\\C:\\p\\a|\\??\\C:\\other||\\??\\C:\\w\\b|!\\??\\C:\\p\\b|"
                                     u"\\??\\D:\\x|\\??\\D:\\y||tail");
  std::size_t rest = 0;
  const std::vector<Entry> entries = Split(units, &rest);
  ASSERT_EQ(4u, entries.size());
  EXPECT_EQ(u"|tail", Shown(units.substr(rest)));
  EXPECT_EQ(u"\\??\\C:\\other||\\??\\D:\\x|\\??\\D:\\y||tail",
            Shown(Without(units, entries, {true, false, true, false})));
  EXPECT_EQ(units, Without(units, entries, {false, false, false, false}));
  EXPECT_EQ(u"|tail", Shown(Without(units, entries, {true, true, true, true})));
  // Flags for fewer entries drop none of the rest.
  EXPECT_EQ(Shown(units.substr(entries[1].begin)), Shown(Without(units, entries, {true})));
}

TEST(RestartListText, APathIsWhatFollowsThePrefixTheListWrites) {
  EXPECT_EQ(u"C:\\p\\a.dll", PathOf(u"!\\??\\C:\\p\\a.dll"));
  EXPECT_EQ(u"C:\\n\\a.dll", PathOf(u"\\??\\C:\\n\\a.dll"));
  EXPECT_EQ(u"", PathOf(u""));
  EXPECT_EQ(u"C:\\plain", PathOf(u"C:\\plain"));
  EXPECT_EQ(u"!C:\\plain", PathOf(u"!C:\\plain"));
}

}  // namespace
