#pragma once
// Why the release tool refuses or fails: the file (or option) concerned and
// the reason, printed as one line "SUBJECT: REASON".

#include <string>

namespace release {

struct Problem {
  std::wstring subject;
  std::wstring reason;

  std::wstring Line() const { return subject.empty() ? reason : subject + L": " + reason; }
};

}  // namespace release
