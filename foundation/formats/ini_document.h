#pragma once
// An INI text held in memory as named sections of named string values, for
// the manifest readers. Names compare with ASCII letters folded, so Main,
// MAIN and main are one section. The document only reads: the lookups that
// add a missing section or key are its only changes from outside.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "foundation/base/ascii.h"
#include "foundation/formats/ini_text_decode.h"

namespace ZRIni {

// HRESULT-style result codes, spelled without the platform headers.
using Result = std::int32_t;
constexpr Result kOk = 0;
constexpr Result kErrorNullPointer = static_cast<Result>(0x80004003u);
constexpr Result kErrorOutOfMemory = static_cast<Result>(0x8007000Eu);
constexpr Result kErrorShortRead = static_cast<Result>(0x80070026u);  // end of file before the size
constexpr Result kErrorFileTooLarge = static_cast<Result>(0x800700DFu);

using KeyMap = std::map<std::wstring, std::wstring, ascii::LessNoCase>;
using SectionMap = std::map<std::wstring, KeyMap, ascii::LessNoCase>;

class Document;

// A found section. Stays valid while the document is neither reloaded nor
// destroyed; the empty handle has both members null.
struct SectionHandle {
  Document* document = nullptr;
  SectionMap::value_type* entry = nullptr;

  explicit operator bool() const { return entry != nullptr; }
};

// A found key of a section; the empty handle has all three members null.
struct KeyHandle {
  Document* document = nullptr;
  SectionMap::value_type* section = nullptr;
  KeyMap::value_type* entry = nullptr;

  explicit operator bool() const { return entry != nullptr; }
};

class Document {
 public:
  Document() = default;
  virtual ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Reads a whole file and replaces the contents with its sections. A file
  // of 4294967295 bytes or more is not read and fails with
  // kErrorFileTooLarge. Failures before parsing keep the former contents.
  Result LoadFile(const wchar_t* path);

  // The same from bytes already in memory, decoded by their byte order mark.
  Result LoadBytes(const unsigned char* bytes, std::size_t size, const ByteConverter& convert);
  // The bytes of a file as LoadFile decodes them, with the system's code
  // pages (the Windows half, beside LoadFile).
  Result LoadFileBytes(const unsigned char* bytes, std::size_t size);

  // Replaces the contents with the sections of a decoded text. Reading stops
  // for good at a zero character. Malformed lines are ignored; the only
  // failure is running out of memory, which keeps what was read so far.
  Result LoadText(const wchar_t* text, std::size_t count);
  Result LoadText(const std::wstring& text) { return LoadText(text.data(), text.size()); }

  // False for a null or empty name; never adds anything.
  bool HasSection(const wchar_t* name) const;

  // The value of the key in the section, or null when either is missing
  // (or a name is null or empty). Never adds anything. Like every lookup
  // here, for one thread at a time.
  const std::wstring* FindValue(const wchar_t* section, const wchar_t* key) const;

  // Finds the section, creating it empty when missing. A null or empty name,
  // or no memory for the new section, gives the empty handle.
  SectionHandle Section(const wchar_t* name);

 private:
  SectionMap sections_;
  // The section FindValue found last: readers take many keys of one section
  // in a row. Sections are only added or all cleared at once, so the entry
  // stays valid until the next load.
  mutable const SectionMap::value_type* lastFound_ = nullptr;
};

// False for an empty handle or a null or empty name; never adds anything.
bool HasKey(const SectionHandle& section, const wchar_t* name);

// Finds the key, creating it with the empty value when missing. A null or
// empty name, an empty section handle or no memory gives the empty handle.
KeyHandle Key(const SectionHandle& section, const wchar_t* name);

// The value text; the empty text for an empty handle.
std::wstring GetString(const KeyHandle& key);

// GetUInt's number of a value text.
std::uint32_t ToUInt(const std::wstring& value);

// The value as an unsigned 32-bit decimal number with the rules of the C
// library's wcstoul in base 10: leading white space and one sign are
// accepted, digits run to the first non-digit, no digits give 0, values
// above 4294967295 give 4294967295, negative numbers wrap (-1 gives
// 4294967295) and no hexadecimal prefix is recognised. 0 for an empty handle.
std::uint32_t GetUInt(const KeyHandle& key);

}  // namespace ZRIni
