/*
 * Edits a manifest as lines of text instead of parsing and rewriting it, so comments, blank lines
 * and unknown keys survive. Restamp takes off the byte order mark, splits the body, copies the
 * lines while dropping the old stamp keys of [main], inserts the new ones at the remembered place
 * and joins it all again. SectionOf and KeyOf classify each line, both returning an empty string
 * for "not one of mine".
 */
#include "release/manifest_restamp.h"

#include <vector>

#include "foundation/base/ascii.h"

namespace release {
namespace {

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// "[name]" of a section line, lower-case; empty for any other line.
std::string SectionOf(const std::string& line) {
  // Spaces are trimmed outside and inside the brackets, so " [ Main ] " also gives "main".
  const std::string trimmed = Trimmed(line);
  if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return std::string();
  return ascii::ToLower(Trimmed(trimmed.substr(1, trimmed.size() - 2)));
}

// The key of a "key=value" line, lower-case; empty for any other line.
std::string KeyOf(const std::string& line) {
  const std::string trimmed = Trimmed(line);
  // A commented-out key such as ";serial=5" is no key, so Restamp keeps that line.
  if (trimmed.empty() || trimmed[0] == ';') return std::string();
  const std::size_t equals = trimmed.find('=');
  return equals == std::string::npos ? std::string() : ascii::ToLower(Trimmed(trimmed.substr(0, equals)));
}

// Each wide character becomes one byte, which is right only for ASCII, such as the digits and UTC
// times of a stamp.
std::string Utf8(const std::wstring& ascii) { return std::string(ascii.begin(), ascii.end()); }

}  // namespace

bool Restamp(const std::string& manifest, const ReleaseStamp& stamp, std::string* restamped) {
  static const std::string kBom = "\xEF\xBB\xBF";
  const bool bom = manifest.compare(0, kBom.size(), kBom) == 0;
  const std::string body = bom ? manifest.substr(kBom.size()) : manifest;
  // One CRLF anywhere makes all line ends of the result CRLF; a text with mixed ends comes out
  // uniform.
  const std::string newline = body.find("\r\n") != std::string::npos ? "\r\n" : "\n";

  std::vector<std::string> lines;
  // The "<=" matters: a body ending in a newline gives a last, empty line, and joining the lines
  // then restores that final newline. "a\n" splits into "a" and "".
  for (std::size_t at = 0; at <= body.size();) {
    std::size_t end = body.find('\n', at);
    if (end == std::string::npos) end = body.size();
    std::string line = body.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }

  std::vector<std::string> stampLines;
  if (!stamp.serial.empty()) stampLines.push_back("serial=" + Utf8(stamp.serial));
  if (!stamp.signedAt.empty()) stampLines.push_back("signed=" + Utf8(stamp.signedAt));
  if (!stamp.expires.empty()) stampLines.push_back("expires=" + Utf8(stamp.expires));

  std::vector<std::string> out;
  bool inMain = false;
  bool sawMain = false;
  std::size_t lastMainKey = 0;  // where the stamp goes: after [main]'s last key line
  for (const std::string& line : lines) {
    const std::string section = SectionOf(line);
    if (!section.empty()) {
      inMain = section == "main";
      if (inMain && !sawMain) {
        sawMain = true;
        // The header is pushed further down, so size() + 1 is the index just after it. This is
        // where the stamp goes if [main] holds no other key.
        lastMainKey = out.size() + 1;
      }
    } else if (inMain) {
      const std::string key = KeyOf(line);
      // Skipped before the push and before lastMainKey moves, so the index keeps counting only
      // lines that are in out. With [main], module=a, serial=1 and a blank line, it stays 2 and
      // the stamp lands between module=a and the blank line.
      if (key == "serial" || key == "signed" || key == "expires") continue;
      if (!key.empty()) lastMainKey = out.size() + 1;
    }
    out.push_back(line);
  }
  // Nothing has been stored in *restamped yet, so the caller's string is unchanged on failure.
  if (!sawMain) return false;
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(lastMainKey), stampLines.begin(), stampLines.end());

  std::string text = bom ? kBom : std::string();
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i > 0) text += newline;
    text += out[i];
  }
  *restamped = text;
  return true;
}

}  // namespace release
