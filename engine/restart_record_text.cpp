/*
 * Turns restart records and reports into text and back. Both forms have a header line,
 * tab-separated body lines and an end line with a count and a CRC, which Ended writes and Lines
 * checks. The decoders parse the body only after that check, and hand over their result only when
 * every line was good, so a failed decode leaves the caller's data untouched.
 */
#include "engine/restart_record_text.h"

#include "engine/replacement_journal_text.h"

namespace engine {
namespace restart_record {
namespace {

using journal::fields::Decimal;
using journal::fields::Hex8;
using journal::fields::ReadDecimal;
using journal::fields::ReadHex8;
using journal::fields::Split;
using journal::fields::TextCrc;

constexpr wchar_t kRecordHeader[] = L"orbil program set restart 1";
constexpr wchar_t kReportHeader[] = L"orbil program set restart report 1";

bool IsSha256(const std::wstring& text) {
  // Only lower-case digits pass, so a digest written in upper case makes the whole record
  // unreadable.
  if (text.size() != 64) return false;
  for (wchar_t c : text) {
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
  }
  return true;
}

std::wstring EncodeVersion(const Version& version) {
  // Tested before present, because an unknown version is also marked present. A known one of 1000
  // bytes with CRC 0x12345678 becomes "1000:12345678", followed by a colon and the SHA-256 if
  // there is one.
  if (version.unknown) return L"?";
  if (!version.present) return L"-";
  std::wstring text = Decimal(version.size) + L":" + Hex8(version.crc);
  if (!version.sha256.empty()) text += L":" + std::wstring(version.sha256.begin(), version.sha256.end());
  return text;
}

bool DecodeVersion(const std::wstring& text, Version& version) {
  version = Version();
  if (text == L"-") return true;
  if (text == L"?") {
    version.present = true;
    version.unknown = true;
    return true;
  }
  const std::vector<std::wstring> parts = Split(text, L':');
  if (parts.size() != 2 && parts.size() != 3) return false;
  if (!ReadDecimal(parts[0], version.size) || !ReadHex8(parts[1], version.crc)) return false;
  if (parts.size() == 3) {
    if (!IsSha256(parts[2])) return false;
    version.sha256.assign(parts[2].begin(), parts[2].end());
  }
  // Set last; after a failure version may be partly filled, and Decode discards it.
  version.present = true;
  return true;
}

// The lines of a record between its header and its end line, whose CRC
// covers every character before it and whose count is *count. False when
// the text is not whole.
bool Lines(const std::wstring& text, const wchar_t* header, std::vector<std::wstring>& body, std::uint64_t* count) {
  std::vector<std::wstring> lines = Split(text, L'\n');
  // The text must end in a newline, which leaves an empty last piece. Header, end line and that
  // piece make the minimum of three, and a text cut off within its end line fails here or below.
  if (lines.size() < 3 || !lines.back().empty()) return false;
  lines.pop_back();
  if (lines.front() != header) return false;
  const std::vector<std::wstring> end = Split(lines.back(), L'\t');
  std::uint32_t crc = 0;
  if (end.size() != 3 || end[0] != L"end" || !ReadDecimal(end[1], *count) || !ReadHex8(end[2], crc)) return false;
  // Takes the text up to the start of the end line. With 100 characters and an end line of 20,
  // that is the first 79, the final newline being the one taken off besides.
  if (crc != TextCrc(text.substr(0, text.size() - lines.back().size() - 1))) return false;
  body.assign(lines.begin() + 1, lines.end() - 1);
  return true;
}

// The CRC does not cover the count in the end line, so the decoders compare that count with the
// body themselves.
std::wstring Ended(std::wstring text, std::size_t count) {
  return text + L"end\t" + Decimal(count) + L"\t" + Hex8(TextCrc(text)) + L"\n";
}

}  // namespace

bool operator==(const Version& a, const Version& b) {
  return a.present == b.present && a.unknown == b.unknown && a.size == b.size && a.crc == b.crc &&
         a.sha256 == b.sha256;
}

std::wstring Encode(const std::vector<File>& files) {
  std::wstring text = std::wstring(kRecordHeader) + L"\n";
  for (const File& file : files) {
    // Fields are not escaped. Windows file names hold neither tabs nor newlines, so a path cannot
    // split a line.
    text += L"file\t" + file.installed + L"\t" + file.newFile + L"\t" + file.backup + L"\t" +
            EncodeVersion(file.newVersion) + L"\t" + EncodeVersion(file.oldVersion) + L"\n";
  }
  return Ended(text, files.size());
}

bool Decode(const std::wstring& text, std::vector<File>& files) {
  std::vector<std::wstring> body;
  std::uint64_t count = 0;
  // A record has to name at least one file.
  if (!Lines(text, kRecordHeader, body, &count) || body.empty() || count != body.size()) return false;
  std::vector<File> read;
  for (const std::wstring& line : body) {
    const std::vector<std::wstring> fields = Split(line, L'\t');
    File file;
    if (fields.size() != 6 || fields[0] != L"file") return false;
    file.installed = fields[1];
    file.newFile = fields[2];
    file.backup = fields[3];
    if (file.installed.empty() || file.newFile.empty() || file.backup.empty()) return false;
    // The new version must be known, as there would be nothing to compare the installed file with.
    // The old one may be absent or unknown.
    if (!DecodeVersion(fields[4], file.newVersion) || !file.newVersion.present || file.newVersion.unknown) {
      return false;
    }
    if (!DecodeVersion(fields[5], file.oldVersion)) return false;
    read.push_back(std::move(file));
  }
  files = std::move(read);
  return true;
}

std::wstring EncodeReport(const Report& report) {
  std::wstring text = std::wstring(kReportHeader) + L"\n";
  text += L"code\t" + Hex8(report.code) + L"\n";
  text += L"path\t" + report.path + L"\n";
  // A newline inside a line or the path would add a body line and make DecodeReport refuse the
  // report; a tab does no harm.
  for (const std::wstring& line : report.lines) text += L"line\t" + line + L"\n";
  return Ended(text, report.lines.size());
}

bool DecodeReport(const std::wstring& text, Report& report) {
  std::vector<std::wstring> body;
  std::uint64_t count = 0;
  // The size test comes first because body.size() - 2 would wrap around for a shorter body. A
  // report with three lines has a body of five and a count of 3.
  if (!Lines(text, kReportHeader, body, &count) || body.size() < 2 || count != body.size() - 2) return false;
  Report read;
  if (body[0].compare(0, 5, L"code\t") != 0 || !ReadHex8(body[0].substr(5), read.code)) return false;
  if (body[1].compare(0, 5, L"path\t") != 0) return false;
  // Everything after the tab is the path, and it may be empty.
  read.path = body[1].substr(5);
  for (std::size_t i = 2; i < body.size(); ++i) {
    if (body[i].compare(0, 5, L"line\t") != 0) return false;
    read.lines.push_back(body[i].substr(5));
  }
  report = std::move(read);
  return true;
}

}  // namespace restart_record
}  // namespace engine
