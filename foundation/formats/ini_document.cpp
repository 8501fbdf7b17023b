#include "foundation/formats/ini_document.h"

#include <new>
#include <utility>

namespace ZRIni {
namespace {

// White space as the Windows C library's iswspace classifies it. Spelled out
// so that values with non-ASCII blanks (the ideographic space of Chinese
// texts, a no-break space) trim the same way on every build host.
bool IsIniSpace(wchar_t c) {
  const auto code = static_cast<std::uint32_t>(c);
  return code == 0x20 || (code >= 0x09 && code <= 0x0D) || code == 0xA0 || code == 0x1680 ||
         (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 || code == 0x202F ||
         code == 0x205F || code == 0x3000;
}

bool IsLineEnd(wchar_t c) { return c == L'\r' || c == L'\n'; }

std::wstring Trimmed(const wchar_t* begin, const wchar_t* end) {
  while (begin != end && IsIniSpace(*begin)) ++begin;
  while (end != begin && IsIniSpace(end[-1])) --end;
  return std::wstring(begin, end);
}

const wchar_t* Find(const wchar_t* begin, const wchar_t* end, wchar_t c) {
  while (begin != end && *begin != c) ++begin;
  return begin;
}

// One pass over the text, line by line. A section is open after an accepted
// header; before the first one and after a rejected one, only a header line
// means anything.
class Parser {
 public:
  Parser(const wchar_t* begin, const wchar_t* end, SectionMap& sections)
      : cursor_(begin), end_(end), sections_(sections) {}

  void Run() {
    KeyMap* open = nullptr;
    for (;;) {
      while (cursor_ != end_ && IsIniSpace(*cursor_)) ++cursor_;
      if (cursor_ == end_) return;
      const wchar_t* lineEnd = cursor_;
      while (lineEnd != end_ && !IsLineEnd(*lineEnd)) ++lineEnd;

      if (*cursor_ == L'[') {
        open = ReadHeader(cursor_ + 1, lineEnd);
      } else if (open != nullptr && *cursor_ != L';') {
        ReadKeyLine(*open, cursor_, lineEnd);
      }
      cursor_ = lineEnd;
    }
  }

 private:
  // The section named between "[" and the first "]" of the line, or null
  // when the line has no "]" or the name is blank.
  KeyMap* ReadHeader(const wchar_t* nameBegin, const wchar_t* lineEnd) {
    const wchar_t* close = Find(nameBegin, lineEnd, L']');
    if (close == lineEnd) return nullptr;
    std::wstring name = Trimmed(nameBegin, close);
    if (name.empty()) return nullptr;
    // A repeated header adds to the section that is already there.
    return &sections_.try_emplace(std::move(name)).first->second;
  }

  // key = value; the value keeps any further "=" and every quote, and the
  // last line for a key wins.
  static void ReadKeyLine(KeyMap& section, const wchar_t* lineBegin, const wchar_t* lineEnd) {
    const wchar_t* equals = Find(lineBegin, lineEnd, L'=');
    if (equals == lineEnd) return;
    std::wstring key = Trimmed(lineBegin, equals);
    if (key.empty()) return;
    section.insert_or_assign(std::move(key), Trimmed(equals + 1, lineEnd));
  }

  const wchar_t* cursor_;
  const wchar_t* end_;
  SectionMap& sections_;
};

bool IsEmptyName(const wchar_t* name) { return name == nullptr || *name == L'\0'; }

std::uint32_t ParseUnsignedDecimal(const std::wstring& value) {
  std::size_t i = 0;
  const std::size_t n = value.size();
  while (i < n && IsIniSpace(value[i])) ++i;
  bool negative = false;
  if (i < n && (value[i] == L'+' || value[i] == L'-')) {
    negative = value[i] == L'-';
    ++i;
  }
  std::uint64_t number = 0;
  bool anyDigit = false;
  bool overflow = false;
  for (; i < n && value[i] >= L'0' && value[i] <= L'9'; ++i) {
    anyDigit = true;
    if (overflow) continue;
    number = number * 10 + static_cast<std::uint64_t>(value[i] - L'0');
    overflow = number > 0xFFFFFFFFu;
  }
  if (!anyDigit) return 0;
  if (overflow) return 0xFFFFFFFFu;
  const auto magnitude = static_cast<std::uint32_t>(number);
  return negative ? static_cast<std::uint32_t>(0u - magnitude) : magnitude;
}

}  // namespace

Document::~Document() = default;

Result Document::LoadBytes(const unsigned char* bytes, std::size_t size, const ByteConverter& convert) {
  std::wstring text;
  try {
    text = DecodeText(bytes, size, convert);
  } catch (const std::bad_alloc&) {
    return kErrorOutOfMemory;
  }
  return LoadText(text);
}

Result Document::LoadText(const wchar_t* text, std::size_t count) {
  lastFound_ = nullptr;
  sections_.clear();
  if (text == nullptr) return kOk;
  const wchar_t* end = Find(text, text + count, L'\0');
  try {
    Parser(text, end, sections_).Run();
  } catch (const std::bad_alloc&) {
    return kErrorOutOfMemory;
  }
  return kOk;
}

bool Document::HasSection(const wchar_t* name) const {
  if (IsEmptyName(name)) return false;
  return sections_.find(std::wstring_view(name)) != sections_.end();
}

const std::wstring* Document::FindValue(const wchar_t* section, const wchar_t* key) const {
  if (IsEmptyName(section) || IsEmptyName(key)) return nullptr;
  const std::wstring_view name(section);
  if (lastFound_ == nullptr || ascii::CompareNoCase(std::wstring_view(lastFound_->first), name) != 0) {
    const auto found = sections_.find(name);
    if (found == sections_.end()) return nullptr;
    lastFound_ = &*found;
  }
  const KeyMap& keys = lastFound_->second;
  const auto value = keys.find(std::wstring_view(key));
  return value == keys.end() ? nullptr : &value->second;
}

SectionHandle Document::Section(const wchar_t* name) {
  if (IsEmptyName(name)) return {};
  try {
    auto& entry = *sections_.try_emplace(name).first;
    return {this, &entry};
  } catch (const std::bad_alloc&) {
    return {};
  }
}

bool HasKey(const SectionHandle& section, const wchar_t* name) {
  if (!section || IsEmptyName(name)) return false;
  const KeyMap& keys = section.entry->second;
  return keys.find(std::wstring_view(name)) != keys.end();
}

KeyHandle Key(const SectionHandle& section, const wchar_t* name) {
  if (!section || IsEmptyName(name)) return {};
  try {
    auto& entry = *section.entry->second.try_emplace(name).first;
    return {section.document, section.entry, &entry};
  } catch (const std::bad_alloc&) {
    return {};
  }
}

std::wstring GetString(const KeyHandle& key) { return key ? key.entry->second : std::wstring(); }

std::uint32_t ToUInt(const std::wstring& value) { return ParseUnsignedDecimal(value); }

std::uint32_t GetUInt(const KeyHandle& key) { return key ? ParseUnsignedDecimal(key.entry->second) : 0; }

}  // namespace ZRIni
