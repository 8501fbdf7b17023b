/*
 * Loads a release description as wide text, or refuses it with a Problem. ReadDescriptionText
 * reads the whole file, turns away UTF-16 by its mark, drops a UTF-8 mark, and has
 * FirstNonUtf8Byte validate the rest before decoding, so that a bad byte can be reported by line
 * and column.
 */
#include "release/description_text.h"

#include <cstdio>

#include "foundation/base/text.h"
#include "release/file_io.h"
#include "release/written_sections.h"

namespace release {

std::size_t FirstNonUtf8Byte(const std::string& bytes) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char lead = at(i);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    // The lead byte narrows the range of the second byte alone: E0 A0 80 is U+0800, the lowest
    // code point that needs three bytes, while E0 9F BF would respell U+07FF.
    unsigned char low = 0x80;  // the range of the first continuation byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return i;
    }
    // A sequence cut off by the end of the text is reported at its lead byte; this test also keeps
    // the reads below inside the string.
    if (i + length > bytes.size()) return i;
    if (at(i + 1) < low || at(i + 1) > high) return i;
    for (std::size_t k = 2; k < length; ++k) {
      if (at(i + k) < 0x80 || at(i + k) > 0xBF) return i;
    }
    i += length;
  }
  return std::string::npos;
}

bool ReadDescriptionText(const std::wstring& path, std::wstring* text, Problem* problem) {
  std::string bytes;
  DWORD error = 0;
  if (!ReadWholeFile(path, &bytes, &error)) {
    *problem = Problem{path, L"cannot read the release description: " + SystemErrorText(error)};
    return false;
  }
  if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) {
    *problem = Problem{path, L"the file is UTF-16: save it as UTF-8"};
    return false;
  }
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  const std::size_t bad = FirstNonUtf8Byte(bytes);
  if (bad != std::string::npos) {
    int line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < bad; ++i) {
      if (bytes[i] == '\n') {
        ++line;
        lineStart = i + 1;
      }
    }
    // Columns count wide characters, not bytes: after one two-byte letter at the start of a line,
    // the bad byte stands in column 2. The prefix was already found well formed, so it can be
    // decoded.
    const int column = static_cast<int>(text::ToWide(bytes.substr(lineStart, bad - lineStart), text::kUtf8).size()) + 1;
    wchar_t hex[8] = {};
    std::swprintf(hex, 8, L"0x%02X", static_cast<unsigned>(static_cast<unsigned char>(bytes[bad])));
    *problem = At(path, line, column,
                  std::wstring(L"the byte ") + hex + L" is not UTF-8: release.ini is read as UTF-8 (with or "
                  L"without a byte order mark); save it so");
    return false;
  }
  try {
    *text = text::ToWide(bytes, text::kUtf8);
  } catch (...) {
    *problem = Problem{path, L"the text cannot be decoded"};
    return false;
  }
  return true;
}

}  // namespace release
