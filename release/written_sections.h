#pragma once
// release.ini as it is written, before any of it is understood: its
// sections in order, each key with its value and the line it stands on.

#include <map>
#include <string>
#include <vector>

#include "foundation/base/ascii.h"
#include "release/problem.h"

namespace release {

// A value as written: its text (blanks around it trimmed), the line it
// stands on and the column where it starts (both 1-based).
struct WrittenValue {
  std::wstring text;
  int line = 0;
  int column = 0;
};

struct WrittenSection {
  std::wstring name;
  int line = 0;
  std::map<std::wstring, WrittenValue, ascii::LessNoCase> keys;
};

// A problem at a line of the file named where: "where:LINE".
Problem At(const std::wstring& where, int line, const std::wstring& reason);
// A problem at a column of a line: "where:LINE:COLUMN".
Problem At(const std::wstring& where, int line, int column, const std::wstring& reason);

// Every line is blank, a ";" comment, a "[section]" header or "key=value"
// inside a section; a section or a key written twice is refused, as the
// component would silently merge or drop them.
bool ReadWrittenSections(const std::wstring& where, const std::wstring& text, std::vector<WrittenSection>* sections,
                         Problem* problem);

}  // namespace release
