#pragma once
// Which machines a release goes to: pack --rollout PERCENT [--salt SALT]
// [--previous OLD_OUT]. The salt is the one given, else that of the
// previous release's rollout (widening it keeps every machine already in),
// else r<serial> for a signed release, else OUT's folder name.

#include <cstdint>
#include <string>
#include <vector>

#include "release/previous_release.h"
#include "release/problem.h"
#include "release/release_arguments.h"

namespace release {

struct RolloutPlan {
  bool staged = false;  // a rollout condition goes into every file's check
  std::uint32_t hundredths = 0;
  std::wstring salt;
  std::vector<std::wstring> lines;  // what pack prints about it
};

// previous is the release --previous names, or null.
bool PlanRollout(const ReleaseArguments& arguments, const PreviousRelease* previous, RolloutPlan* plan,
                 Problem* problem);

}  // namespace release
