#pragma once
// A loaded manifest and the readers of its value formats. Every reader
// leaves the document as it was when a section or key is missing, so a
// missing key can still be told from an empty one afterwards.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/formats/ini_document.h"

namespace manifest {

// "url" and 3 give "url3": the decimal index without leading zeros.
std::wstring NumberedKey(const wchar_t* stem, std::uint32_t index);

// Names separated by ","; a run of commas separates like one and empty
// items are dropped. Nothing is trimmed.
std::vector<std::wstring> SplitList(const std::wstring& text);

enum class ConditionState { kMissing, kTrue, kFalse };

class Manifest {
 public:
  ZRIni::Result Load(const wchar_t* path) { return document_.LoadFile(path); }
  // The manifest's bytes as they came (the ones whose signature was checked).
  ZRIni::Result LoadBytes(const std::string& bytes) {
    return document_.LoadFileBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  }
  ZRIni::Document& document() { return document_; }
  const ZRIni::Document& document() const { return document_; }

  bool HasSection(const std::wstring& section) const { return document_.HasSection(section.c_str()); }
  bool HasValue(const std::wstring& section, const std::wstring& key);

  // list: empty when missing.
  std::vector<std::wstring> ReadList(const std::wstring& section, const std::wstring& key);

  // unsigned: a value that does not start with a digit reads as 0; a missing
  // key reads as `missing`.
  std::uint32_t ReadUInt(const std::wstring& section, const std::wstring& key, std::uint32_t missing = 0);

  // version: the packed value of a.b.c.d; 0 when missing.
  std::uint64_t ReadVersion(const std::wstring& section, const std::wstring& key);

  // crc: the text in lower case, as the download stage compares it.
  std::wstring ReadCrc(const std::wstring& section, const std::wstring& key);

  // text: unchanged; empty when missing.
  std::wstring ReadText(const std::wstring& section, const std::wstring& key);

  // path: with its leading macro expanded; `missing` (as given) when the key
  // is missing.
  std::wstring ReadPath(const std::wstring& section, const std::wstring& key, const std::wstring& missing = {});

  // path, as the walk takes it: the value expanded when a manifest may give
  // it (manifest_names.h: PathProblem), else the value as written with the
  // reason in *problem (for "path": path "\\host\x": a UNC path ...). `missing`
  // as given, with no problem, when the key is missing.
  std::wstring ReadCheckedPath(const std::wstring& section, const std::wstring& key, std::wstring* problem,
                               const std::wstring& missing = {});

  // condition: the expression text; empty when missing.
  std::wstring ReadCondition(const std::wstring& section, const std::wstring& key);

  // condition, evaluated: an expression that cannot be evaluated is false.
  ConditionState CheckCondition(const std::wstring& section, const std::wstring& key);

 private:
  // The value when section and key exist; null otherwise. Adds nothing.
  const std::wstring* Find(const std::wstring& section, const std::wstring& key);

  ZRIni::Document document_;  // first member: the walk treats a manifest as its document
};

}  // namespace manifest
