// Writing values back as text: escapes, numbers, member order, the compact
// and the indented layout, and changes to a tree built in code. Pure:
// builds and runs natively and for the target.

#include "foundation/formats/json_document.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#include "tests/support/text_bytes.h"

namespace {

using namespace ZrJson;

using testsupport::Visible;

// Write is given an empty string, so the result holds the text of this one value. The value need
// not belong to a document, which lets the tests pass temporaries.
std::wstring Written(const Value& value, bool pretty = false, int indent = 0, int step = 4) {
  std::wstring out;
  value.Write(out, pretty, indent, step);
  return out;
}

// The expected form includes the surrounding quotes, so an empty text is written as two
// characters.
struct EscapeCase {
  std::wstring text;
  std::wstring written;
};

std::ostream& operator<<(std::ostream& os, const EscapeCase& c) { return os << Visible(c.text); }

class StringEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(StringEscapeTest, WritesTheEscapedForm) {
  EXPECT_EQ(Visible(GetParam().written), Visible(Written(ValueString(GetParam().text))));
}

// The cases sit on the edges of the ranges. Below 0x20 and from 0x7f to 0xff a character becomes a
// four-digit lower-case hex escape, unless it has a short one such as \t. 0x7e stays as it is,
// 0x7f and 0xff are escaped, and 0x100 stays again. The slash is escaped although JSON does not
// demand it.
INSTANTIATE_TEST_SUITE_P(
    Characters, StringEscapeTest,
    ::testing::Values(EscapeCase{L"", L"\"\""}, EscapeCase{L"plain text ~", L"\"plain text ~\""},
                      EscapeCase{L"\t\u00e9\u4e2d", L"\"\\t\\u00e9\u4e2d\""}, EscapeCase{L"a/b", L"\"a\\/b\""},
                      EscapeCase{L"\"\\\b\f\n\r", L"\"\\\"\\\\\\b\\f\\n\\r\""},
                      EscapeCase{L"\x01\x1f", L"\"\\u0001\\u001f\""}, EscapeCase{L"\x7f\xff", L"\"\\u007f\\u00ff\""},
                      EscapeCase{L"\x7e\x20", L"\"~ \""}, EscapeCase{L"\u0100\uffff", L"\"\u0100\uffff\""}));

TEST(JsonWriter, WritesScalars) {
  EXPECT_EQ(L"null", Written(ValueNull()));
  EXPECT_EQ(L"true", Written(ValueBool(true)));
  EXPECT_EQ(L"false", Written(ValueBool(false)));
  EXPECT_EQ(L"0", Written(ValueLong(0)));
  EXPECT_EQ(L"-1", Written(ValueLong(-1)));
  // These are the two ends of the 32-bit signed range. The lower one has no positive counterpart
  // in 32 bits, so a writer that negates first and prints the digits afterwards would get it
  // wrong.
  EXPECT_EQ(L"2147483647", Written(ValueLong(INT32_MAX)));
  EXPECT_EQ(L"-2147483648", Written(ValueLong(INT32_MIN)));
}

// Name order is by code unit: upper case sorts before lower case.
TEST(JsonWriter, WritesMembersInCodeUnitOrder) {
  Document doc;
  ValueObject* root = doc.SetRoot(std::make_unique<ValueObject>())->AsObject();
  root->Set(L"a", std::make_unique<ValueLong>(1));
  root->Set(L"B", std::make_unique<ValueString>(L"x"));
  root->Set(L"\u00e9", std::make_unique<ValueNull>());
  root->Set(L"A", std::make_unique<ValueBool>(true));
  EXPECT_EQ(L"{\"A\":true,\"B\":\"x\",\"a\":1,\"\\u00e9\":null}", doc.ToText());
}

// Without a root the text is empty, which keeps it apart from a null value, written as "null".
TEST(JsonWriter, AnEmptyDocumentWritesNothing) { EXPECT_EQ(L"", Document().ToText()); }

// indent is the column of the closing bracket and step is added for each level inside it. With
// indent 2 and step 2 a member stands at column 4 and the closing brace at column 2; the opening
// brace gets no indent.
struct PrettyCase {
  std::wstring text;
  int indent;
  int step;
  std::wstring written;
};

std::ostream& operator<<(std::ostream& os, const PrettyCase& c) { return os << Visible(c.text); }

class PrettyWriteTest : public ::testing::TestWithParam<PrettyCase> {};

TEST_P(PrettyWriteTest, IndentsAndReadsBackTheSame) {
  const PrettyCase& c = GetParam();
  Document doc;
  // A failed parse leaves no root, and the root is dereferenced next, so the test has to stop
  // here.
  ASSERT_EQ(1, doc.Parse(c.text));
  const std::wstring pretty = Written(*doc.GetRoot(), true, c.indent, c.step);
  EXPECT_EQ(Visible(c.written), Visible(pretty));

  Document again;
  ASSERT_EQ(1, again.Parse(pretty));
  // Comparing the compact texts takes the layout out of the comparison, so equality means that
  // indenting added nothing but blanks and line ends.
  EXPECT_EQ(doc.ToText(), again.ToText());
}

// An array that is empty or holds one scalar stays on one line; two elements, or a single nested
// container, break it up. An object breaks even when empty. Array elements are parted by a comma,
// a blank and the line end, object members by a comma and the line end alone.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PrettyWriteTest,
    ::testing::Values(
        PrettyCase{L"[]", 0, 4, L"[]"}, PrettyCase{L"[1]", 0, 4, L"[1]"},
        PrettyCase{L"[\"a\"]", 8, 4, L"[\"a\"]"}, PrettyCase{L"[1,2]", 0, 4, L"[\r\n    1, \r\n    2\r\n]"},
        PrettyCase{L"[[]]", 0, 4, L"[\r\n    []\r\n]"}, PrettyCase{L"{}", 0, 4, L"{\r\n}"},
        PrettyCase{L"{}", 2, 4, L"{\r\n  }"}, PrettyCase{L"{\"a\":1}", 2, 2, L"{\r\n    \"a\" : 1\r\n  }"},
        PrettyCase{L"[{\"a\":1}]", 0, 4, L"[\r\n    {\r\n        \"a\" : 1\r\n    }\r\n]"},
        PrettyCase{L"{\"b\":[1,2],\"a\":\"x\"}", 0, 4,
                   L"{\r\n    \"a\" : \"x\",\r\n    \"b\" : [\r\n        1, \r\n        2\r\n    ]\r\n}"},
        PrettyCase{L"[1,[2]]", 0, 2, L"[\r\n  1, \r\n  [2]\r\n]"}));

TEST(JsonTree, ReplacingAValueDestroysTheOldOneInPlace) {
  Document doc;
  ASSERT_EQ(1, doc.Parse(L"{\"a\":[1,2,3],\"b\":true}"));
  ValueObject* root = doc.GetRoot()->AsObject();
  ValueArray* list = root->Find(L"a")->AsArray();

  // The old element is gone after this call, so the test goes on with the returned pointer. The
  // list itself is not moved, and the new value takes over index 1.
  Value* second = list->GetAt(1)->ReplaceInContainer(std::make_unique<ValueString>(L"two"));
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(1u, second->GetIndex());
  EXPECT_EQ(list, second->GetContainer());

  Value* b = root->Find(L"b")->ReplaceInContainer(std::make_unique<ValueObject>());
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(L"b", *b->GetName());
  EXPECT_EQ(L"{\"a\":[1,\"two\",3],\"b\":{}}", doc.ToText());

  // The root stands in no container and stays.
  EXPECT_EQ(nullptr, root->ReplaceInContainer(std::make_unique<ValueNull>()));
  EXPECT_EQ(root, doc.GetRoot());
  // Index 3 is one past the last of three elements: Replace refuses it and does not append.
  EXPECT_EQ(nullptr, list->Replace(3, std::make_unique<ValueNull>()));
  // A null pointer is refused and not stored as a JSON null; the text compared below shows that
  // the refused calls changed nothing.
  EXPECT_EQ(nullptr, list->Append(nullptr));
  EXPECT_EQ(nullptr, root->Set(L"c", nullptr));
  EXPECT_EQ(L"{\"a\":[1,\"two\",3],\"b\":{}}", doc.ToText());
}

}  // namespace
