// Any bytes read as an INI file: the byte order mark decides the decoding,
// then the document takes the text line by line. Nothing may crash or read
// out of bounds; the lookups afterwards walk what was stored.

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/formats/ini_document.h"
#include "foundation/formats/ini_text_decode.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/wide_text.h"

namespace {

// A single-byte code page for ANSI, so that every byte value reaches the
// parser as a character of its own; UTF-8 as the fuzz text reads it.
std::wstring Convert(unsigned codePage, const char* bytes, std::size_t count) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes);
  if (codePage == ZRIni::kCodePageUtf8) return fuzztext::FromUtf8(data, count);
  return std::wstring(data, data + count);
}

// Section and key names the manifest readers ask for, and words taken from
// the text itself, so that lookups hit stored entries as well as missing ones.
void Probe(ZRIni::Document& document, const std::wstring& text) {
  static const wchar_t* const kNames[] = {L"main", L"log", L"file0", L"Lib", L"enable", L"version", L"size"};
  auto lookUp = [&](const std::wstring& name) {
    ZRIni::SectionHandle section = document.Section(name.c_str());
    if (!name.empty() && name[0] != L'\0') {
      fuzzcheck::Require(section && document.HasSection(name.c_str()), "a section asked for is there");
    }
    for (const wchar_t* key : kNames) {
      const bool had = ZRIni::HasKey(section, key);
      ZRIni::KeyHandle handle = ZRIni::Key(section, key);
      fuzzcheck::Require(!had || handle, "a key that is there is found");
      fuzzcheck::Require(static_cast<bool>(handle) == ZRIni::HasKey(section, key), "a key asked for is there");
      (void)ZRIni::GetString(handle);
      (void)ZRIni::GetUInt(handle);
    }
  };
  for (const wchar_t* name : kNames) lookUp(name);
  std::wstring word;
  int words = 0;
  for (std::size_t i = 0; i < text.size() && words < 32; ++i) {
    const wchar_t c = text[i];
    if (c == L'[' || c == L']' || c == L'=' || c == L'\n') {
      if (!word.empty()) {
        lookUp(word);
        ++words;
      }
      word.clear();
    } else if (word.size() < 64) {
      word.push_back(c);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring text = ZRIni::DecodeText(data, size, Convert);
  for (wchar_t c : text) {
    fuzzcheck::Require(c != L'\0' && static_cast<std::uint32_t>(c) <= 0xFFFF, "decoded text has no zero or wide unit");
  }

  ZRIni::Document document;
  fuzzcheck::Require(document.LoadBytes(data, size, Convert) == ZRIni::kOk, "bytes load");
  Probe(document, text);
  // The raw bytes as wide text, zero characters and all, straight to the parser.
  fuzzcheck::Require(document.LoadText(fuzztext::FromUtf8(data, size)) == ZRIni::kOk, "text loads");
  Probe(document, text);
  return 0;
}
