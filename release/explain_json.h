#pragma once
// explain --json: the same walk as explain's text, kept as one JSON
// document: per module and file the conditions with their values and the
// version comparisons made while they were evaluated, the variant chosen,
// the walk's own version test, what became of the file and, when it is
// taken, what would be downloaded where.

#include <cstdint>
#include <string>
#include <vector>

#include "manifest/parse_result.h"
#include "manifest/walk_observer.h"
#include "release/explain_facts.h"
#include "release/json_writer.h"

namespace release {

class ExplainJson final : public manifest::WalkObserver {
 public:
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

  // The whole document, with what precedes the walk (head: manifest,
  // installation, signature, serial) and what follows it.
  JsonValue Document(JsonValue head, const manifest::ParseResult& result) const;

 private:
  // One file while the walk reads it; turned into JSON when it is decided.
  struct File {
    std::wstring kind;
    std::wstring section;
    std::wstring name;
    bool present = true;
    JsonValue conditions = JsonValue::Array();
    JsonValue variant = JsonValue::Null();
    JsonValue version = JsonValue::Null();
  };
  struct Module {
    std::wstring name;
    bool present = true;
    JsonValue files = JsonValue::Array();
  };

  void CloseFile(const std::wstring& decision, JsonValue download);

  std::vector<Module> modules_;
  bool inFile_ = false;
  bool inHotfixes_ = false;
  File file_;
  // Reports made while a condition was evaluated, kept with it.
  JsonValue pendingVersions_ = JsonValue::Array();
  JsonValue pendingActions_ = JsonValue::Array();
  JsonValue pendingRollouts_ = JsonValue::Array();
  Standing lastStanding_ = Standing::kOlder;
  std::wstring walkEnd_ = L"complete";
  std::wstring stoppedAt_;
  std::vector<std::wstring> inUsePrograms_;
};

}  // namespace release
