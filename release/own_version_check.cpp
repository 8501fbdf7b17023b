#include "release/own_version_check.h"

#include <algorithm>
#include <set>
#include <vector>

#include "foundation/base/ascii.h"
#include "foundation/base/text.h"
#include "manifest/condition_evaluator.h"
#include "manifest/version_value.h"
#include "release/ansi_text.h"
#include "release/release_file.h"

namespace release {
namespace {

constexpr std::uint64_t kHighestVersion = 0x7FFFFFFFFFFFFFFFull;  // versions compare as signed numbers
// Other calls in the check (another file, an INI value, the registry) can be
// true or false; beyond this many the combinations are not tried.
constexpr std::size_t kMostOtherCalls = 6;

std::wstring Comparable(std::wstring path) {
  path = ascii::ToLower(path);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  // A macro joins its rest as "%macro%\rest", however it is written.
  if (path.size() > 2 && path[0] == L'%') {
    const std::size_t close = path.find(L'%', 1);
    if (close != std::wstring::npos && close + 1 < path.size() && path[close + 1] != L'\\') path.insert(close + 1, L"\\");
  }
  std::wstring collapsed;
  for (wchar_t c : path) {
    if (c == L'\\' && !collapsed.empty() && collapsed.back() == L'\\' && collapsed.size() > 1) continue;
    collapsed += c;
  }
  while (collapsed.size() > 1 && collapsed.back() == L'\\') collapsed.pop_back();
  return collapsed;
}

std::wstring FileNameOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return ascii::ToLower(slash == std::wstring::npos ? path : path.substr(slash + 1));
}

// The answers of one evaluation: the own calls compare the version tried,
// the others take the bits of the combination tried, in the order met.
struct Trial {
  const ReleaseFile* file;
  std::wstring target;
  std::uint64_t installed = 0;
  unsigned otherBits = 0;
  std::size_t othersMet = 0;
  std::vector<std::uint64_t> bounds;  // every version an own call compares with
  std::size_t ownCalls = 0;
};

bool IsOwnCall(const Trial& trial, const std::string& name, const std::vector<std::string>& arguments) {
  if (arguments.size() != 3) return false;
  const std::wstring lower = ascii::ToLower(ThreadAnsiToWide(name));
  const std::wstring path = ThreadAnsiToWide(arguments[0]);
  if (lower == L"f3v") return FileNameOf(path) == ascii::ToLower(trial.file->name);
  const bool program = trial.file->role == FileRole::kProgram;
  if ((program && lower == L"fbv") || (!program && lower == L"flv")) return Comparable(path) == trial.target;
  return false;
}

bool Answer(const std::string& name, const std::vector<std::string>& arguments, double* result, void* user) {
  Trial& trial = *static_cast<Trial*>(user);
  if (IsOwnCall(trial, name, arguments)) {
    ++trial.ownCalls;
    const std::uint64_t given = ParseVersion(ThreadAnsiToWide(arguments[2]));
    trial.bounds.push_back(given);
    *result = CompareVersionValues(ParseCompareOperator(ThreadAnsiToWide(arguments[1])), trial.installed, given) ? 1.0 : 0.0;
    return true;
  }
  const std::size_t index = trial.othersMet++;
  *result = index < 32 && ((trial.otherBits >> index) & 1u) != 0 ? 1.0 : 0.0;
  return true;
}

// The check's value for one installed version and combination; false when
// it does not evaluate (the parser's own refusals are pack's concern).
bool Holds(Trial trial, std::uint64_t installed, unsigned bits, Trial* seen = nullptr) {
  trial.installed = installed;
  trial.otherBits = bits;
  trial.othersMet = 0;
  trial.ownCalls = 0;
  trial.bounds.clear();
  bool holds = false;
  try {
    holds = condition::IsTrueValue(condition::EvaluateExpression(text::ToNarrow(trial.file->check, text::kThreadAnsi),
                                                                  Answer, &trial));
  } catch (...) {
    holds = false;
  }
  if (seen != nullptr) *seen = trial;
  return holds;
}

}  // namespace

std::wstring ComparableTarget(const ReleaseFile& file) {
  const std::wstring folder =
      !file.path.empty() ? file.path : (file.role == FileRole::kProgram ? L"%apppath%" : L"%apppath%\\Lib");
  return Comparable(folder + L"\\" + file.name);
}

std::wstring OwnVersionWarning(const ReleaseFile& file, std::uint64_t fileVersion) {
  if (file.check.empty()) return std::wstring();
  Trial probe;
  probe.file = &file;
  probe.target = ComparableTarget(file);
  Trial seen;
  Holds(probe, 0, 0, &seen);
  if (seen.ownCalls == 0) return std::wstring();
  const std::size_t others = seen.othersMet;
  if (others > kMostOtherCalls) return std::wstring();

  // Between two neighbouring bounds the outcome cannot change: trying each
  // bound, its neighbours and both ends tries every outcome there is.
  std::set<std::uint64_t> versions = {0, kHighestVersion};
  std::vector<std::uint64_t> bounds = seen.bounds;
  bounds.push_back(fileVersion);
  for (std::uint64_t bound : bounds) {
    if (bound > kHighestVersion) continue;
    versions.insert(bound);
    if (bound > 0) versions.insert(bound - 1);
    if (bound < kHighestVersion) versions.insert(bound + 1);
  }
  bool ever = false;
  std::uint64_t lowestNotOlder = 0;
  std::uint64_t highestNotOlder = 0;
  bool passesNotOlder = false;
  for (unsigned bits = 0; bits < (1u << others); ++bits) {
    for (std::uint64_t installed : versions) {
      if (!Holds(probe, installed, bits)) continue;
      if (installed < fileVersion) {
        ever = true;
      } else if (installed > fileVersion && others == 0) {
        // The same version passing is harmless ("<=" the file's own): the
        // component finds such an installation current.
        if (!passesNotOlder) lowestNotOlder = installed;
        passesNotOlder = true;
        highestNotOlder = installed;
      }
    }
  }
  const std::wstring own = file.name + L" " + FormatVersion(fileVersion);
  if (!ever) {
    return L"no installation older than " + own + L" passes the check, and the component takes the file only over "
           L"an older one: it is never taken";
  }
  if (passesNotOlder) {
    std::wstring upTo = L" up to " + FormatVersion(highestNotOlder);
    if (highestNotOlder == kHighestVersion) {
      upTo = L" on";
    } else if (std::find(bounds.begin(), bounds.end(), highestNotOlder + 1) != bounds.end()) {
      upTo = L" to below " + FormatVersion(highestNotOlder + 1);
    }
    return L"it passes installed versions from " + FormatVersion(lowestNotOlder) + upTo +
           L", which are newer than " + own + L": the component never takes the file over them; is the "
           L"version in the check the file's own?";
  }
  return std::wstring();
}

}  // namespace release
