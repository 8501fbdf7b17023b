#pragma once
// What a policy value must look like to be followed. Each check takes the
// value as read and either gives what the component then uses, or says why
// it is ignored, in words fit for the log and for the printouts of the
// policies in force. Pure: no system calls, so the rules build natively for
// the sanitizers as well.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace policy {

// Local hours in which a program set may be replaced: from the start of
// hour start up to the start of hour end, across midnight when end is the
// smaller ("19-7": 19:00 to 6:59). start and end are 0 to 23 and differ.
struct HourWindow {
  unsigned start = 0;
  unsigned end = 0;

  bool Contains(unsigned hour) const;
  // "19-7".
  std::wstring Text() const;
};

// An http or https URL whose server is a plain host name with an optional
// port (foundation/formats/url_authority.h), optionally followed by a path
// of letters, digits, "-", ".", "_", "~" and "/" (no "." or ".." steps, no
// query): the checks' pack paths are appended to it. Blanks around it and
// one "/" at its end are dropped.
bool CheckBaseUrl(const std::wstring& text, std::wstring* url, std::wstring* reason);

// A list of host suffixes separated by ";", blanks around each dropped and
// empty entries skipped. A suffix is taken when it is a "." followed by a
// plain domain name of at least two labels whose last is not a number; each
// other is refused with its reason: without its leading dot, or as a bare
// top-level domain, it would accept hosts far beyond the mirror's domain.
struct SuffixList {
  std::vector<std::wstring> accepted;
  std::vector<std::pair<std::wstring, std::wstring>> refused;  // the suffix as written, why
};
SuffixList CheckDomainSuffixes(const std::wstring& text);

// "H-H" with two hours from 0 to 23 (one or two digits each, blanks around
// them allowed) that differ.
bool CheckHourWindow(const std::wstring& text, HourWindow* window, std::wstring* reason);

// 0 or 1.
bool CheckScheduledUpdates(std::uint32_t value, std::wstring* reason);
// At least 60.
bool CheckQuickCheckMinutes(std::uint32_t value, std::wstring* reason);
// 0 to 100.
bool CheckRolloutRing(std::uint32_t value, std::wstring* reason);

// The quick check's built-in period, and the least a policy may set.
constexpr std::uint32_t kLeastQuickCheckMinutes = 60;
constexpr std::uint32_t kHighestRolloutRing = 100;

}  // namespace policy
