#pragma once
// Turns the bytes of an INI file into wide text by its byte order mark. The
// byte conversions belong to the platform, so the caller hands them in; the
// marker rules and the UTF-16 reading stay here where they build and test
// on any host.

#include <cstddef>
#include <functional>
#include <string>

namespace ZRIni {

// Code pages handed to the converter. Zero stands for the calling thread's
// ANSI code page; the Windows side maps it to the system's own constant.
constexpr unsigned kCodePageThreadAnsi = 0;
constexpr unsigned kCodePageUtf8 = 65001;

// Converts count bytes of the given code page to wide text. It may throw;
// the decoder lets that pass to its caller.
using ByteConverter = std::function<std::wstring(unsigned codePage, const char* bytes, std::size_t count)>;

enum class TextEncoding { kUtf8, kUtf16Le, kAnsi };

struct DetectedEncoding {
  TextEncoding encoding;
  std::size_t markerLength;  // bytes of the marker, 0 for ANSI
};

// The first marker that matches and fits in the buffer decides: EF BB BF is
// UTF-8, FF FE is UTF-16 little-endian, anything else (big-endian UTF-16 and
// UTF-8 without a marker included) is ANSI.
DetectedEncoding DetectEncoding(const unsigned char* bytes, std::size_t size);

// The decoded text. A byte-converted text ends at its first zero byte; a
// UTF-16 text at its first zero character or the last whole character (an
// odd trailing byte is dropped). Surrogates are kept as separate code units.
std::wstring DecodeText(const unsigned char* bytes, std::size_t size, const ByteConverter& convert);

}  // namespace ZRIni
