// The text of the program set's journal: what is written reads back the
// same, a step cut short by a stop is no step, and anything else that does
// not read exactly makes the whole journal unreadable rather than half-read.

#include "engine/replacement_journal_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/digests/crc32.h"

namespace {

using engine::journal::Decode;
using engine::journal::EncodePlan;
using engine::journal::EncodeStep;
using engine::journal::Journal;
using engine::journal::PlannedFile;
using engine::journal::Step;
using engine::journal::StepKind;
using engine::journal::VersionMark;

// A version that is present but has no CRC. Mark(5, 1) is written as "5:1", while a default
// VersionMark, a file that isn't there, is written as "-".
VersionMark Mark(std::uint64_t size, std::uint64_t time) {
  VersionMark mark;
  mark.present = true;
  mark.size = size;
  mark.writeTime = time;
  return mark;
}

// Takes the mark by value, so the caller's own stays without a CRC. In the plan's text the CRC
// shows as a colon and lowercase hex digits, ":0badf00d", which the CrcInCapitals case edits.
VersionMark WithCrc(VersionMark mark, std::uint32_t crc) {
  mark.hasCrc = true;
  mark.crc = crc;
  return mark;
}

// The three paths differ even for one name, so a decoder that mixed up two of the fields would
// fail in ExpectSame.
PlannedFile Planned(VersionMark old, VersionMark fresh, const std::wstring& name) {
  PlannedFile file;
  file.oldVersion = old;
  file.newVersion = fresh;
  file.installed = L"C:\\Orbil\\" + name;
  file.backup = L"C:\\Temp\\update\\core\\" + name;
  file.newFile = L"C:\\Temp\\ORBIL\\update\\core\\" + name;
  return file;
}

// A file new to the installation, one with the largest numbers, and two
// versions only their CRCs tell apart, under paths outside ASCII.
std::vector<PlannedFile> Plan() {
  // Mark(0, 0) is an empty file that exists, not a missing one. The damage cases lean on this
  // list: they search for "same.dll" and ":0badf00d", and with files 0 to 2 here, file 3 is the
  // first index past the plan.
  return {Planned(VersionMark(), Mark(5, 1), L"new.dll"),
          Planned(Mark(UINT64_MAX, UINT64_MAX), Mark(0, 0), L"\u00c4rger \u65e5\u672c.exe"),
          Planned(WithCrc(Mark(78583, 130000000000000000ull), 0x0badf00d),
               WithCrc(Mark(78583, 130000000000000000ull), 0xffffffff), L"same.dll")};
}

// No separator is needed, because each encoded step ends with its own newline.
std::wstring Steps(const std::vector<Step>& steps) {
  std::wstring text;
  for (const Step& step : steps) text += EncodeStep(step);
  return text;
}

void ExpectSame(const std::vector<PlannedFile>& expected, const std::vector<PlannedFile>& actual) {
  // Must be an ASSERT, since the loop indexes both lists by the expected size. It only leaves this
  // helper; the calling test runs on.
  ASSERT_EQ(expected.size(), actual.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(expected[i].oldVersion == actual[i].oldVersion) << i;
    EXPECT_TRUE(expected[i].newVersion == actual[i].newVersion) << i;
    EXPECT_EQ(expected[i].installed, actual[i].installed);
    EXPECT_EQ(expected[i].backup, actual[i].backup);
    EXPECT_EQ(expected[i].newFile, actual[i].newFile);
  }
}

// The CRC the journal keeps of a text: over its characters as UTF-16
// little-endian (all of them below U+10000 here).
std::wstring CrcOf(const std::wstring& text) {
  std::uint32_t crc = 0;
  for (wchar_t c : text) {
    // Low byte first: U+65E5 goes in as E5 65. Passing the running crc back in makes the result
    // cover the whole text, not just the last character.
    const unsigned char unit[2] = {static_cast<unsigned char>(c & 0xFF), static_cast<unsigned char>((c >> 8) & 0xFF)};
    crc = checksum::Crc32(crc, unit, 2);
  }
  const std::string hex = checksum::Crc32Hex(crc);
  return std::wstring(hex.begin(), hex.end());
}

// A step line with a right CRC, whatever it says.
std::wstring ForgedStep(const std::wstring& line) { return line + L"\t" + CrcOf(line) + L"\n"; }

// An edited plan with its CRC made right again, so that only what the edit
// did can make it unreadable.
std::wstring Resealed(const std::wstring& plan) {
  // The CRC covers everything before the plan line, but not the count on that line. That is why
  // CountWrong can change "1" to "2" without resealing.
  const std::size_t at = plan.find(L"plan\t");
  // Skips the five characters of "plan" and its tab, then finds the tab after the count. In a plan
  // line for one file the count is at offset 5, that tab at 6 and the CRC starts at 7.
  const std::size_t crcAt = plan.find(L'\t', at + 5) + 1;
  return plan.substr(0, crcAt) + CrcOf(plan.substr(0, at)) + L"\n";
}

// Guards the damage cases: if Resealed computed a wrong CRC, they would be refused for that alone
// and pass without testing their edit.
TEST(ReplacementJournalText, ResealingAWholePlanChangesNothing) {
  const std::wstring plan = EncodePlan(Plan());
  EXPECT_EQ(plan, Resealed(plan));
}

TEST(ReplacementJournalText, PlanAndStepsReadBackAsWritten) {
  const std::vector<Step> steps = {{StepKind::kMoved, 0}, {StepKind::kDeferred, 1}, {StepKind::kScheduled, 2}};
  Journal read;
  ASSERT_TRUE(Decode(EncodePlan(Plan()) + Steps(steps), read));
  ExpectSame(Plan(), read.files);
  ASSERT_EQ(3u, read.steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].kind, read.steps[i].kind);
    EXPECT_EQ(steps[i].file, read.steps[i].file);
  }
}

TEST(ReplacementJournalText, TheFormatIsTheOneDocumented) {
  EXPECT_EQ(ForgedStep(L"scheduled\t12"), EncodeStep({StepKind::kScheduled, 12}));
  const std::wstring text = EncodePlan({Planned(VersionMark(), Mark(5, 1), L"a.dll")});
  // Position 0 means the text starts this way; the comparison stops just before the plan's CRC.
  EXPECT_EQ(0u, text.find(L"orbil program set journal 1\n"
                          L"file\t-\t5:1\tC:\\Orbil\\a.dll\tC:\\Temp\\update\\core\\a.dll\t"
                          L"C:\\Temp\\ORBIL\\update\\core\\a.dll\nplan\t1\t"));
}

// The machine stopped while a step was written: the part of it is no step.
TEST(ReplacementJournalText, AStepCutShortIsNotDone) {
  const std::wstring whole = EncodeStep({StepKind::kMoved, 0});
  const std::wstring cut = EncodeStep({StepKind::kScheduled, 1});
  // Runs from nothing written up to all but the final newline. Even that last cut is no step,
  // though its CRC is complete, and the whole step before it must survive each time.
  for (std::size_t length = 0; length < cut.size(); ++length) {
    Journal read;
    ASSERT_TRUE(Decode(EncodePlan(Plan()) + whole + cut.substr(0, length), read)) << length;
    ASSERT_EQ(1u, read.steps.size()) << length;
    EXPECT_EQ(StepKind::kMoved, read.steps[0].kind);
  }
}

struct Damaged {
  const char* name;
  std::wstring text;
};

// Changes the first match only. A pattern that is no longer found is reported, as the case would
// otherwise carry an undamaged text.
std::wstring Replaced(std::wstring text, const std::wstring& from, const std::wstring& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(std::wstring::npos, at) << "fixture";
  if (at != std::wstring::npos) text.replace(at, from.size(), to);
  return text;
}

class ReplacementJournalDamage : public ::testing::TestWithParam<Damaged> {};

TEST_P(ReplacementJournalDamage, MakesTheWholeJournalUnreadable) {
  Journal read;
  // Seven matches neither plan used here, three files or one, so a journal cleared or partly
  // filled before the refusal would show.
  read.files.resize(7);
  EXPECT_FALSE(Decode(GetParam().text, read));
  EXPECT_EQ(7u, read.files.size()) << "untouched";
}

const std::wstring kPlan = EncodePlan(Plan());
const std::wstring kOneFile = EncodePlan({Planned(VersionMark(), Mark(5, 1), L"a.dll")});

// Resealed cases have a right CRC, so only the edited field can get them refused; PathChanged
// keeps the old CRC and tests that check itself. SizeTooLarge is one more than the UINT64_MAX that
// Plan() reads back. StepCrcWrong puts a good step after the bad one, and WholeLastLineUnreadable
// ends in a newline, so neither can pass for a step cut short.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReplacementJournalDamage,
    ::testing::Values(
        Damaged{"Empty", L""},
        Damaged{"HeaderOnly", L"orbil program set journal 1\n"},
        Damaged{"OtherVersion", Resealed(Replaced(kPlan, L"journal 1", L"journal 2"))},
        Damaged{"PlanCutShort", kPlan.substr(0, kPlan.size() - 1)},
        Damaged{"NoPlanLine", kPlan.substr(0, kPlan.find(L"plan\t"))},
        Damaged{"PathChanged", Replaced(kPlan, L"same.dll", L"sane.dll")},
        Damaged{"TimeMissing", Resealed(Replaced(kOneFile, L"\t5:1\t", L"\t5:\t"))},
        Damaged{"ExtraField", Resealed(Replaced(kOneFile, L"\t-\t", L"\t-\t-\t"))},
        Damaged{"CountWrong", Replaced(kOneFile, L"plan\t1\t", L"plan\t2\t")},
        Damaged{"NoFiles", EncodePlan({})},
        Damaged{"SizeWithSign", Resealed(Replaced(kOneFile, L"\t5:1\t", L"\t+5:1\t"))},
        Damaged{"SizeTooLarge", Resealed(Replaced(kOneFile, L"\t5:1\t", L"\t18446744073709551616:1\t"))},
        Damaged{"MarkWithoutTime", Resealed(Replaced(kOneFile, L"\t5:1\t", L"\t5\t"))},
        Damaged{"CrcInCapitals", Resealed(Replaced(kPlan, L":0badf00d", L":0BADF00D"))},
        Damaged{"FieldMissing", Resealed(Replaced(kOneFile, L"\tC:\\Orbil\\a.dll", L""))},
        Damaged{"EmptyPath", Resealed(Replaced(kOneFile, L"C:\\Orbil\\a.dll", L""))},
        Damaged{"StepCrcWrong", kPlan + Replaced(EncodeStep({StepKind::kMoved, 1}), L"moved\t1", L"moved\t2") +
                                    EncodeStep({StepKind::kMoved, 2})},
        Damaged{"StepPastThePlan", kPlan + EncodeStep({StepKind::kMoved, 3})},
        Damaged{"UnknownStep", kPlan + ForgedStep(L"copied\t1")},
        Damaged{"StepWithoutFile", kPlan + ForgedStep(L"moved")},
        Damaged{"StepBeforeThePlan", Replaced(kPlan, L"plan\t", ForgedStep(L"moved\t0") + L"plan\t")},
        Damaged{"WholeLastLineUnreadable", kPlan + L"\x0001\x0002\n"}),
    [](const ::testing::TestParamInfo<Damaged>& info) { return std::string(info.param.name); });

}  // namespace
