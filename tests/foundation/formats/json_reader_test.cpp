// Reading JSON text: each value class on its own (where the container error
// codes show), and whole documents with their root trial order. Pure: builds
// and runs natively and for the target.

#include "foundation/formats/json_document.h"
#include "foundation/formats/json_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#include "tests/support/text_bytes.h"

namespace {

using namespace ZrJson;

using testsupport::Visible;

// Make maps each of these to a fresh value object, so a table row can name the class under test
// without constructing it.
enum class Class { kNull, kBool, kLong, kString, kArray, kObject };

// Read is called on an object of one chosen class, so no trial of other classes can hide the error
// it leaves. The object case breaks to the return after the switch, which gives the function a
// return on its last path too.
std::unique_ptr<Value> Make(Class c) {
  switch (c) {
    case Class::kNull:
      return std::make_unique<ValueNull>();
    case Class::kBool:
      return std::make_unique<ValueBool>();
    case Class::kLong:
      return std::make_unique<ValueLong>();
    case Class::kString:
      return std::make_unique<ValueString>();
    case Class::kArray:
      return std::make_unique<ValueArray>();
    case Class::kObject:
      break;
  }
  return std::make_unique<ValueObject>();
}

// One value class reading a text: what it gives back written compactly, or
// the error (code 0: the read failed without an error of its own).
struct ReadCase {
  // Selects the value object whose Read gets the text directly, with no root trial before it.
  Class cls;
  std::wstring text;
  bool read;
  std::wstring written;  // when read
  // For a failed read, 0 means that the reader holds no error, and the test then expects line and
  // column to be -1 whatever the two fields below contain.
  int code;              // when not read
  // Lines and columns count from 1. An error at the end of the text stands one column past the
  // last character: a lone "-" fails at column 2.
  int line;
  int column;
};

// GoogleTest finds this operator through the parameter's namespace and uses it to print the case,
// so a failing row is named by its text instead of by raw bytes.
std::ostream& operator<<(std::ostream& os, const ReadCase& c) { return os << Visible(c.text); }

class ValueReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ValueReadTest, ReadsOrReportsWhere) {
  const ReadCase& c = GetParam();
  // The text belongs to the test parameter, which outlives this reader, so the pointer stays valid
  // through the error checks at the end.
  Reader reader(c.text.data(), c.text.size());
  std::unique_ptr<Value> value = Make(c.cls);
  // Read answers 1 or 0. The assertion ends the test on a mismatch, so that neither an unread
  // value gets written nor an error is looked for after a good read.
  ASSERT_EQ(c.read ? 1 : 0, value->Read(reader));
  if (c.read) {
    std::wstring out;
    value->Write(out, false, 0, 4);
    EXPECT_EQ(Visible(c.written), Visible(out));
    // A successful read must also leave no error behind, not merely return 1.
    EXPECT_FALSE(reader.HasError());
    return;
  }
  const Error& error = reader.GetError();
  EXPECT_EQ(c.code, error.code);
  // Code 0 goes with position -1, the state of a reader that no one reported an error to. NotRead
  // leaves zeros in the case, so they are swapped for -1 here.
  EXPECT_EQ(c.code == 0 ? -1 : c.line, error.line);
  EXPECT_EQ(c.code == 0 ? -1 : c.column, error.column);
}

// The three zeros fill the error fields, which the test never reaches for a case that reads.
ReadCase Ok(Class cls, std::wstring text, std::wstring written) {
  return {cls, std::move(text), true, std::move(written), 0, 0, 0};
}
// For a failure that records an error; the written text stays empty because the test compares it
// after a successful read alone.
ReadCase Bad(Class cls, std::wstring text, int code, int line, int column) {
  return {cls, std::move(text), false, L"", code, line, column};
}
// For a failure that just returns 0. A container needs this distinction: it reports its own code 9
// when the element left none.
ReadCase NotRead(Class cls, std::wstring text) { return {cls, std::move(text), false, L"", 0, 0, 0}; }

// The long row of nines is 10^20 - 1. 10^20 is 5^20 times 2^20, and 5^20 leaves 1585 modulo 2^12,
// so the remainder modulo 2^32 is 1585 * 1048576 - 1 = 1661992959. Among the strings, an escape
// cut off by the end of the text gives code 4 at that end, while a wrong escape gives code 8 at
// its backslash: "ab\x" has it at column 4.
INSTANTIATE_TEST_SUITE_P(Scalars, ValueReadTest,
                         ::testing::Values(
                             // Words are exact and case-sensitive; what follows is not looked at.
                             Ok(Class::kNull, L"null", L"null"), NotRead(Class::kNull, L"nul"),
                             NotRead(Class::kNull, L"Null"), Ok(Class::kBool, L"true", L"true"),
                             Ok(Class::kBool, L"false", L"false"), Ok(Class::kBool, L"truex", L"true"),
                             NotRead(Class::kBool, L"TRUE"), NotRead(Class::kBool, L"fals"),
                             NotRead(Class::kBool, L" true"),
                             // Integers wrap around modulo 2^32 and stop at the first non-digit.
                             Ok(Class::kLong, L"0", L"0"), Ok(Class::kLong, L"-0", L"0"),
                             Ok(Class::kLong, L"007", L"7"), Ok(Class::kLong, L"2147483647", L"2147483647"),
                             Ok(Class::kLong, L"2147483648", L"-2147483648"),
                             Ok(Class::kLong, L"-2147483648", L"-2147483648"),
                             Ok(Class::kLong, L"4294967295", L"-1"), Ok(Class::kLong, L"4294967296", L"0"),
                             Ok(Class::kLong, L"-4294967295", L"1"),
                             Ok(Class::kLong, L"99999999999999999999", L"1661992959"),
                             Ok(Class::kLong, L"1.5", L"1"), Ok(Class::kLong, L"12e3", L"12"),
                             Bad(Class::kLong, L"-", 5, 1, 2), NotRead(Class::kLong, L"-x"),
                             NotRead(Class::kLong, L"+1"), NotRead(Class::kLong, L" 1"), NotRead(Class::kLong, L""),
                             // Strings.
                             Ok(Class::kString, L"\"abc\"", L"\"abc\""), Ok(Class::kString, L" \t\r\n\"a\"", L"\"a\""),
                             Ok(Class::kString, L"\"\"", L"\"\""),
                             Ok(Class::kString, L"\"\\\"\\/\\\\\\b\\f\\n\\r\\t\"", L"\"\\\"\\/\\\\\\b\\f\\n\\r\\t\""),
                             Ok(Class::kString, L"\"\\u00E9\\u4e2D\\u0041\"", L"\"\\u00e9\u4e2dA\""),
                             Ok(Class::kString, L"\"a\tb\x01\"", L"\"a\\tb\\u0001\""),
                             Bad(Class::kString, L"abc", 3, 1, 1), Bad(Class::kString, L"", 3, 1, 1),
                             Bad(Class::kString, L"  \n x", 3, 2, 2), Bad(Class::kString, L"\"abc", 4, 1, 5),
                             Bad(Class::kString, L"\"ab\\", 4, 1, 5), Bad(Class::kString, L"\"\\u12", 4, 1, 6),
                             Bad(Class::kString, L"\"ab\\x\"", 8, 1, 4), Bad(Class::kString, L"\"\\U0041\"", 8, 1, 2),
                             Bad(Class::kString, L"\"\\u12G4\"", 8, 1, 2), Bad(Class::kString, L"\"\\u0000\"", 8, 1, 2),
                             Bad(Class::kString, L"\"\\'\"", 8, 1, 2)));

// Code 10 means no opening bracket, 9 no readable element and 7 neither comma nor closing bracket
// after one. In [1.5] the integer reads 1 and stops, so the dot at column 3 gives 7. In [-] the
// integer fails silently and the array reports 9 at the element's start, but in "[-" the text ends
// after the sign, and the integer's own code 5 at column 3 stands.
INSTANTIATE_TEST_SUITE_P(
    Arrays, ValueReadTest,
    ::testing::Values(Ok(Class::kArray, L"[1,2]", L"[1,2]"), Ok(Class::kArray, L"[]", L"[]"),
                      Ok(Class::kArray, L" [ ] ", L"[]"), Ok(Class::kArray, L"[ 1 ,\t2\r\n]", L"[1,2]"),
                      Ok(Class::kArray, L"[null,true,false,\"s\",-3,[],{}]", L"[null,true,false,\"s\",-3,[],{}]"),
                      Ok(Class::kArray, L"[1]x", L"[1]"),
                      Bad(Class::kArray, L"[1,]", 9, 1, 4), Bad(Class::kArray, L"[,1]", 9, 1, 2),
                      Bad(Class::kArray, L"[1 2]", 7, 1, 4), Bad(Class::kArray, L"[1.5]", 7, 1, 3),
                      Bad(Class::kArray, L"[truex]", 7, 1, 6), Bad(Class::kArray, L"[1", 7, 1, 3),
                      Bad(Class::kArray, L"[", 9, 1, 2), Bad(Class::kArray, L"[-]", 9, 1, 2),
                      Bad(Class::kArray, L"[tru]", 9, 1, 2), Bad(Class::kArray, L"[True]", 9, 1, 2),
                      Bad(Class::kArray, L"[+1]", 9, 1, 2), Bad(Class::kArray, L"[-", 5, 1, 3),
                      Bad(Class::kArray, L"x", 10, 1, 1), Bad(Class::kArray, L"", 10, 1, 1),
                      Bad(Class::kArray, L"  {", 10, 1, 3),
                      // Only a line feed starts a new line.
                      Bad(Class::kArray, L"[1,\n x]", 9, 2, 2), Bad(Class::kArray, L"[1,\r\n\r\n  x]", 9, 3, 3),
                      Bad(Class::kArray, L"[1,\r x]", 9, 1, 6),
                      // An element's own error stands; the array does not overwrite it.
                      Bad(Class::kArray, L"[\"a\\qb\"]", 8, 1, 4), Bad(Class::kArray, L"[[1,]]", 9, 1, 5),
                      Bad(Class::kArray, L"[\"ab", 4, 1, 5)));

// Code 1 means no opening brace and 6 no colon. A name is read as a string, so a trailing comma
// gives the string's code 3 at the closing brace: column 8 in {"a":1,}. Members come back in name
// order, and of two with the same name the later value wins. Values share codes 7 and 9 with
// arrays.
INSTANTIATE_TEST_SUITE_P(
    Objects, ValueReadTest,
    ::testing::Values(Ok(Class::kObject, L"{}", L"{}"), Ok(Class::kObject, L"{ \"a\" : 1 }", L"{\"a\":1}"),
                      Ok(Class::kObject, L"{\"b\":1,\"a\":2,\"a\":3}", L"{\"a\":3,\"b\":1}"),
                      Ok(Class::kObject, L"{\"a\":{\"b\":[null]}}", L"{\"a\":{\"b\":[null]}}"),
                      Ok(Class::kObject, L"{\"\":0}", L"{\"\":0}"),
                      Bad(Class::kObject, L"{\"a\":1,}", 3, 1, 8), Bad(Class::kObject, L"{,}", 3, 1, 2),
                      Bad(Class::kObject, L"{a:1}", 3, 1, 2), Bad(Class::kObject, L"{\"a\" 1}", 6, 1, 6),
                      Bad(Class::kObject, L"{\"a\"", 6, 1, 5), Bad(Class::kObject, L"{\"a\":}", 9, 1, 6),
                      Bad(Class::kObject, L"{\"a\":", 9, 1, 6), Bad(Class::kObject, L"{\"a\":1 \"b\":2}", 7, 1, 8),
                      Bad(Class::kObject, L"{\"a\":1", 7, 1, 7), Bad(Class::kObject, L"{\"a\":1]", 7, 1, 7),
                      Bad(Class::kObject, L"{\"a", 4, 1, 4), Bad(Class::kObject, L"[1]", 1, 1, 1),
                      Bad(Class::kObject, L"{\n  \"a\" 1}", 6, 2, 7), Bad(Class::kObject, L"{\"a\":[1,]}", 9, 1, 9),
                      Bad(Class::kObject, L"{\"a\":{\"b\" 1}}", 6, 1, 11)));

// Nesting up to the limit reads; one level more is an element that cannot
// be read, reported at the bracket that goes too deep.
TEST(JsonNesting, ReadsUpToTheLimitAndNoDeeper) {
  // The outermost array counts as the first level, so this text holds exactly as many arrays as
  // are allowed, the innermost one empty.
  const std::wstring fits = std::wstring(kMaxNestingDepth, L'[') + std::wstring(kMaxNestingDepth, L']');
  Reader fitsReader(fits.data(), fits.size());
  ValueArray fitsArray;
  EXPECT_EQ(1, fitsArray.Read(fitsReader));

  // The closing brackets match, so depth is the one thing wrong with this text.
  const std::size_t deeper = kMaxNestingDepth + 1;
  const std::wstring tooDeep = std::wstring(deeper, L'[') + std::wstring(deeper, L']');
  Reader deepReader(tooDeep.data(), tooDeep.size());
  ValueArray deepArray;
  EXPECT_EQ(0, deepArray.Read(deepReader));
  EXPECT_EQ(9, deepReader.GetError().code);
  EXPECT_EQ(1, deepReader.GetError().line);
  // The text is one line of brackets, so the column equals the level: the first bracket beyond the
  // limit stands at limit + 1.
  EXPECT_EQ(static_cast<int>(deeper), deepReader.GetError().column);
}

// A reader that recursed for each bracket without a limit would need a million nested calls here
// and could exhaust the stack. The depth limit has to end the read first, with an ordinary error.
TEST(JsonNesting, AMillionOpenBracketsFailCleanly) {
  const std::wstring text(1000000, L'[');
  Document doc;
  EXPECT_EQ(0, doc.Parse(text));
  EXPECT_EQ(nullptr, doc.GetRoot());
  // The array try gives up on depth, but the object try comes after it, finds a bracket where it
  // needs a brace, and its code 1 is what remains.
  EXPECT_EQ(1, doc.GetError().code);  // the object try's

  // Inside an object the error is the array's: the first bracket past the limit.
  const std::wstring member = L"{\"a\":" + std::wstring(1000000, L'[');
  // Reading through ValueObject directly keeps the nested error visible, since no later root trial
  // follows.
  Reader memberReader(member.data(), member.size());
  ValueObject object;
  EXPECT_EQ(0, object.Read(memberReader));
  EXPECT_EQ(9, memberReader.GetError().code);
  // The prefix {"a": takes five columns, and the object itself uses one level. With a limit of N,
  // N - 1 arrays still fit inside it, so the Nth bracket, at column 5 + N, is the first too deep.
  EXPECT_EQ(static_cast<int>(5 + kMaxNestingDepth), memberReader.GetError().column);
}

// A whole text: the root is the first class of boolean, integer, string,
// array and object that reads; on failure the error is the object try's.
struct ParseCase {
  std::wstring text;
  bool parsed;
  // Shows which trial accepted the text, which the written form alone would leave to inference.
  TypeCode root;         // when parsed
  std::wstring written;  // when parsed
  int code;              // when not
  int line;
  int column;
};

// Prints the case by its text in test output, as for ReadCase.
std::ostream& operator<<(std::ostream& os, const ParseCase& c) { return os << Visible(c.text); }

class DocumentParseTest : public ::testing::TestWithParam<ParseCase> {};

// On success the type and the compact text are compared; on failure the document must have no root
// and give an empty text besides the error.
TEST_P(DocumentParseTest, ParsesOrReportsTheObjectTry) {
  const ParseCase& c = GetParam();
  Document doc;
  ASSERT_EQ(c.parsed ? 1 : 0, doc.Parse(c.text));
  if (c.parsed) {
    EXPECT_EQ(c.root, doc.GetType());
    EXPECT_EQ(Visible(c.written), Visible(doc.ToText()));
    return;
  }
  EXPECT_EQ(nullptr, doc.GetRoot());
  EXPECT_EQ(L"", doc.ToText());
  EXPECT_EQ(c.code, doc.GetError().code);
  EXPECT_EQ(c.line, doc.GetError().line);
  EXPECT_EQ(c.column, doc.GetError().column);
}

ParseCase Parsed(std::wstring text, TypeCode root, std::wstring written) {
  return {std::move(text), true, root, std::move(written), 0, 0, 0};
}
// The root type is a filler here, because the test checks for a null root instead.
ParseCase Failed(std::wstring text, int code, int line, int column) {
  return {std::move(text), false, kTypeNone, L"", code, line, column};
}

// The first class that reads wins and the rest of the text is ignored, so "falsehood" is the
// boolean false and "1.5" the integer 1. Strings, arrays and objects skip leading blanks. For "
// true" the boolean try fails at the blank, and the object try skips it and reports the t at
// column 3. [1,] gives code 1 at column 1, not the array's 9, as the object try starts over at the
// bracket.
INSTANTIATE_TEST_SUITE_P(
    Roots, DocumentParseTest,
    ::testing::Values(Parsed(L"true", kTypeBool, L"true"), Parsed(L"falsehood", kTypeBool, L"false"),
                      Parsed(L"4294967295", kTypeLong, L"-1"), Parsed(L"-12", kTypeLong, L"-12"),
                      Parsed(L"1.5", kTypeLong, L"1"), Parsed(L"123abc", kTypeLong, L"123"),
                      Parsed(L"  \"s\"", kTypeString, L"\"s\""), Parsed(L"\r\n[1,2]", kTypeArray, L"[1,2]"),
                      Parsed(L"[1] [", kTypeArray, L"[1]"), Parsed(L" {} garbage", kTypeObject, L"{}"),
                      Parsed(L"{\"b\":1,\"a\":2,\"a\":3}", kTypeObject, L"{\"a\":3,\"b\":1}"),
                      // Booleans and integers must start at the first character.
                      Failed(L"  true", 1, 1, 3), Failed(L" 5", 1, 1, 2),
                      // A null root is never accepted.
                      Failed(L"null", 1, 1, 1), Failed(L"", 1, 1, 1), Failed(L"-", 1, 1, 1),
                      Failed(L"[1,]", 1, 1, 1), Failed(L"\n\n  x", 1, 3, 3),
                      Failed(L"{\"a\":1,}", 3, 1, 8), Failed(L"{\n  \"a\" 1}", 6, 2, 7),
                      Failed(L"{\"a\":[1.5]}", 7, 1, 8)));

TEST(JsonDocumentParse, AFailedParseDropsTheFormerRoot) {
  Document doc;
  // A root must exist first, or the null checks after the failed parse would prove nothing.
  ASSERT_EQ(1, doc.Parse(L"[1]"));
  ASSERT_NE(nullptr, doc.GetRoot());
  EXPECT_EQ(0, doc.Parse(L"x"));
  EXPECT_EQ(nullptr, doc.GetRoot());
  EXPECT_EQ(nullptr, doc.GetValue());
  EXPECT_EQ(kTypeNone, doc.GetType());
}

TEST(JsonDocumentParse, ReadsOnlyTheGivenLengthAndANullText) {
  Document doc;
  // The text has seven characters, so a length of 6 cuts off the closing brace. The object then
  // misses a comma or brace after its member, which is code 7, although the brace is there in
  // memory.
  EXPECT_EQ(0, doc.Parse(L"{\"a\":1}", 6));
  EXPECT_EQ(7, doc.GetError().code);
  // A null pointer is handled like an empty text: the object try fails with code 1.
  EXPECT_EQ(0, doc.Parse(static_cast<const wchar_t*>(nullptr)));
  EXPECT_EQ(1, doc.GetError().code);
  // Earlier failures do not stick; the same document can parse again.
  EXPECT_EQ(1, doc.Parse(L"[7]"));
  EXPECT_EQ(L"[7]", doc.ToText());
}

TEST(JsonDocumentParse, TheTreeKnowsWhereEachValueStands) {
  Document doc;
  ASSERT_EQ(1, doc.Parse(L"{\"list\":[10,20],\"name\":\"x\"}"));
  // The As functions return the value as the asked class, or null when it is of another class, so
  // the result is checked before use.
  ValueObject* root = doc.GetRoot()->AsObject();
  ASSERT_NE(nullptr, root);
  // The root stands in no container, which ends a walk upwards through the tree.
  EXPECT_EQ(nullptr, root->GetContainer());

  ValueArray* list = root->Find(L"list")->AsArray();
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(root, list->GetContainer());
  // The name comes back as a pointer, so it is checked for null before it is read.
  ASSERT_NE(nullptr, list->GetName());
  EXPECT_EQ(L"list", *list->GetName());
  ASSERT_EQ(2u, list->GetCount());
  EXPECT_EQ(list, list->GetAt(1)->GetContainer());
  // Positions count from 0: the element 20 is at index 1, and index 2, equal to the count, gives
  // null.
  EXPECT_EQ(1u, list->GetAt(1)->GetIndex());
  EXPECT_EQ(20, list->GetAt(1)->AsLong()->GetNumber());
  EXPECT_EQ(nullptr, list->GetAt(2));
  // Asking an array for its object form gives null instead of a wrongly typed pointer.
  EXPECT_EQ(nullptr, list->AsObject());
  EXPECT_EQ(L"x", root->Find(L"name")->AsString()->GetText());
  // Names match by exact case, and a name that is not there gives null.
  EXPECT_EQ(nullptr, root->Find(L"Name"));
}

}  // namespace
