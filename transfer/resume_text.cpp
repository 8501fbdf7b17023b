/*
 * Reads and writes the short texts that let a broken transfer go on. Every parser fills a local
 * value and hands it over only after the last check, so a refused text leaves the caller's struct
 * as it was. Writing and reading a record apply the same checks to validator, counts and size, so
 * what is written can be read back.
 */
#include "transfer/resume_text.h"

#include <cstddef>

namespace transfer {
namespace {

const char kRecordHeader[] = "orbil partial pack 1";

// An empty text passes, so callers that need a value check for that themselves. A char above 0x7F
// fails whether char is signed (negative, below 0x20) or unsigned.
template <typename Char>
bool IsPrintableAscii(const std::basic_string<Char>& text) {
  for (Char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// Digits at text[*at...] up to a character that is not one; at least one,
// the value within 32 bits.
bool ReadNumber(const std::wstring& text, std::size_t* at, uint32_t* value) {
  uint64_t number = 0;
  const std::size_t start = *at;
  while (*at < text.size() && text[*at] >= L'0' && text[*at] <= L'9') {
    number = number * 10 + static_cast<uint64_t>(text[*at] - L'0');
    // Checked at each digit, so number never nears the 64-bit limit: 4294967295 passes, 4294967296
    // is refused.
    if (number > UINT32_MAX) return false;
    ++*at;
  }
  *value = static_cast<uint32_t>(number);
  return *at > start;
}

bool NumberOfText(const std::string& text, uint32_t* value) {
  const std::wstring wide(text.begin(), text.end());
  std::size_t at = 0;
  return ReadNumber(wide, &at, value) && at == wide.size();
}

// "name=value" as the line, value taken.
bool ValueOf(const std::string& line, const char* name, std::string* value) {
  const std::string prefix = std::string(name) + "=";
  if (line.compare(0, prefix.size(), prefix) != 0) return false;
  *value = line.substr(prefix.size());
  return IsPrintableAscii(*value);
}

}  // namespace

bool ParseContentRange(const std::wstring& text, ContentRange* range) {
  const std::wstring unit = L"bytes ";
  if (text.compare(0, unit.size(), unit) != 0) return false;
  std::size_t at = unit.size();
  ContentRange parsed;
  if (!ReadNumber(text, &at, &parsed.first) || at >= text.size() || text[at++] != L'-') return false;
  if (!ReadNumber(text, &at, &parsed.last) || at >= text.size() || text[at++] != L'/') return false;
  if (!ReadNumber(text, &at, &parsed.complete) || at != text.size()) return false;
  if (parsed.first > parsed.last || parsed.last >= parsed.complete) return false;
  *range = parsed;
  return true;
}

bool IsSendableValidator(const std::wstring& text) {
  if (text.empty() || text.size() > kMaxValidatorChars || !IsPrintableAscii(text)) return false;
  if (text.compare(0, 2, L"W/") == 0) return false;
  // The closing quote must be the first one after the opening: "a"b" fails, and so does a lone
  // quote.
  if (text[0] == L'"') {
    // One quoted string, and nothing after it.
    return text.size() >= 2 && text.back() == L'"' && text.find(L'"', 1) == text.size() - 1;
  }
  // A date ("Tue, 15 Nov 1994 12:45:26 GMT"): no quotes.
  return text.find(L'"') == std::wstring::npos;
}

bool FormatPartialRecord(const PartialRecord& record, std::string* text) {
  if (record.url.empty() || !IsPrintableAscii(record.url) || !IsSendableValidator(record.validator)) return false;
  // With held equal to total there would be nothing left to ask for.
  if (record.held == 0 || record.held >= record.total) return false;
  std::string out = std::string(kRecordHeader) + "\n";
  // Narrowing to char loses nothing, as both texts were found to be ASCII above.
  out += "url=" + std::string(record.url.begin(), record.url.end()) + "\n";
  out += "validator=" + std::string(record.validator.begin(), record.validator.end()) + "\n";
  out += "total=" + std::to_string(record.total) + "\n";
  out += "held=" + std::to_string(record.held) + "\n";
  if (out.size() > kMaxPartialRecordBytes) return false;
  *text = out;
  return true;
}

bool ParsePartialRecord(const std::string& text, PartialRecord* record) {
  // The final line break also means that the find below always succeeds.
  if (text.empty() || text.size() > kMaxPartialRecordBytes || text.back() != '\n') return false;
  std::string lines[5];
  std::size_t count = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // Refuses a sixth line before it could be stored past the end of lines.
    if (count == 5) return false;
    lines[count++] = text.substr(start, end - start);
    start = end + 1;
  }
  if (count != 5 || lines[0] != kRecordHeader) return false;
  std::string url, validator, total, held;
  if (!ValueOf(lines[1], "url", &url) || !ValueOf(lines[2], "validator", &validator) ||
      !ValueOf(lines[3], "total", &total) || !ValueOf(lines[4], "held", &held)) {
    return false;
  }
  PartialRecord parsed;
  parsed.url.assign(url.begin(), url.end());
  parsed.validator.assign(validator.begin(), validator.end());
  if (parsed.url.empty() || !IsSendableValidator(parsed.validator)) return false;
  if (!NumberOfText(total, &parsed.total) || !NumberOfText(held, &parsed.held)) return false;
  if (parsed.held == 0 || parsed.held >= parsed.total) return false;
  *record = parsed;
  return true;
}

}  // namespace transfer
