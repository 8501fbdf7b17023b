#pragma once
// Turns fuzz bytes into the UTF-16 text the component reads on Windows. The
// bytes are taken as UTF-8 so that seeds stay readable files; a malformed
// or overlong sequence's first byte becomes the code unit of its own value
// (so only a zero byte gives a zero character), characters beyond the
// basic plane become surrogate pairs, so every code unit from 0 to FFFF is
// reachable and none above it ever appears, as with a 16-bit wchar_t.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzztext {

inline std::wstring FromUtf8(const unsigned char* bytes, std::size_t size) {
  std::wstring text;
  text.reserve(size);
  std::size_t i = 0;
  while (i < size) {
    const unsigned lead = bytes[i];
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    bool whole = length != 0 && i + length <= size;
    for (std::size_t k = 1; whole && k < length; ++k) whole = (bytes[i + k] & 0xC0) == 0x80;
    if (!whole) {
      text.push_back(static_cast<wchar_t>(lead));
      ++i;
      continue;
    }
    std::uint32_t code = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (bytes[i + k] & 0x3Fu);
    static constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kShortest[length]) {
      text.push_back(static_cast<wchar_t>(lead));
      ++i;
      continue;
    }
    i += length;
    if (code > 0x10FFFF) code = 0xFFFD;
    if (code <= 0xFFFF) {
      text.push_back(static_cast<wchar_t>(code));
    } else {
      code -= 0x10000;
      text.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
      text.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
    }
  }
  return text;
}

}  // namespace fuzztext
