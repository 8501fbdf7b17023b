#pragma once
// The dry run's report: what the manifest walk decides for one installation,
// printed per module and file as the walk decides it, with the conditions
// and their values, the chosen variants and the versions compared.

#include <cstdint>
#include <string>
#include <vector>

#include "manifest/parse_result.h"
#include "manifest/walk_observer.h"
#include "release/console.h"
#include "release/explain_facts.h"

namespace release {

class ExplainPrinter final : public manifest::WalkObserver {
 public:
  explicit ExplainPrinter(Console& console) : console_(console) {}

  void OnModule(const std::wstring& module, bool present) override;
  void OnFileSection(manifest::SectionKind kind, const std::wstring& section, const std::wstring& name,
                     const std::wstring& module, bool present) override;
  void OnCondition(const manifest::ConditionReport& report) override;
  void OnVariant(const std::wstring& section, std::uint32_t nBranch, std::optional<std::uint32_t> nSel) override;
  void OnVersion(const manifest::VersionReport& report) override;
  void OnFileDecided(const manifest::FileEntry& entry, manifest::FileDecision decision) override;
  void OnActionRefused(const std::vector<std::wstring>& arguments) override;
  void OnRollout(const manifest::RolloutReport& report) override;
  void OnWalkEnd(manifest::WalkEnd end, const std::wstring& module) override;

  // What follows the walk: the actions and handlers of the files taken, and
  // the totals.
  void PrintResult(const manifest::ParseResult& result);

  bool Loaded() const { return loaded_; }

 private:
  void Print(int depth, const std::wstring& text);
  void FlushPending(int depth);

  Console& console_;
  int fileDepth_ = 1;  // 1 inside a module, 2 inside a file
  bool loaded_ = true;
  // Reports made while a condition was evaluated, printed under it.
  std::vector<std::wstring> pending_;
  // How the last file compared with its installed copy.
  Standing lastStanding_ = Standing::kOlder;
  // Program files taken that are in use now.
  std::vector<std::wstring> inUsePrograms_;
};

}  // namespace release
