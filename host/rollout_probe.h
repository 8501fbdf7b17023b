#pragma once
// What eval shows of a rollout(PERCENT, "SALT") call: this machine's bucket
// for the salt. The host knows only the component's public interface, so it
// asks the component itself: rollout(P, SALT) holds exactly when the bucket
// lies below P hundredths, so the smallest P that holds, found by halving
// the range of 0.01 to 100, is one above the bucket.

#include <cstdint>
#include <string>
#include <vector>

#include "orbilupd.h"

namespace host {

struct RolloutCallText {
  std::wstring percent;  // as written, without quotes
  std::wstring salt;
};

// The rollout calls written in an expression, with a literal percent and a
// quoted salt; other forms are left out (the component refuses them).
std::vector<RolloutCallText> RolloutCallsOf(const std::wstring& expression);

// This machine's bucket for salt (0 to 9,999); false when every rollout
// with it is outside, as it is for a machine without a machine number.
bool BucketOf(IUpdUtility& utility, const std::wstring& salt, std::uint32_t* bucket);

// The line eval prints for one call. ring is the RolloutRing policy the
// component follows, or empty: a ring decides instead of the bucket.
std::wstring RolloutLine(IUpdUtility& utility, const RolloutCallText& call, const std::wstring& ring);

}  // namespace host
