/*
 * Chooses a decoding for a byte buffer by its leading marker and returns wide text. DecodeText
 * strips the marker, then sends the rest to the local UTF-16 reader or, with a code page, to the
 * caller's converter. Both routes cut the input at its first zero.
 */
#include "foundation/formats/ini_text_decode.h"

#include <cstring>

namespace ZRIni {
namespace {

struct Marker {
  unsigned char bytes[3];
  // Limits the comparison, so the third byte of the UTF-16 entry is filler.
  std::size_t length;
  TextEncoding encoding;
};

// Checked in this order; the first whole match wins.
constexpr Marker kMarkers[] = {
    {{0xEF, 0xBB, 0xBF}, 3, TextEncoding::kUtf8},
    {{0xFF, 0xFE, 0x00}, 2, TextEncoding::kUtf16Le},
};

std::wstring ReadUtf16Le(const unsigned char* bytes, std::size_t size) {
  const std::size_t units = size / 2;
  std::wstring text;
  text.reserve(units);
  for (std::size_t i = 0; i < units; ++i) {
    // Low byte first: 3D 00 gives 0x003D.
    const unsigned unit = static_cast<unsigned>(bytes[2 * i]) | (static_cast<unsigned>(bytes[2 * i + 1]) << 8);
    if (unit == 0) break;
    text.push_back(static_cast<wchar_t>(unit));
  }
  return text;
}

std::wstring ConvertBytes(const unsigned char* bytes, std::size_t size, unsigned codePage,
                          const ByteConverter& convert) {
  // The cut comes before the conversion: 61 00 62 hands the converter one byte.
  const void* zero = size == 0 ? nullptr : std::memchr(bytes, 0, size);
  const std::size_t length = zero ? static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - bytes) : size;
  if (length == 0) return std::wstring();
  return convert(codePage, reinterpret_cast<const char*>(bytes), length);
}

}  // namespace

DetectedEncoding DetectEncoding(const unsigned char* bytes, std::size_t size) {
  for (const Marker& marker : kMarkers) {
    // The size test comes first so memcmp stays inside a short buffer; EF BB alone ends up as
    // ANSI.
    if (marker.length <= size && std::memcmp(bytes, marker.bytes, marker.length) == 0) {
      return {marker.encoding, marker.length};
    }
  }
  return {TextEncoding::kAnsi, 0};
}

std::wstring DecodeText(const unsigned char* bytes, std::size_t size, const ByteConverter& convert) {
  if (bytes == nullptr || size == 0) return std::wstring();
  const DetectedEncoding detected = DetectEncoding(bytes, size);
  const unsigned char* body = bytes + detected.markerLength;
  // Cannot wrap, since a marker matches only when it fits; EF BB BF alone leaves 0 and gives empty
  // text.
  const std::size_t bodySize = size - detected.markerLength;
  switch (detected.encoding) {
    case TextEncoding::kUtf16Le:
      return ReadUtf16Le(body, bodySize);
    case TextEncoding::kUtf8:
      return ConvertBytes(body, bodySize, kCodePageUtf8, convert);
    case TextEncoding::kAnsi:
      break;
  }
  return ConvertBytes(body, bodySize, kCodePageThreadAnsi, convert);
}

}  // namespace ZRIni
