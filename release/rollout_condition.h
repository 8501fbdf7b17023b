#pragma once
// The rollout condition the release tool writes: rollout(PERCENT, "SALT")
// at the end of every file's check, so that a machine takes the file only
// when its bucket for SALT lies in the first PERCENT. An older component
// knows no such function and gives 0, so the call stands alone or after
// "&&": for it, 0 means the file is not taken. At 100% no condition is
// written at all, and every component takes the release.

#include <cstdint>
#include <string>
#include <vector>

namespace release {

// Empty when text is a --rollout value: a percent above 0 and at most 100
// with up to two decimals, optionally followed by "%".
std::wstring RolloutPercentProblem(const std::wstring& text);
// The value in hundredths; false when RolloutPercentProblem is not empty.
bool RolloutHundredths(const std::wstring& text, std::uint32_t* hundredths);

// Empty when salt can be a rollout's salt: 1 to 64 letters, digits, ".",
// "_" and "-" (it is written between double quotes, which have no escape).
std::wstring SaltProblem(const std::wstring& salt);

// rollout(10, "r42")
std::wstring RolloutCall(std::uint32_t hundredths, const std::wstring& salt);

// The call alone when there is no check, else "(check) && call".
std::wstring GuardedCheck(const std::wstring& check, const std::wstring& call);

struct FoundRollout {
  std::uint32_t hundredths = 0;
  std::wstring salt;
};

// The rollout calls of an expression as the component's parser reads them
// (no function is called); none when it does not parse.
std::vector<FoundRollout> RolloutCallsIn(const std::wstring& expression);

}  // namespace release
