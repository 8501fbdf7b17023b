// Choosing the numbered variant of a module, library or program section.

#include <algorithm>
#include <functional>
#include <vector>

#include "foundation/base/ascii.h"
#include "foundation/files/log_file.h"
#include "manifest/manifest_parse.h"
#include "manifest/walk_observer.h"

namespace manifest {
namespace {

constexpr wchar_t kCheckStem[] = L"check";

// The index of a key named stem + decimal index (no leading zeros, letters
// of the stem in any case), when it is below limit.
std::optional<std::uint32_t> IndexOfNumberedKey(const std::wstring& name, const std::wstring& stem,
                                                std::uint32_t limit) {
  if (name.size() <= stem.size() || !ascii::EqualsNoCase(name.substr(0, stem.size()), stem)) return std::nullopt;
  const std::wstring digits = name.substr(stem.size());
  if (digits.size() > 10 || (digits.size() > 1 && digits[0] == L'0')) return std::nullopt;
  std::uint64_t index = 0;
  for (wchar_t c : digits) {
    if (c < L'0' || c > L'9') return std::nullopt;
    index = index * 10 + static_cast<std::uint64_t>(c - L'0');
  }
  if (index >= limit) return std::nullopt;
  return static_cast<std::uint32_t>(index);
}

// The indexes below limit whose "check<index>" key exists, ascending. Taken
// from the section's keys rather than by trying every index, so a garbage
// "branch" count costs no more than the keys that are really there.
std::vector<std::uint32_t> ExistingCheckIndexes(Manifest& manifest, const std::wstring& section,
                                                std::uint32_t limit) {
  std::vector<std::uint32_t> indexes;
  if (limit == 0 || !manifest.HasSection(section)) return indexes;
  const ZRIni::SectionHandle handle = manifest.document().Section(section.c_str());
  if (!handle) return indexes;
  for (const auto& key : handle.entry->second) {
    if (const auto index = IndexOfNumberedKey(key.first, kCheckStem, limit)) indexes.push_back(*index);
  }
  std::sort(indexes.begin(), indexes.end());
  return indexes;
}

// The first index whose condition is true; onFalse hears of every false one
// (an expression that cannot be evaluated counts as false).
std::optional<std::uint32_t> FirstTrueVariant(Manifest& manifest, const std::wstring& section,
                                              std::uint32_t nBranch,
                                              const std::function<void(const std::wstring&)>& onFalse) {
  for (std::uint32_t index : ExistingCheckIndexes(manifest, section, nBranch)) {
    const std::wstring key = NumberedKey(kCheckStem, index);
    if (manifest.CheckCondition(section, key) == ConditionState::kTrue) return index;
    onFalse(manifest.ReadCondition(section, key));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> ManifestWalk::CheckLibFileDiff(const std::wstring& section, std::uint32_t nBranch) {
  const auto chosen = FirstTrueVariant(manifest_, section, nBranch, [&](const std::wstring& condition) {
    GetLog()->WriteLog(L"CheckLibFileDiff: File = %s, Condition => %s Error", section.c_str(), condition.c_str());
  });
  if (chosen) {
    GetLog()->WriteLog(L"CheckLibFileDiff: nBranch = %d, nSel = %d", static_cast<int>(nBranch),
                       static_cast<int>(*chosen));
  }
  if (WalkObserver* observer = CurrentWalkObserver()) observer->OnVariant(section, nBranch, chosen);
  return chosen;
}

std::optional<std::uint32_t> ManifestWalk::CheckBinFileBranch(const std::wstring& section, std::uint32_t nBranch) {
  const auto chosen = FirstTrueVariant(manifest_, section, nBranch, [&](const std::wstring& condition) {
    GetLog()->WriteLog(L"CheckBinFileBranch: file = %s Conditions=>%s Error", section.c_str(), condition.c_str());
  });
  if (chosen) {
    GetLog()->WriteLog(L"CheckBinFileBranch: file = %s nBranch = %d nSel = %d", section.c_str(),
                       static_cast<int>(nBranch), static_cast<int>(*chosen));
  }
  if (WalkObserver* observer = CurrentWalkObserver()) observer->OnVariant(section, nBranch, chosen);
  return chosen;
}

}  // namespace manifest
