#pragma once
// The policies an administrator sets for the component on a managed machine
// (with Group Policy and the template in policy/, or by hand): an internal
// mirror, more accepted domains for it, scheduled checks off or less often,
// a rollout ring, and the hours in which program files may be replaced.
// They live under HKEY_LOCAL_MACHINE\SOFTWARE\Policies\Orbil\Update
// (product/machine_policy_names.h). With none set, nothing changes.
//
// ReadMachinePolicies is the one reader; everything else takes the plain
// MachinePolicies it returns. The component reads them anew as each check,
// host-driven run and utility download starts, so a change made by Group
// Policy counts from the next one on, without a restart of the host.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "product/machine_policy_names.h"
#include "product/policy_values.h"

namespace policy {

// A value that is set but not followed: of the wrong type, out of range or
// malformed (or, for AcceptedDomains, one refused suffix of the list).
struct IgnoredPolicy {
  PolicyValue value;
  std::wstring shown;   // the data as read, in words: "30", "REG_SZ \"abc\""
  std::wstring reason;  // why it is not followed
  // One suffix of AcceptedDomains (shown as written), refused while the
  // rest of the list stays in force.
  bool oneSuffix = false;
};

struct MachinePolicies {
  // Replaces the built-in base URL of the message, quick and slow checks.
  std::optional<std::wstring> updateBaseUrl;
  // Added to the built-in accepted domains for the host check of every
  // request; each with its leading dot. Empty: none added.
  std::vector<std::wstring> acceptedDomains;
  // false: no scheduled quick or slow check.
  std::optional<bool> scheduledUpdates;
  // The quick check's period, at least 60.
  std::optional<std::uint32_t> quickCheckMinutes;
  // 0 to 100: inside every rollout of at least this percent.
  std::optional<std::uint32_t> rolloutRing;
  // Outside these local hours a program set waits for the restart.
  std::optional<HourWindow> programReplaceHours;

  // In the order the values were read.
  std::vector<IgnoredPolicy> ignored;

  bool ScheduledChecksOff() const { return scheduledUpdates.has_value() && !*scheduledUpdates; }
  bool Any() const {
    return updateBaseUrl || !acceptedDomains.empty() || scheduledUpdates || quickCheckMinutes || rolloutRing ||
           programReplaceHours || !ignored.empty();
  }
};

// Reads the policies now. A missing key or value leaves its field unset; a
// value that is not followed is listed in ignored and gets one log line
// naming it ("ReadMachinePolicies: QuickCheckMinutes = 30 ignored: ..."),
// written when it is first seen in this process (and again after it has
// changed), not at every read.
MachinePolicies ReadMachinePolicies();

// The rollout condition's one question to the policies. A ring set by
// policy decides whether this machine is inside a rollout of the given
// percent, in hundredths (rollout(10.5, ...) is 1050): inside when the
// percent is at least the ring, so ring 0 is inside every rollout (the
// early ring) and ring 100 only in releases at 100% (the late ring).
// Without a ring the answer is empty, and the machine's own bucket decides.
std::optional<bool> RolloutRingDecides(const MachinePolicies& policies, std::uint32_t hundredths);

// The ring of the policies that the check, run or evaluation under way took
// as it started (the last taken in this process), so that every rollout()
// of one manifest meets the same ring without reading the key again. Until
// one is taken, the policies are read at each question.
void TakeRolloutRing(std::optional<std::uint32_t> ring);
std::optional<bool> RolloutRingInForceDecides(std::uint32_t hundredths, std::uint32_t* ring);

// Tests only: the next read logs every ignored value again.
void ForgetLoggedPoliciesForTest();

}  // namespace policy
