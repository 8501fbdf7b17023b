/*
 * Turns a replacement's plan and steps into lines of text and back. EncodePlan gives a header, one
 * tab-separated line per file, and a closing line with the file count and a CRC over everything
 * before it. EncodeStep gives a single line with a CRC of its own, so that steps can be appended
 * without touching the plan. Decode takes the lines in the same order and looks at steps only
 * after the plan's count and CRC have matched.
 */
#include "engine/replacement_journal_text.h"

#include "foundation/digests/crc32.h"

namespace engine {
namespace journal {
namespace fields {

// The CRC-32 of the text as UTF-16 little-endian, whatever the width of
// wchar_t where it runs.
std::uint32_t TextCrc(const std::wstring& text) {
  std::uint32_t crc = 0;
  const auto unit = [&crc](std::uint32_t value) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(value & 0xFF),
                                    static_cast<unsigned char>((value >> 8) & 0xFF)};
    crc = checksum::Crc32(crc, bytes, 2);
  };
  for (wchar_t c : text) {
    const std::uint32_t value = static_cast<std::uint32_t>(c);
    if (value > 0xFFFF) {
      // Where wchar_t is wider than 16 bits, a character above 0xFFFF is split into its surrogate
      // pair, as UTF-16 stores it. 0x1F600 less 0x10000 is 0xF600, which gives 0xD83D and 0xDE00.
      unit(0xD800 + ((value - 0x10000) >> 10));
      unit(0xDC00 + ((value - 0x10000) & 0x3FF));
    } else {
      unit(value);
    }
  }
  return crc;
}

std::wstring Hex8(std::uint32_t value) {
  const std::string hex = checksum::Crc32Hex(value);
  return std::wstring(hex.begin(), hex.end());
}

std::wstring Decimal(std::uint64_t value) {
  std::wstring digits;
  do {
    digits.insert(digits.begin(), static_cast<wchar_t>(L'0' + value % 10));
    value /= 10;
  } while (value != 0);
  return digits;
}

// Digits only, no sign, no blank, no value above the type's.
bool ReadDecimal(const std::wstring& text, std::uint64_t& value) {
  // The largest 64-bit value, 18446744073709551615, has 20 digits.
  if (text.empty() || text.size() > 20) return false;
  std::uint64_t result = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - L'0');
    // Tested before multiplying, since unsigned overflow would wrap unnoticed. With result
    // 1844674407370955161 a next digit 5 just fits, while 6 lowers the limit to
    // 1844674407370955160 and is refused.
    if (result > (UINT64_MAX - digit) / 10) return false;
    result = result * 10 + digit;
  }
  value = result;
  return true;
}

// Exactly 8 lower-case hexadecimal digits, as Hex8 writes them.
bool ReadHex8(const std::wstring& text, std::uint32_t& value) {
  if (text.size() != 8) return false;
  std::uint32_t result = 0;
  for (wchar_t c : text) {
    std::uint32_t digit;
    if (c >= L'0' && c <= L'9') {
      digit = static_cast<std::uint32_t>(c - L'0');
    } else if (c >= L'a' && c <= L'f') {
      digit = static_cast<std::uint32_t>(c - L'a' + 10);
    } else {
      return false;
    }
    result = result << 4 | digit;
  }
  value = result;
  return true;
}

// Gives one field more than there are separators, empty ones included: "a\nb\n" gives "a", "b" and
// "". The result therefore has at least one element, which Decode relies on when it drops the
// last.
std::vector<std::wstring> Split(const std::wstring& line, wchar_t separator) {
  std::vector<std::wstring> fields;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = line.find(separator, begin);
    fields.push_back(line.substr(begin, end == std::wstring::npos ? std::wstring::npos : end - begin));
    if (end == std::wstring::npos) return fields;
    begin = end + 1;
  }
}

}  // namespace fields

namespace {

using fields::Decimal;
using fields::Hex8;
using fields::ReadDecimal;
using fields::ReadHex8;
using fields::Split;
using fields::TextCrc;

constexpr wchar_t kHeader[] = L"orbil program set journal 1";
constexpr wchar_t kFileTag[] = L"file";
constexpr wchar_t kPlanTag[] = L"plan";

const wchar_t* StepName(StepKind kind) {
  switch (kind) {
    case StepKind::kMoved:
      return L"moved";
    case StepKind::kDeferred:
      return L"deferred";
    case StepKind::kScheduled:
      break;
  }
  return L"scheduled";
}

bool StepFromName(const std::wstring& name, StepKind& kind) {
  // Searching through StepName keeps one spelling for writing and reading. A new kind has to be
  // added to this list as well, or its lines will not decode.
  for (StepKind candidate : {StepKind::kMoved, StepKind::kDeferred, StepKind::kScheduled}) {
    if (name == StepName(candidate)) {
      kind = candidate;
      return true;
    }
  }
  return false;
}

// An absent file is "-". A present one is size and write time, as in "1024:77", with the CRC as a
// third part only when the mark has one.
std::wstring EncodeMark(const VersionMark& mark) {
  if (!mark.present) return L"-";
  std::wstring text = Decimal(mark.size) + L":" + Decimal(mark.writeTime);
  if (mark.hasCrc) text += L":" + Hex8(mark.crc);
  return text;
}

bool DecodeMark(const std::wstring& text, VersionMark& mark) {
  mark = VersionMark();
  if (text == L"-") return true;
  const std::vector<std::wstring> parts = Split(text, L':');
  if (parts.size() != 2 && parts.size() != 3) return false;
  if (!ReadDecimal(parts[0], mark.size) || !ReadDecimal(parts[1], mark.writeTime)) return false;
  if (parts.size() == 3) {
    if (!ReadHex8(parts[2], mark.crc)) return false;
    mark.hasCrc = true;
  }
  // Set last, so a mark that failed to parse is not taken for a present file.
  mark.present = true;
  return true;
}

bool DecodeFile(const std::wstring& line, PlannedFile& file) {
  const std::vector<std::wstring> fields = Split(line, L'\t');
  // Windows allows neither tabs nor line ends in file names, so a path cannot add a field or break
  // the line.
  if (fields.size() != 6 || fields[0] != kFileTag) return false;
  if (!DecodeMark(fields[1], file.oldVersion) || !DecodeMark(fields[2], file.newVersion)) return false;
  file.installed = fields[3];
  file.backup = fields[4];
  file.newFile = fields[5];
  return !file.installed.empty() && !file.backup.empty() && !file.newFile.empty();
}

bool DecodeStep(const std::wstring& line, std::size_t fileCount, Step& step) {
  // The last tab separates the CRC from the text it covers: in "moved", tab, "3", tab, CRC, the
  // sum is over "moved", tab, "3".
  const std::size_t checked = line.rfind(L'\t');
  if (checked == std::wstring::npos) return false;
  std::uint32_t crc = 0;
  if (!ReadHex8(line.substr(checked + 1), crc) || crc != TextCrc(line.substr(0, checked))) return false;
  const std::vector<std::wstring> fields = Split(line.substr(0, checked), L'\t');
  std::uint64_t index = 0;
  if (fields.size() != 2 || !StepFromName(fields[0], step.kind) || !ReadDecimal(fields[1], index)) return false;
  // Indexes count from 0, so with 3 files a step may name 0 to 2. Users of a decoded journal can
  // index files by a step without a further check.
  if (index >= fileCount) return false;
  step.file = static_cast<std::size_t>(index);
  return true;
}

}  // namespace

bool operator==(const VersionMark& a, const VersionMark& b) {
  return a.present == b.present && a.size == b.size && a.writeTime == b.writeTime && a.hasCrc == b.hasCrc &&
         a.crc == b.crc;
}

std::wstring EncodePlan(const std::vector<PlannedFile>& files) {
  std::wstring text = std::wstring(kHeader) + L"\n";
  for (const PlannedFile& file : files) {
    text += std::wstring(kFileTag) + L"\t" + EncodeMark(file.oldVersion) + L"\t" + EncodeMark(file.newVersion) +
            L"\t" + file.installed + L"\t" + file.backup + L"\t" + file.newFile + L"\n";
  }
  // The CRC covers the header and the file lines with their line ends, but not this closing line.
  // Decode has to add up the same stretch in planEnd.
  return text + kPlanTag + L"\t" + Decimal(files.size()) + L"\t" + Hex8(TextCrc(text)) + L"\n";
}

std::wstring EncodeStep(const Step& step) {
  const std::wstring line = std::wstring(StepName(step.kind)) + L"\t" + Decimal(step.file);
  return line + L"\t" + Hex8(TextCrc(line)) + L"\n";
}

bool Decode(const std::wstring& text, Journal& journal) {
  std::vector<std::wstring> lines = Split(text, L'\n');
  // The text after the last line end, a line cut short, is left out.
  lines.pop_back();

  // Filled apart from the caller's journal, which stays unchanged when decoding fails.
  Journal read;
  std::size_t at = 0;
  if (lines.empty() || lines[at++] != kHeader) return false;
  // The 1 is the line end that Split removed: the header has 27 characters, so planEnd starts at
  // 28.
  std::size_t planEnd = lines[0].size() + 1;  // the characters the plan's CRC covers
  for (; at < lines.size() && lines[at].compare(0, 5, L"file\t") == 0; ++at) {
    PlannedFile file;
    if (!DecodeFile(lines[at], file)) return false;
    read.files.push_back(std::move(file));
    planEnd += lines[at].size() + 1;
  }
  // The file lines ran to the end without a closing plan line, so the plan is incomplete.
  if (at == lines.size()) return false;
  const std::vector<std::wstring> plan = Split(lines[at++], L'\t');
  std::uint64_t count = 0;
  std::uint32_t crc = 0;
  // The count must equal the number of file lines read, and a plan of no files is refused.
  if (plan.size() != 3 || plan[0] != kPlanTag || !ReadDecimal(plan[1], count) || count != read.files.size() ||
      count == 0 || !ReadHex8(plan[2], crc) || crc != TextCrc(text.substr(0, planEnd))) {
    return false;
  }
  for (; at < lines.size(); ++at) {
    Step step;
    // A complete line that fails its check refuses the whole journal, not just that step.
    if (!DecodeStep(lines[at], read.files.size(), step)) return false;
    read.steps.push_back(step);
  }
  // The tail, a line without its end, is a step the process or the machine
  // stopped writing: not done as far as the journal knows. The plan, written
  // whole before any step, is never in it.
  journal = std::move(read);
  return true;
}

}  // namespace journal
}  // namespace engine
