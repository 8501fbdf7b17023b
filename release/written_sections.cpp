/*
 * Reads INI-like text strictly into sections with their keys, and keeps the line and column of
 * what it read so that later problems can point to it. ReadWrittenSections goes through the text
 * line by line, adds a section at each header and puts the keys that follow into the last one. It
 * stops at the first bad line with a Problem whose place is made by At.
 */
#include "release/written_sections.h"

#include <set>

namespace release {
namespace {

bool IsIniBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\v' || c == L'\f'; }

std::wstring TrimBlanks(const std::wstring& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsIniBlank(text[begin])) ++begin;
  while (end > begin && IsIniBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

Problem At(const std::wstring& where, int line, const std::wstring& reason) {
  return Problem{where + L":" + std::to_wstring(line), reason};
}

Problem At(const std::wstring& where, int line, int column, const std::wstring& reason) {
  return Problem{where + L":" + std::to_wstring(line) + L":" + std::to_wstring(column), reason};
}

// sections should be empty on entry: a key before the first header would otherwise land in an
// older section, and names already there are not checked for duplicates. After a failure it still
// holds what was read before the bad line.
bool ReadWrittenSections(const std::wstring& where, const std::wstring& text, std::vector<WrittenSection>* sections,
                         Problem* problem) {
  // Names differing only in case count as the same, so [Main] after [main] is refused.
  std::set<std::wstring, ascii::LessNoCase> seen;
  int number = 0;
  std::size_t begin = 0;
  // With "<=" a text that ends in a line end gives one more, empty line, which is skipped; begin
  // then passes the size and the loop ends.
  while (begin <= text.size()) {
    std::size_t end = text.find_first_of(L"\r\n", begin);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring raw = text.substr(begin, end - begin);
    const std::wstring line = TrimBlanks(raw);
    // Counted before blank and comment lines are skipped, so numbers match what an editor shows.
    ++number;
    // "\r\n" is one line end.
    begin = end + ((end + 1 < text.size() && text[end] == L'\r' && text[end + 1] == L'\n') ? 2 : 1);
    if (line.empty() || line[0] == L';') continue;
    if (line[0] == L'[') {
      const std::size_t close = line.find(L']');
      if (close == std::wstring::npos) {
        *problem = At(where, number, L"a section header without \"]\": " + line);
        return false;
      }
      // Comments have a line of their own: "[main] ; note" is refused here, and a ";" after a
      // value stays part of the value.
      if (!TrimBlanks(line.substr(close + 1)).empty()) {
        *problem = At(where, number, L"text after the section header: " + line);
        return false;
      }
      const std::wstring name = TrimBlanks(line.substr(1, close - 1));
      if (name.empty()) {
        *problem = At(where, number, L"a section header without a name");
        return false;
      }
      if (!seen.insert(name).second) {
        *problem = At(where, number, L"section [" + name + L"] is written twice");
        return false;
      }
      WrittenSection section;
      section.name = name;
      section.line = number;
      sections->push_back(section);
      continue;
    }
    // The first "=" divides the line, so "a=b=c" is key a with the value "b=c".
    const std::size_t equals = line.find(L'=');
    if (equals == std::wstring::npos) {
      *problem = At(where, number, L"neither [section], key=value nor a ; comment: " + line);
      return false;
    }
    const std::wstring key = TrimBlanks(line.substr(0, equals));
    if (key.empty()) {
      *problem = At(where, number, L"a value without a key: " + line);
      return false;
    }
    if (sections->empty()) {
      *problem = At(where, number, L"key " + key + L" stands before the first section");
      return false;
    }
    WrittenSection& section = sections->back();
    if (section.keys.count(key) != 0) {
      *problem = At(where, number, L"key " + key + L" is written twice in [" + section.name + L"]");
      return false;
    }
    // Where the value starts in the line as written, for problems that
    // point into it.
    std::size_t valueStart = raw.find(L'=') + 1;
    while (valueStart < raw.size() && IsIniBlank(raw[valueStart])) ++valueStart;
    // The column counts from 1 in the untrimmed line: in "  key = x" the value has index 8 and so
    // column 9. An empty value gets the column just past the end of the line.
    section.keys[key] = {TrimBlanks(line.substr(equals + 1)), number, static_cast<int>(valueStart) + 1};
  }
  return true;
}

}  // namespace release
