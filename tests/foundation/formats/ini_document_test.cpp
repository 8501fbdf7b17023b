// The INI document over decoded text and over raw bytes. Pure: builds and
// runs natively and for the target, with a converter of the test's own.

#include "foundation/formats/ini_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/text_bytes.h"

namespace {

using ZRIni::Document;

// Decodes UTF-8 for code page 65001 and reads every other code page as
// Latin-1, which is enough to tell the paths apart.
std::wstring TestConvert(unsigned codePage, const char* bytes, std::size_t count) {
  std::wstring out;
  // Read as unsigned bytes, since a plain char above 0x7F may be negative and would widen to a
  // wrong character.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  const auto* end = p + count;
  if (codePage != ZRIni::kCodePageUtf8) {
    // Each byte becomes the character of the same number, so a test can see from the result that
    // the UTF-8 path was not taken.
    for (; p != end; ++p) out.push_back(static_cast<wchar_t>(*p));
    return out;
  }
  while (p != end) {
    unsigned c = *p++;
    // The lead byte tells how many bytes follow: 0xE4 lies between 0xE0 and 0xEF, so two more
    // belong to the character.
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // Removes the length bits from the lead byte and leaves its share of the value: 0xE4 & 0x0F is
    // 4.
    c &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
    // Each following byte adds six bits: E4 B8 AD goes from 4 to 0x138 and then to 0x4E2D. A
    // character cut off by the end of the input stops early with what it has, and nothing past the
    // end is read.
    for (; more > 0 && p != end; --more) c = (c << 6) | (*p++ & 0x3F);
    // Values beyond 16 bits become a surrogate pair, as in UTF-16. U+1F600 less 0x10000 is 0xF600,
    // which gives 0xD83D and 0xDE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(c));
    }
  }
  return out;
}

// Takes int values so that bytes above 0x7F can be listed without a cast. Zeros are kept, because
// the string is built byte by byte and not from a literal.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

using testsupport::Utf16Le;

// Loads through TestConvert, so results do not depend on the code pages of the machine that runs
// the tests.
ZRIni::Result LoadBytes(Document& doc, const std::string& bytes) {
  return doc.LoadBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), TestConvert);
}

// Reads a value without adding anything; "<absent>" when section or key is missing.
std::wstring Lookup(Document& doc, const std::wstring& section, const std::wstring& key) {
  // Both checks come before the handles are taken, because Section and Key create what is missing
  // and would turn an absent entry into an empty one.
  if (!doc.HasSection(section.c_str())) return L"<absent>";
  const ZRIni::SectionHandle handle = doc.Section(section.c_str());
  if (!ZRIni::HasKey(handle, key.c_str())) return L"<absent>";
  return ZRIni::GetString(ZRIni::Key(handle, key.c_str()));
}

// ---------------------------------------------------------------------------
// Line rules

struct Expect {
  std::wstring section;
  std::wstring key;    // empty: only the section's presence is checked
  std::wstring value;  // "<absent>" for a section or key that must not exist
};

struct LineCase {
  // Also becomes the name of the test, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* title;
  std::wstring text;
  std::vector<Expect> expects;
};

class IniLineRules : public ::testing::TestWithParam<LineCase> {};

TEST_P(IniLineRules, ReadsAsExpected) {
  const LineCase& c = GetParam();
  Document doc;
  // Malformed text is no error: lines that cannot be used are skipped and the load still succeeds.
  // Each row therefore shows its effect only through the lookups below.
  ASSERT_EQ(ZRIni::kOk, doc.LoadText(c.text));
  for (const Expect& e : c.expects) {
    if (e.key.empty()) {
      // Only "<absent>" has a meaning here; with any other value the section must exist.
      EXPECT_EQ(e.value != L"<absent>", doc.HasSection(e.section.c_str())) << "section [" << e.section << "]";
    } else {
      EXPECT_EQ(e.value, Lookup(doc, e.section, e.key)) << "[" << e.section << "] " << e.key;
    }
  }
}

const std::wstring kAbsent = L"<absent>";
const std::wstring kPresent = L"<present>";

// A blank or unterminated header still ends the section before it, so the lines that follow belong
// to nothing and do not fall to the earlier section. A line is split at its first equals sign, so
// "m==x=" gives the key "m" and the value "=x=". Where a zero stands inside the text, the length
// is given explicitly.
INSTANTIATE_TEST_SUITE_P(
    Table, IniLineRules,
    ::testing::Values(
        LineCase{"EmptyText", L"", {{L"main", L"", kAbsent}}},
        LineCase{"HeadersOfOneNameInAnyCaseMerge",
                 L"[Main]\na=1\n[main]\nb=2\n",
                 {{L"MAIN", L"a", L"1"}, {L"main", L"b", L"2"}}},
        LineCase{"LastOccurrenceOfAKeyWinsWhateverItsCase", L"[s]\na=1\nA=2\n", {{L"s", L"a", L"2"}}},
        LineCase{"SemicolonLaterInALineIsText",
                 L"[s]\npath = D:\\x=y ; note\n",
                 {{L"s", L"path", L"D:\\x=y ; note"}}},
        LineCase{"HashStartsNoComment", L"[s]\n# remark=1\n", {{L"s", L"# remark", L"1"}}},
        LineCase{"SemicolonFirstIsAComment",
                 L"[s]\n;c=1\n   ; d=2\nk=v\n",
                 {{L"s", L";c", kAbsent}, {L"s", L"; d", kAbsent}, {L"s", L"k", L"v"}}},
        LineCase{"LinesBeforeTheFirstHeaderAreIgnored",
                 L"a=1\n[s]\nb=2\n",
                 {{L"s", L"a", kAbsent}, {L"s", L"b", L"2"}}},
        LineCase{"BlankHeaderIgnoresItsLines",
                 L"[s]\nx=1\n[ ]\nk=v\n[t]\ny=2\n",
                 {{L"s", L"k", kAbsent}, {L"s", L"x", L"1"}, {L" ", L"", kAbsent}, {L"t", L"y", L"2"}}},
        LineCase{"UnterminatedHeaderIgnoresItsLines",
                 L"[s]\nx=1\n[name\nk=v\n",
                 {{L"name", L"", kAbsent}, {L"[name", L"", kAbsent}, {L"s", L"k", kAbsent}, {L"s", L"x", L"1"}}},
        LineCase{"HeaderNameIsTrimmedAndTrailingTextIgnored",
                 L"   [  Main Sec  ]  trailing = text\nk=v\n",
                 {{L"Main Sec", L"k", L"v"}, {L"Main Sec", L"trailing", kAbsent}}},
        LineCase{"FirstClosingBracketEndsTheName", L"[a]]b]\nk=v\n", {{L"a", L"k", L"v"}}},
        LineCase{"KeyAndValueAreTrimmed", L"[s]\n \t my key \t=\t  a value \t\n", {{L"s", L"my key", L"a value"}}},
        LineCase{"ValueMayBeEmptyAndKeepsQuotesAndEquals",
                 L"[s]\ne=\nq=\"a b\"\nm==x=\n",
                 {{L"s", L"e", L""}, {L"s", L"q", L"\"a b\""}, {L"s", L"m", L"=x="}}},
        LineCase{"LinesWithoutEqualsOrKeyAreIgnored",
                 L"[s]\njust text\n= value\nk=v\n",
                 {{L"s", L"just text", kAbsent}, {L"s", L"k", L"v"}}},
        LineCase{"CrLfCrAndLfLineEnds",
                 L"[s]\r\na=1\rb=2\nc=3\r\n\r\n[t]\rd=4",
                 {{L"s", L"a", L"1"}, {L"s", L"b", L"2"}, {L"s", L"c", L"3"}, {L"t", L"d", L"4"}}},
        LineCase{"RepeatedHeaderAddsToTheSection",
                 L"[a]\nx=1\n[b]\nz=0\n[A]\ny=2\n",
                 {{L"a", L"x", L"1"}, {L"a", L"y", L"2"}, {L"b", L"y", kAbsent}}},
        LineCase{"BracketInsideAValueIsText", L"[s]\nk=[v]\n", {{L"s", L"k", L"[v]"}, {L"v", L"", kAbsent}}},
        LineCase{"ZeroCharacterEndsTheText",
                 std::wstring(L"[s]\nx=1\0\ny=2\n", 13),
                 {{L"s", L"x", L"1"}, {L"s", L"y", kAbsent}}},
        LineCase{"NonAsciiBlanksAreTrimmed",
                 L"[s]\nk=\u3000v\u00A0\n\u2003[t]\u3000\n",
                 {{L"s", L"k", L"v"}, {L"t", L"", kPresent}}},
        LineCase{"LoneBracket", L"[", {{L"", L"", kAbsent}}},
        LineCase{"HeaderAtTheVeryEnd", L"[s]\nk=v\n[t]", {{L"s", L"k", L"v"}, {L"t", L"", kPresent}}},
        LineCase{"OnlyAsciiLettersFold",
                 L"[\u00C4]\nk=1\n",
                 {{L"\u00C4", L"k", L"1"}, {L"\u00E4", L"", kAbsent}}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.title); });

TEST(IniDocument, LoadingReplacesTheWholeContents) {
  Document doc;
  ASSERT_EQ(ZRIni::kOk, doc.LoadText(std::wstring(L"[old]\nk=v\n")));
  ASSERT_EQ(ZRIni::kOk, doc.LoadText(std::wstring(L"[new]\nk=v\n")));
  EXPECT_FALSE(doc.HasSection(L"old"));
  EXPECT_TRUE(doc.HasSection(L"new"));
  // A null pointer with length 0 is valid empty text. It empties the document as any other load
  // does.
  ASSERT_EQ(ZRIni::kOk, doc.LoadText(nullptr, 0));
  EXPECT_FALSE(doc.HasSection(L"new"));
}

TEST(IniDocument, MegabyteLineIsReadWhole) {
  // 1,048,576 characters, far longer than a fixed line buffer would take. The key on the line
  // after it shows that reading goes on at the right place.
  const std::wstring value(1 << 20, L'x');
  Document doc;
  ASSERT_EQ(ZRIni::kOk, doc.LoadText(L"[s]\nk=" + value + L"\nnext=1"));
  EXPECT_EQ(value, Lookup(doc, L"s", L"k"));
  EXPECT_EQ(L"1", Lookup(doc, L"s", L"next"));

  // The same length with nothing but an unterminated header.
  ASSERT_EQ(ZRIni::kOk, doc.LoadText(L"[" + value));
  // Without its closing bracket the long header names no section, even though it runs to the end
  // of the text.
  EXPECT_FALSE(doc.HasSection(value.c_str()));
}

// ---------------------------------------------------------------------------
// Lookups and handles

TEST(IniDocument, HasLookupsNeverAdd) {
  Document doc;
  ASSERT_EQ(ZRIni::kOk, doc.LoadText(std::wstring(L"[s]\nk=v\n")));
  // Asked twice on purpose: had the first question added the section, the second would find it.
  // The key lookups below are doubled for the same reason.
  EXPECT_FALSE(doc.HasSection(L"missing"));
  EXPECT_FALSE(doc.HasSection(L"missing"));

  // Names match in any case of ASCII letters, so "S" finds the section loaded as "s" and creates
  // nothing.
  const ZRIni::SectionHandle s = doc.Section(L"S");
  ASSERT_TRUE(s);
  EXPECT_EQ(&doc, s.document);
  EXPECT_FALSE(ZRIni::HasKey(s, L"url1"));
  EXPECT_FALSE(ZRIni::HasKey(s, L"url1"));

  // Unlike HasKey, this adds the key with an empty value. The handle carries its document and its
  // section along, which the next checks compare.
  const ZRIni::KeyHandle k = ZRIni::Key(s, L"URL1");
  ASSERT_TRUE(k);
  EXPECT_EQ(&doc, k.document);
  EXPECT_EQ(s.entry, k.section);
  EXPECT_EQ(L"", ZRIni::GetString(k));
  EXPECT_TRUE(ZRIni::HasKey(s, L"url1"));
  // The key that was there before keeps its value after the other one was added.
  EXPECT_EQ(L"v", ZRIni::GetString(ZRIni::Key(s, L"K")));
}

TEST(IniDocument, FindValueReadsWithoutAdding) {
  Document doc;
  ASSERT_EQ(ZRIni::kOk, doc.LoadText(std::wstring(L"[a]\nk=1\nempty=\n[b]\nk=2\n")));
  const auto value = [&doc](const wchar_t* section, const wchar_t* key) {
    // FindValue returns null when there is no such value, and a pointer to an empty string when
    // the key exists without text. The lambda keeps the two apart as "(none)" and "".
    const std::wstring* found = doc.FindValue(section, key);
    return found != nullptr ? *found : std::wstring(L"(none)");
  };
  // One section after another and back: the memo of the last section
  // found never answers for another.
  EXPECT_EQ(L"1", value(L"a", L"k"));
  EXPECT_EQ(L"2", value(L"B", L"K"));
  EXPECT_EQ(L"1", value(L"A", L"k"));
  EXPECT_EQ(L"", value(L"a", L"empty"));
  EXPECT_EQ(L"(none)", value(L"a", L"missing"));
  // This miss must not be remembered: the same lookup has to succeed further down, once the
  // section has been added.
  EXPECT_EQ(L"(none)", value(L"c", L"k"));
  EXPECT_EQ(L"(none)", value(nullptr, L"k"));
  EXPECT_EQ(L"(none)", value(L"a", L""));
  EXPECT_FALSE(doc.HasSection(L"c"));
  // Section "a" exists, so taking its handle here adds nothing, and the check shows that the
  // earlier FindValue added no key either.
  EXPECT_FALSE(ZRIni::HasKey(doc.Section(L"a"), L"missing"));

  // A section added later, and a reload, are seen.
  ZRIni::Key(doc.Section(L"c"), L"k");
  EXPECT_EQ(L"", value(L"c", L"k"));
  ASSERT_EQ(ZRIni::kOk, doc.LoadText(std::wstring(L"[a]\nk=new\n")));
  // Section "a" was looked up before the reload, so a remembered entry of the old contents would
  // still answer "1" here.
  EXPECT_EQ(L"new", value(L"a", L"k"));
  // "b" was found earlier as well but is not in the new text, so nothing of the former contents
  // may be left.
  EXPECT_EQ(L"(none)", value(L"b", L"k"));
}

TEST(IniDocument, SectionCreatesAMissingSectionEmpty) {
  Document doc;
  const ZRIni::SectionHandle s = doc.Section(L"new");
  ASSERT_TRUE(s);
  EXPECT_TRUE(doc.HasSection(L"NEW"));
  // The section is created without keys, and HasKey leaves it that way.
  EXPECT_FALSE(ZRIni::HasKey(s, L"k"));
  // A second lookup finds the same entry.
  EXPECT_EQ(s.entry, doc.Section(L"New").entry);
}

TEST(IniDocument, NullAndEmptyNamesGiveEmptyHandles) {
  Document doc;
  EXPECT_FALSE(doc.HasSection(nullptr));
  EXPECT_FALSE(doc.HasSection(L""));
  const ZRIni::SectionHandle none = doc.Section(nullptr);
  EXPECT_FALSE(none);
  EXPECT_EQ(nullptr, none.document);
  EXPECT_FALSE(doc.Section(L""));
  // Asked again after Section was called with an empty name, which must not have created a section
  // of that name.
  EXPECT_FALSE(doc.HasSection(L""));

  EXPECT_FALSE(ZRIni::HasKey(none, L"k"));
  // An empty section handle gives an empty key handle, and that reads as "" or 0. Calls can
  // therefore be chained without a check after each step.
  const ZRIni::KeyHandle noKey = ZRIni::Key(none, L"k");
  EXPECT_FALSE(noKey);
  EXPECT_EQ(nullptr, noKey.document);
  EXPECT_EQ(nullptr, noKey.section);
  EXPECT_EQ(L"", ZRIni::GetString(noKey));
  EXPECT_EQ(0u, ZRIni::GetUInt(noKey));

  const ZRIni::SectionHandle s = doc.Section(L"s");
  // The section is real here, so it is the missing key name alone that makes the handle empty.
  EXPECT_FALSE(ZRIni::Key(s, nullptr));
  EXPECT_FALSE(ZRIni::Key(s, L""));
  EXPECT_FALSE(ZRIni::HasKey(s, L""));
  EXPECT_FALSE(ZRIni::HasKey(s, nullptr));
}

// ---------------------------------------------------------------------------
// Numbers

struct UIntCase {
  // Put into the text behind "k=", so blanks around it are already trimmed before the number is
  // read.
  std::wstring value;
  std::uint32_t expected;
};

class IniGetUInt : public ::testing::TestWithParam<UIntCase> {};

TEST_P(IniGetUInt, ReadsLikeWcstoulBase10) {
  Document doc;
  // Every row loads a key that exists, so a result of 0 comes from reading the value and not from
  // a missing key.
  ASSERT_EQ(ZRIni::kOk, doc.LoadText(L"[s]\nk=" + GetParam().value + L"\n"));
  EXPECT_EQ(GetParam().expected, ZRIni::GetUInt(ZRIni::Key(doc.Section(L"s"), L"k"))) << GetParam().value;
}

// A minus sign negates modulo 2^32: "-1" gives 4294967295 and "-4294967295" gives 1. Digits beyond
// 32 bits stop at the maximum whatever the sign, so "-4294967296" gives 4294967295 and not 0.
// Reading ends at the first character that is no decimal digit: "0x10" is 0 and "12 34" is 12. A
// full-width digit does not count as a digit.
INSTANTIATE_TEST_SUITE_P(Table, IniGetUInt,
                         ::testing::Values(UIntCase{L"   42abc", 42}, UIntCase{L"", 0}, UIntCase{L"-1", 4294967295u},
                                           UIntCase{L"0x10", 0}, UIntCase{L"abc", 0}, UIntCase{L"+7", 7},
                                           UIntCase{L"007", 7}, UIntCase{L"- 5", 0}, UIntCase{L"+", 0},
                                           UIntCase{L"4294967295", 4294967295u},
                                           UIntCase{L"4294967296", 4294967295u},
                                           UIntCase{L"99999999999999999999999", 4294967295u},
                                           UIntCase{L"-4294967295", 1}, UIntCase{L"-4294967296", 4294967295u},
                                           UIntCase{L"12 34", 12}, UIntCase{L"\uFF11", 0}));

// ---------------------------------------------------------------------------
// Byte order marks

struct DecodeCase {
  const char* title;
  // A string with its own length, so that rows can hold zero bytes in the middle.
  std::string bytes;
  std::wstring expected;
};

class IniDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(IniDecode, DecodesByMarker) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(c.expected,
            ZRIni::DecodeText(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), TestConvert));
}

// A marker counts only when it is complete: EF BB alone is read as two ANSI characters, and so are
// the bytes FE FF of a big-endian file. In all encodings the text ends at the first zero
// character. In UTF-16 that means a zero unit, so the zero high byte of 'a' does not end it, and a
// last odd byte is dropped.
INSTANTIATE_TEST_SUITE_P(
    Table, IniDecode,
    ::testing::Values(
        DecodeCase{"Empty", "", L""},
        DecodeCase{"Utf8Marker", Bytes({0xEF, 0xBB, 0xBF, 'a', 0xE4, 0xB8, 0xAD}), L"a\u4E2D"},
        DecodeCase{"Utf8MarkerAlone", Bytes({0xEF, 0xBB, 0xBF}), L""},
        DecodeCase{"Utf8MarkerCutShortIsAnsi", Bytes({0xEF, 0xBB}), L"\u00EF\u00BB"},
        DecodeCase{"Utf16Marker", Bytes({0xFF, 0xFE, 'a', 0, 0x2D, 0x4E}), L"a\u4E2D"},
        DecodeCase{"Utf16MarkerAlone", Bytes({0xFF, 0xFE}), L""},
        DecodeCase{"Utf16OddByteIsDropped", Bytes({0xFF, 0xFE, 'a', 0, 'b'}), L"a"},
        DecodeCase{"Utf16StopsAtZeroCharacter", Bytes({0xFF, 0xFE, 'a', 0, 0, 0, 'b', 0}), L"a"},
        DecodeCase{"Utf16SurrogatesStayCodeUnits", Bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}),
                   std::wstring{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)}},
        DecodeCase{"BigEndianMarkerIsAnsi", Bytes({0xFE, 0xFF, 'a'}), L"\u00FE\u00FF" L"a"},
        DecodeCase{"UnmarkedUtf8IsAnsi", Bytes({0xE4, 0xB8, 0xAD}), L"\u00E4\u00B8\u00AD"},
        DecodeCase{"AnsiStopsAtZeroByte", Bytes({'a', 'b', 0, 'c'}), L"ab"},
        DecodeCase{"Utf8StopsAtZeroByte", Bytes({0xEF, 0xBB, 0xBF, 'a', 0, 'c'}), L"a"},
        DecodeCase{"LeadingZeroByteIsEmpty", Bytes({0, 'a'}), L""}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.title); });

TEST(IniDecode, ConverterGetsTheCodePageOfTheMarker) {
  std::vector<unsigned> pages;
  // Notes the code page and passes the work on to TestConvert, so decoding runs as it does in the
  // other tests.
  const ZRIni::ByteConverter recorder = [&pages](unsigned page, const char* bytes, std::size_t count) {
    pages.push_back(page);
    return TestConvert(page, bytes, count);
  };
  const std::string utf8 = Bytes({0xEF, 0xBB, 0xBF, 'x'});
  const std::string ansi = "x";
  ZRIni::DecodeText(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(), recorder);
  ZRIni::DecodeText(reinterpret_cast<const unsigned char*>(ansi.data()), ansi.size(), recorder);
  // The whole list is compared, so this also fixes that each text is converted by a single call.
  // The code page for unmarked bytes is a constant handed to the converter, which decides what it
  // stands for.
  EXPECT_EQ((std::vector<unsigned>{ZRIni::kCodePageUtf8, ZRIni::kCodePageThreadAnsi}), pages);
}

TEST(IniDocument, Utf8AndUtf16FilesWithChineseReadTheSame) {
  // The title has a blank on both sides of its value. Both encodings must trim it to the same
  // three characters.
  const std::wstring text = L"[main]\nhint=\u66F4\u65B0\u5B8C\u6210\ntitle = \u75C5\u6BD2\u5E93 \n";
  // The same text, UTF-8 encoded by hand.
  const std::string utf8 = Bytes({0xEF, 0xBB, 0xBF}) + "[main]\nhint=" +
                           Bytes({0xE6, 0x9B, 0xB4, 0xE6, 0x96, 0xB0, 0xE5, 0xAE, 0x8C, 0xE6, 0x88, 0x90}) +
                           "\ntitle = " + Bytes({0xE7, 0x97, 0x85, 0xE6, 0xAF, 0x92, 0xE5, 0xBA, 0x93}) + " \n";
  const std::string utf16 = Bytes({0xFF, 0xFE}) + Utf16Le(text);

  Document fromUtf8;
  Document fromUtf16;
  ASSERT_EQ(ZRIni::kOk, LoadBytes(fromUtf8, utf8));
  ASSERT_EQ(ZRIni::kOk, LoadBytes(fromUtf16, utf16));
  for (const wchar_t* key : {L"hint", L"title"}) {
    // Comparing the two documents shows only that they agree; the fixed values below show that
    // they are also right.
    EXPECT_EQ(Lookup(fromUtf16, L"main", key), Lookup(fromUtf8, L"main", key)) << key;
  }
  EXPECT_EQ(L"\u66F4\u65B0\u5B8C\u6210", Lookup(fromUtf8, L"main", L"hint"));
  EXPECT_EQ(L"\u75C5\u6BD2\u5E93", Lookup(fromUtf16, L"main", L"title"));
}

TEST(IniDocument, TruncatedUtf16KeepsTheWholeCharacters) {
  Document doc;
  // The single 'c' is the first half of a UTF-16 unit whose second half is missing. It is dropped,
  // and the value stays "ab".
  const std::string bytes = Bytes({0xFF, 0xFE}) + Utf16Le(L"[s]\nk=ab") + "c";
  ASSERT_EQ(ZRIni::kOk, LoadBytes(doc, bytes));
  EXPECT_EQ(L"ab", Lookup(doc, L"s", L"k"));
}

}  // namespace

namespace {

// Every cut of a file, in every encoding, loads: cuts land inside markers,
// characters, headers and values. Each cut is copied into a buffer of its
// exact size so that a read past its end is caught by the sanitizers.
TEST(IniDocument, EveryPrefixOfAFileLoads) {
  // Holds the awkward parts on purpose: empty list items, a character outside ASCII, a semicolon
  // inside a value, an unterminated header, a comment and a last line without a line end.
  const std::wstring text = L"[main]\r\nmodule=a,,b\r\n[a]\r\nurl0 = http://h/\u4E2D ; x\r\n[b\r\n;c\r\nk=v";
  const std::string utf8 = Bytes({0xEF, 0xBB, 0xBF}) + "[main]\r\nmodule=a,,b\r\n[a]\r\nurl0 = http://h/" +
                           Bytes({0xE4, 0xB8, 0xAD}) + " ; x\r\n[b\r\n;c\r\nk=v";
  const std::string utf16 = Bytes({0xFF, 0xFE}) + Utf16Le(text);
  for (const std::string& whole : {utf8, utf16}) {
    // Runs from no bytes at all up to and including the whole file.
    for (std::size_t size = 0; size <= whole.size(); ++size) {
      std::vector<unsigned char> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
      Document doc;
      // A cut of size 0 is passed as a null pointer, so that case is covered too. For the cuts
      // only success is checked, since what they contain depends on where they end.
      EXPECT_EQ(ZRIni::kOk, doc.LoadBytes(cut.empty() ? nullptr : cut.data(), cut.size(), TestConvert)) << size;
    }
    Document doc;
    std::vector<unsigned char> all(whole.begin(), whole.end());
    // The uncut file is loaded once more in order to check its values, which shows that the text
    // being cut is meaningful.
    ASSERT_EQ(ZRIni::kOk, doc.LoadBytes(all.data(), all.size(), TestConvert));
    EXPECT_EQ(L"a,,b", Lookup(doc, L"main", L"module"));
    EXPECT_EQ(L"http://h/\u4E2D ; x", Lookup(doc, L"a", L"url0"));
    // The unterminated "[b" closed section "a", so the "k=v" after it must not have landed there.
    EXPECT_EQ(L"<absent>", Lookup(doc, L"a", L"k"));
  }
}

}  // namespace
