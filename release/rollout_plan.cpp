/*
 * Settles how many machines a release goes to and under which salt, and words that for the
 * console. PlanRollout first gathers the rollout of the previous release, if one is given, then
 * handles the two cases without a condition: no --rollout, and 100%. Otherwise it picks a salt and
 * marks the plan as staged. The plan is built in a local copy and handed over only on success.
 */
#include "release/rollout_plan.h"

#include <set>

#include "foundation/files/path_string.h"
#include "manifest/rollout_bucket.h"
#include "release/previous_release.h"
#include "release/rollout_condition.h"
#include "release/staging_folder.h"

namespace release {
namespace {

std::wstring Percent(std::uint32_t hundredths) { return rollout::FormatPercent(hundredths) + L"%"; }

// The rollout of the previous release: found is false when it went to every
// machine.
struct PreviousRollout {
  bool found = false;
  FoundRollout rollout;
};

// Keeps the last call found: with rollout(10, "a") in one check and rollout(20, "a") in a later
// one, the previous percent counts as 20. Salts are compared exactly, case included.
bool FindPreviousRollout(const PreviousRelease& previous, PreviousRollout* out, Problem* problem) {
  std::set<std::wstring> salts;
  for (const std::wstring& check : previous.checks) {
    for (const FoundRollout& found : RolloutCallsIn(check)) {
      salts.insert(found.salt);
      out->found = true;
      out->rollout = found;
    }
  }
  if (salts.size() > 1) {
    *problem = Problem{previous.from, L"has rollouts with " + std::to_wstring(salts.size()) +
                                          L" different salts: give the one to keep with --salt"};
    return false;
  }
  return true;
}

}  // namespace

bool PlanRollout(const ReleaseArguments& arguments, const PreviousRelease* previousRelease, RolloutPlan* plan,
                 Problem* problem) {
  PreviousRollout previous;
  if (previousRelease != nullptr && !FindPreviousRollout(*previousRelease, &previous, problem)) return false;
  RolloutPlan made;
  if (arguments.rollout.empty()) {
    if (previous.found) {
      made.lines.push_back(L"rollout: the previous release went to " + Percent(previous.rollout.hundredths) +
                           L" of the machines (salt " + previous.rollout.salt + L"); this one goes to every machine");
    }
    *plan = made;
    return true;
  }
  // The result is not looked at, so the text must have passed RolloutPercentProblem before;
  // hundredths would otherwise stay 0.
  RolloutHundredths(arguments.rollout, &made.hundredths);
  // kBuckets is 100% in hundredths. staged stays false and the salt empty here, so a given --salt
  // has no effect.
  if (made.hundredths == rollout::kBuckets) {
    made.lines.push_back(L"rollout: 100% is every machine, so no rollout condition is written and every component "
                         L"takes the release, older ones too");
    *plan = made;
    return true;
  }

  std::wstring source;
  // The order matters: a machine's bucket depends on the salt, so going from 10% to 25% keeps the
  // first machines in only if the salt stays the same. The previous salt therefore comes before
  // the serial, which would give a new one.
  if (!arguments.salt.empty()) {
    made.salt = arguments.salt;
    source = L"given with --salt";
  } else if (previous.found) {
    made.salt = previous.rollout.salt;
    source = L"kept from the previous release, so every machine it reached stays in";
  } else if (!arguments.serial.empty()) {
    made.salt = L"r" + arguments.serial;
    source = L"from the release serial";
  } else {
    // The full path is needed because OUT may be relative, such as ".", and would then not show
    // the folder's real name.
    made.salt = path::FileNamePart(FullPath(arguments.out));
    source = L"the output folder's name";
    const std::wstring trouble = SaltProblem(made.salt);
    if (!trouble.empty()) {
      *problem = Problem{L"--rollout", L"needs --salt: the output folder's name \"" + made.salt +
                                           L"\" cannot be a salt (" + trouble + L")"};
      return false;
    }
  }
  made.staged = true;
  made.lines.push_back(L"rollout: " + Percent(made.hundredths) + L" of the machines, salt " + made.salt + L" (" +
                       source + L"); every file's check gets " + RolloutCall(made.hundredths, made.salt) +
                       L", which older components count as 0, so they take none of it");
  // Percents can be compared only under one salt, as another salt deals the buckets anew. Going
  // from 20% to 10% leaves the machines between the two on the previous release.
  if (previous.found && previous.rollout.salt == made.salt && made.hundredths < previous.rollout.hundredths) {
    made.lines.push_back(L"note: " + Percent(made.hundredths) + L" is below the previous release's " +
                         Percent(previous.rollout.hundredths) +
                         L": machines in between took the previous release and keep it");
  }
  *plan = made;
  return true;
}

}  // namespace release
