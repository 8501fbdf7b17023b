#pragma once
// The policies in force on the machine, in words: each value set, what it
// changes against the component as built, or why it is ignored. The policy
// report object (core/) hands these to a host, orbil-host check prints them
// from there, and orbil-release explain through ReportLines.

#include <windows.h>

#include <string>
#include <vector>

#include "product/machine_policies.h"

namespace policy {

struct ReportEntry {
  std::wstring name;    // the registry value: "QuickCheckMinutes"
  std::wstring value;   // its data as set: "240", "http://mirror.corp.example"
  std::wstring effect;  // what it changes, or why it is ignored
  bool followed = true;
};

// One entry per value set, in the order of the template (a refused suffix
// of AcceptedDomains after the list's own entry), with the program stage's
// decision at localNow for ProgramReplaceHours. None when no policy is set.
std::vector<ReportEntry> DescribePolicies(const MachinePolicies& policies, const SYSTEMTIME& localNow);

// "policies in force on this machine:" and one line "  NAME = VALUE: EFFECT"
// per entry, or the one line "policies in force on this machine: none".
// orbil-host check prints the same lines from the policy report object.
std::vector<std::wstring> ReportLines(const std::vector<ReportEntry>& entries);

}  // namespace policy
