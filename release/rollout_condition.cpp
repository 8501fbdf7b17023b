/*
 * Writes rollout conditions and finds them again in existing expressions. Percents are held as
 * hundredths, so 12.25 is 1225 and needs no fraction. RolloutCallsIn gives the expression to the
 * component's evaluator with FindRollout as the function handler, which notes rollout calls
 * instead of deciding them.
 */
#include "release/rollout_condition.h"

#include "foundation/base/ascii.h"
#include "foundation/base/text.h"
#include "manifest/condition_evaluator.h"
#include "manifest/rollout_bucket.h"

namespace release {
namespace {

// Answers true with the value 0 whatever the name or arguments; only a rollout call with two
// arguments and a readable percent is also recorded. user must point to the vector that
// RolloutCallsIn passes.
bool FindRollout(const std::string& name, const std::vector<std::string>& arguments, double* result, void* user) {
  *result = 0.0;
  if (!ascii::EqualsNoCase(name, std::string("rollout")) || arguments.size() != 2) return true;
  FoundRollout found;
  try {
    // Widened with the code page RolloutCallsIn narrowed with; the two must stay the same, or a
    // salt could come back changed.
    if (!rollout::ParsePercent(text::ToWide(arguments[0], text::kThreadAnsi), &found.hundredths)) return true;
    found.salt = text::ToWide(arguments[1], text::kThreadAnsi);
  } catch (...) {
    return true;
  }
  static_cast<std::vector<FoundRollout>*>(user)->push_back(found);
  return true;
}

bool IsSaltCharacter(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'.' ||
         c == L'_' || c == L'-';
}

}  // namespace

bool RolloutHundredths(const std::wstring& text, std::uint32_t* hundredths) {
  std::wstring number = text;
  // Takes off one "%" at most, so "10%" and "10" both give 1000.
  if (!number.empty() && number.back() == L'%') number.pop_back();
  std::uint32_t value = 0;
  if (!rollout::ParsePercent(number, &value) || value == 0) return false;
  *hundredths = value;
  return true;
}

std::wstring RolloutPercentProblem(const std::wstring& text) {
  std::uint32_t hundredths = 0;
  if (RolloutHundredths(text, &hundredths)) return std::wstring();
  return L"give a percent above 0 and at most 100, with up to two decimals (0.5, 10, 12.25)";
}

std::wstring SaltProblem(const std::wstring& salt) {
  if (salt.empty() || salt.size() > 64) return L"a salt has 1 to 64 characters";
  for (wchar_t c : salt) {
    if (!IsSaltCharacter(c)) return L"a salt holds only letters, digits, \".\", \"_\" and \"-\"";
  }
  return std::wstring();
}

std::wstring RolloutCall(std::uint32_t hundredths, const std::wstring& salt) {
  return L"rollout(" + rollout::FormatPercent(hundredths) + L", \"" + salt + L"\")";
}

std::wstring GuardedCheck(const std::wstring& check, const std::wstring& call) {
  // && and || share one precedence and apply left to right: the group keeps
  // the whole check on the left of the rollout, whatever it holds.
  return check.empty() ? call : L"(" + check + L") && " + call;
}

std::vector<FoundRollout> RolloutCallsIn(const std::wstring& expression) {
  std::vector<FoundRollout> found;
  try {
    condition::EvaluateExpression(text::ToNarrow(expression, text::kThreadAnsi), FindRollout, &found);
  } catch (...) {
    // A throw midway can leave some calls noted, and a partial list would look like a full one.
    found.clear();
  }
  return found;
}

}  // namespace release
