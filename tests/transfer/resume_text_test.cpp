// The texts of a resumed transfer, read strictly. Pure: built natively as
// well.

#include "transfer/resume_text.h"

#include <gtest/gtest.h>

#include "tests/support/text_bytes.h"

namespace {

using transfer::ContentRange;
using transfer::PartialRecord;

// Holds the texts a resumed transfer depends on to their exact form: the Content-Range of an
// answer, the validator sent back to the server, and the record kept of a partial pack. The first
// two are tables of accepted and refused texts. The record is written, read back, and then spoiled
// one place at a time, so each refusal has a single cause.
TEST(ResumeText, ContentRangeOfPlainDigitsInOrder) {
  struct Case {
    const wchar_t* text;
    bool taken;
    uint32_t first, last, complete;
  };
  // Accepted rows satisfy first <= last < complete, with every number fitting 32 bits. 4294967295
  // is the largest complete length; 4294967296 must be refused, not wrapped to 0.
  const Case cases[] = {
      {L"bytes 100-199/200", true, 100, 199, 200},
      {L"bytes 0-0/1", true, 0, 0, 1},
      {L"bytes 0-4294967294/4294967295", true, 0, 4294967294u, 4294967295u},
      {L"bytes 100-199/*", false, 0, 0, 0},
      {L"bytes */200", false, 0, 0, 0},
      {L"bytes 100-200/200", false, 0, 0, 0},  // last beyond the whole
      {L"bytes 150-100/200", false, 0, 0, 0},
      {L"bytes 100-199/200 ", false, 0, 0, 0},
      {L"bytes  100-199/200", false, 0, 0, 0},
      {L"Bytes 100-199/200", false, 0, 0, 0},
      {L"items 100-199/200", false, 0, 0, 0},
      {L"bytes 100-199/4294967296", false, 0, 0, 0},
      {L"bytes +100-199/200", false, 0, 0, 0},
      {L"bytes 100-199", false, 0, 0, 0},
      {L"", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ContentRange range;
    EXPECT_EQ(c.taken, transfer::ParseContentRange(c.text, &range)) << testsupport::Visible(c.text);
    // The numbers of a refused row are fillers; nothing is expected of the range after a failure.
    if (c.taken) {
      EXPECT_EQ(c.first, range.first);
      EXPECT_EQ(c.last, range.last);
      EXPECT_EQ(c.complete, range.complete);
    }
  }
}

TEST(ResumeText, OnlyStrongOneLineValidatorsGoBack) {
  struct Case {
    std::wstring text;
    bool sendable;
  };
  // A validator goes into a request header, where a line break could begin another header. The
  // quotes count towards the length: 126 + 2 = 128 characters pass, 127 + 2 = 129 do not. An empty
  // tag in quotes passes, an empty text does not.
  const Case cases[] = {
      {L"\"abc123\"", true},
      {L"\"\"", true},
      {L"Tue, 15 Nov 1994 12:45:26 GMT", true},
      {L"W/\"abc\"", false},
      {L"\"abc\"\r\nX-Planted: 1", false},
      {L"\"abc\"\n", false},
      {L"\"ab\"c\"", false},
      {L"\"abc", false},
      {L"\"a\", \"b\"", false},
      {L"Tue, 15 Nov 1994 \"12\"", false},
      {L"caf\u00e9", false},
      {L"", false},
      {L"\"" + std::wstring(126, L'x') + L"\"", true},
      {L"\"" + std::wstring(127, L'x') + L"\"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.sendable, transfer::IsSendableValidator(c.text)) << testsupport::Visible(c.text);
  }
}

TEST(ResumeText, ARecordReadsBackAsWrittenAndNothingElseReads) {
  PartialRecord record;
  record.url = L"http://update.orbil.com/files/core/orbil.exe.pack?x=1";
  record.validator = L"\"5f2-3c\"";
  record.total = 300000;
  record.held = 1234;
  std::string text;
  ASSERT_TRUE(transfer::FormatPartialRecord(record, &text));
  PartialRecord read;
  ASSERT_TRUE(transfer::ParsePartialRecord(text, &read));
  EXPECT_EQ(record.url, read.url);
  EXPECT_EQ(record.validator, read.validator);
  EXPECT_EQ(record.total, read.total);
  EXPECT_EQ(record.held, read.held);

  // Changes the first occurrence only, so the line-end case below alters just the first line. The
  // searched text must occur in the record, or replace throws std::out_of_range.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string changed = text;
    changed.replace(changed.find(from), from.size(), to);
    return changed;
  };
  // held must lie strictly between 0 and total, so both 0 and 300000 fail against a total of
  // 300000. An extra line or a missing final newline is refused as well.
  const std::string refused[] = {
      replaced("held=1234", "held=0"),
      replaced("held=1234", "held=300000"),
      replaced("held=1234", "held=-1"),
      replaced("held=1234", "held=12a"),
      replaced("total=300000", "total=99999999999"),
      replaced("validator=\"5f2-3c\"", "validator=W/\"5f2-3c\""),
      replaced("validator=\"5f2-3c\"", "validator="),
      replaced("url=", "URL="),
      replaced("url=http", "url=\x01http"),
      replaced("orbil partial pack 1", "orbil partial pack 2"),
      text + "more=1\n",
      text.substr(0, text.size() - 1),
      replaced("\n", "\r\n"),
      std::string(),
      std::string(5000, 'x'),
  };
  for (const std::string& bad : refused) {
    EXPECT_FALSE(transfer::ParsePartialRecord(bad, &read)) << bad;
  }

  // What cannot be read back is not written.
  PartialRecord unwritable = record;
  unwritable.url = L"http://update.orbil.com/\u00fcber.pack";
  EXPECT_FALSE(transfer::FormatPartialRecord(unwritable, &text));
  // Starts again from the good record, so that held equal to total is the only reason left to
  // refuse it.
  unwritable = record;
  unwritable.held = unwritable.total;
  EXPECT_FALSE(transfer::FormatPartialRecord(unwritable, &text));
}

}  // namespace
