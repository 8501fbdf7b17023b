/*
 * Turns the text values of a loaded INI document into typed ones. The readers rest on Find, whose
 * null result separates a missing key from an empty value, and each reader picks its own answer
 * for null. Paths can be read in two ways: ReadPath only expands the macro, while ReadCheckedPath
 * can also say why a path is refused. CheckCondition evaluates an expression and reports the
 * outcome to the walk's observer, if there is one.
 */
#include "manifest/manifest.h"

#include "foundation/base/ascii.h"
#include "manifest/evaluate_condition.h"
#include "manifest/path_macro.h"
#include "manifest/version_value.h"
#include "manifest/walk_observer.h"

namespace manifest {

std::wstring NumberedKey(const wchar_t* stem, std::uint32_t index) { return stem + std::to_wstring(index); }

std::vector<std::wstring> SplitList(const std::wstring& text) {
  std::vector<std::wstring> items;
  std::size_t start = 0;
  // Runs once more when start equals the size, so a comma at the very end adds no item. For "a,,b"
  // start goes 0, 2, 3, 5: the empty stretch at 2 adds nothing, and 5 is past the size of 4.
  while (start <= text.size()) {
    std::size_t comma = text.find(L',', start);
    if (comma == std::wstring::npos) comma = text.size();
    if (comma > start) items.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return items;
}

const std::wstring* Manifest::Find(const std::wstring& section, const std::wstring& key) {
  return document_.FindValue(section.c_str(), key.c_str());
}

bool Manifest::HasValue(const std::wstring& section, const std::wstring& key) { return Find(section, key) != nullptr; }

std::vector<std::wstring> Manifest::ReadList(const std::wstring& section, const std::wstring& key) {
  const std::wstring* value = Find(section, key);
  return value ? SplitList(*value) : std::vector<std::wstring>();
}

std::uint32_t Manifest::ReadUInt(const std::wstring& section, const std::wstring& key, std::uint32_t missing) {
  const std::wstring* value = Find(section, key);
  // A key that is present but empty goes to ToUInt and does not read as `missing`.
  return value ? ZRIni::ToUInt(*value) : missing;
}

std::uint64_t Manifest::ReadVersion(const std::wstring& section, const std::wstring& key) {
  const std::wstring* value = Find(section, key);
  return value ? ParseVersion(*value) : 0;
}

std::wstring Manifest::ReadCrc(const std::wstring& section, const std::wstring& key) {
  const std::wstring* value = Find(section, key);
  return value ? ascii::ToLower(*value) : std::wstring();
}

std::wstring Manifest::ReadText(const std::wstring& section, const std::wstring& key) {
  const std::wstring* value = Find(section, key);
  return value ? *value : std::wstring();
}

std::wstring Manifest::ReadPath(const std::wstring& section, const std::wstring& key, const std::wstring& missing) {
  const std::wstring* value = Find(section, key);
  if (value == nullptr) return missing;
  std::wstring path = *value;
  ExpandPathMacro(path);
  return path;
}

std::wstring Manifest::ReadCheckedPath(const std::wstring& section, const std::wstring& key, std::wstring* problem,
                                       const std::wstring& missing) {
  // Cleared first, so a reason left from an earlier read cannot be taken for this key's, even when
  // the key is missing.
  problem->clear();
  const std::wstring* value = Find(section, key);
  if (value == nullptr) return missing;
  std::wstring path = *value;
  std::wstring reason;
  if (!ExpandManifestPath(path, &reason)) *problem = key + L" \"" + *value + L"\": " + reason;
  return path;
}

std::wstring Manifest::ReadCondition(const std::wstring& section, const std::wstring& key) {
  return ReadText(section, key);
}

ConditionState Manifest::CheckCondition(const std::wstring& section, const std::wstring& key) {
  const std::wstring* value = Find(section, key);
  if (value == nullptr) return ConditionState::kMissing;
  WalkObserver* observer = CurrentWalkObserver();
  ConditionReport report;
  // Only a ConditionError counts as a false condition; any other exception leaves the function
  // before the observer is told.
  try {
    report.value = condition::ConditionValue(value->c_str());
    report.evaluated = true;
    report.holds = condition::IsTrueValue(report.value);
  } catch (const condition::ConditionError& error) {
    if (observer) report.error = error.what();
  }
  if (observer) {
    report.section = section;
    report.key = key;
    report.text = *value;
    observer->OnCondition(report);
  }
  return report.holds ? ConditionState::kTrue : ConditionState::kFalse;
}

}  // namespace manifest
