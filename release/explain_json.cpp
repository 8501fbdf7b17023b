/*
 * Collects the callbacks of a manifest walk into a JSON tree. OnModule and OnFileSection open an
 * entry; OnVersion, OnRollout and OnActionRefused gather findings, which the following OnCondition
 * attaches to its condition; OnFileDecided or the next opening closes the file through CloseFile.
 * OnWalkEnd records how the walk ended, and Document, called after it, joins all this with the
 * ParseResult. The callbacks share file_, its inFile_ flag, the pending arrays and lastStanding_,
 * so they must arrive in walk order.
 */
#include "release/explain_json.h"

#include "foundation/files/path_string.h"
#include "manifest/rollout_bucket.h"
#include "release/ansi_text.h"
#include "release/condition_check.h"
#include "release/release_file.h"

namespace release {
namespace {

JsonValue Version(std::uint64_t packed) { return JsonValue::String(FormatVersion(packed)); }

const wchar_t* StandingName(Standing standing) {
  switch (standing) {
    case Standing::kOlder: return L"older";
    case Standing::kSame: return L"same";
    case Standing::kNewer: break;
  }
  return L"newer";
}

}  // namespace

void ExplainJson::OnModule(const std::wstring& module, bool present) {
  // Closing comes before the new module is pushed, since CloseFile appends to modules_.back(): a
  // file left open would otherwise be listed under the wrong module.
  if (inFile_) CloseFile(L"not decided", JsonValue::Null());
  Module m;
  m.name = module;
  m.present = present;
  modules_.push_back(std::move(m));
}

void ExplainJson::OnFileSection(manifest::SectionKind kind, const std::wstring& section, const std::wstring& name,
                                const std::wstring&, bool present) {
  if (inFile_) CloseFile(L"not decided", JsonValue::Null());
  // Hotfixes belong to no module: they gather in one entry of their own.
  if (kind == manifest::SectionKind::kHotfix && !inHotfixes_) {
    modules_.push_back(Module{L"hotfix", true, JsonValue::Array()});
    inHotfixes_ = true;
  }
  // Files met before any module go into a nameless entry, because CloseFile calls back() on
  // modules_, which is undefined for an empty vector.
  if (modules_.empty()) modules_.push_back(Module{std::wstring(), true, JsonValue::Array()});
  file_ = File();
  file_.kind = kind == manifest::SectionKind::kLibrary   ? L"library"
               : kind == manifest::SectionKind::kProgram ? L"program"
                                                         : L"hotfix";
  file_.section = section;
  file_.name = name;
  file_.present = present;
  inFile_ = true;
  // Findings that no OnCondition collected are dropped here, so they cannot turn up under this
  // file.
  pendingVersions_ = JsonValue::Array();
  pendingActions_ = JsonValue::Array();
  pendingRollouts_ = JsonValue::Array();
  // A missing section gets its decision at once; a later CloseFile for it finds inFile_ false and
  // does nothing.
  if (!present) CloseFile(L"no such section", JsonValue::Null());
}

// Takes over what the pending arrays have gathered: two OnVersion calls for a condition followed
// by this one give it a versions array of two entries. An unevaluated condition carries a null
// value and the message as its error; an evaluated one has a null error.
void ExplainJson::OnCondition(const manifest::ConditionReport& report) {
  const std::wstring message = ThreadAnsiToWide(report.error);
  JsonValue condition = JsonValue::Object();
  condition.Set(L"key", JsonValue::String(report.key))
      .Set(L"text", JsonValue::String(report.text))
      .Set(L"evaluated", JsonValue::Bool(report.evaluated))
      .Set(L"value", report.evaluated ? JsonValue::Real(report.value) : JsonValue::Null())
      .Set(L"holds", JsonValue::Bool(report.holds))
      .Set(L"error", report.evaluated ? JsonValue::Null() : JsonValue::String(message))
      .Set(L"versions", std::move(pendingVersions_))
      .Set(L"rollouts", std::move(pendingRollouts_))
      .Set(L"actionsNotRun", std::move(pendingActions_));
  // The arrays were moved from above, so fresh ones are assigned before the next condition adds to
  // them.
  pendingVersions_ = JsonValue::Array();
  pendingActions_ = JsonValue::Array();
  pendingRollouts_ = JsonValue::Array();
  file_.conditions.Push(std::move(condition));
}

// What each rollout() of the condition found, as the text's rollout lines.
void ExplainJson::OnRollout(const manifest::RolloutReport& report) {
  // The ring decides without the machine's number; otherwise its bucket
  // does, and a machine without a number is outside.
  const bool byBucket = !report.byRing;
  // Fields that played no part are null: with byRing set, ring is a number while numbered and
  // bucket are null; a machine without a number gives ring null, numbered false and bucket null.
  JsonValue found = JsonValue::Object();
  found.Set(L"salt", JsonValue::String(report.salt))
      .Set(L"percent", JsonValue::String(rollout::FormatPercent(report.hundredths)))
      .Set(L"ring", report.byRing ? JsonValue::Number(report.ring) : JsonValue::Null())
      .Set(L"numbered", byBucket ? JsonValue::Bool(report.numbered) : JsonValue::Null())
      .Set(L"bucket", byBucket && report.numbered ? JsonValue::Number(report.bucket) : JsonValue::Null())
      .Set(L"buckets", JsonValue::Number(rollout::kBuckets))
      .Set(L"inside", JsonValue::Bool(report.inside));
  pendingRollouts_.Push(std::move(found));
}

// A later call for the same file replaces the variant, and an empty nSel is written as a null
// "chosen".
void ExplainJson::OnVariant(const std::wstring&, std::uint32_t nBranch, std::optional<std::uint32_t> nSel) {
  JsonValue variant = JsonValue::Object();
  variant.Set(L"branch", JsonValue::Number(nBranch)).Set(L"chosen", nSel ? JsonValue::Number(*nSel) : JsonValue::Null());
  file_.variant = std::move(variant);
}

void ExplainJson::OnVersion(const manifest::VersionReport& report) {
  JsonValue version = JsonValue::Object();
  version.Set(L"function", JsonValue::String(report.source))
      .Set(L"path", JsonValue::String(report.path))
      .Set(L"installed", Version(report.installed))
      .Set(L"operator", JsonValue::String(report.op))
      .Set(L"offered", Version(report.offered))
      .Set(L"holds", JsonValue::Bool(report.holds))
      .Set(L"readFrom", JsonValue::String(VersionSource(report)));
  // This comparison belongs to the file, not to a condition. Its standing is also kept in
  // lastStanding_, which OnFileDecided reads to choose the words for kAlreadyCurrent, so this call
  // has to come before that decision.
  if (report.source == L"file") {
    lastStanding_ = StandingOf(report.installed, report.offered);
    version.Set(L"standing", JsonValue::String(StandingName(lastStanding_)));
    file_.version = std::move(version);
    return;
  }
  pendingVersions_.Push(std::move(version));
}

void ExplainJson::OnFileDecided(const manifest::FileEntry& entry, manifest::FileDecision decision) {
  switch (decision) {
    case manifest::FileDecision::kTaken: {
      const std::wstring target = path::Join(entry.path, entry.targetName);
      const bool inUse = InUseNow(target);
      const bool program = entry.kind == manifest::kFileProgram || entry.kind == manifest::kFileHotfix;
      // A library in use shows it in its download but is not added here, since this list feeds
      // atNextRestart in the summary.
      if (inUse && program) inUsePrograms_.push_back(entry.targetName);
      JsonValue download = JsonValue::Object();
      download.Set(L"kind", JsonValue::String(KindName(entry.kind)))
          .Set(L"version", StringOrNull(entry.version))
          .Set(L"url", JsonValue::String(entry.url))
          .Set(L"size", JsonValue::Number(entry.size))
          .Set(L"crc", StringOrNull(entry.crc))
          .Set(L"target", JsonValue::String(target))
          .Set(L"inUse", JsonValue::Bool(inUse));
      CloseFile(L"taken", std::move(download));
      return;
    }
    case manifest::FileDecision::kCheckFalse: CloseFile(L"check false", JsonValue::Null()); return;
    case manifest::FileDecision::kNoAddress: CloseFile(L"no url", JsonValue::Null()); return;
    case manifest::FileDecision::kAlreadyCurrent:
      // Both outcomes leave the download null; installed 3.0 against offered 2.0 reads "newer than
      // offered", equal versions read "current".
      CloseFile(lastStanding_ == Standing::kNewer ? L"newer than offered" : L"current", JsonValue::Null());
      return;
    case manifest::FileDecision::kHotfixStop: CloseFile(L"hotfix list ends", JsonValue::Null()); return;
    // A run reports it as a failed file; the reason is the same words the
    // text output gives.
    case manifest::FileDecision::kRefused: CloseFile(L"refused: " + entry.refusal, JsonValue::Null()); return;
  }
}

// A refused call becomes one array of its arguments, so two calls with two arguments give
// actionsNotRun two arrays of two strings.
void ExplainJson::OnActionRefused(const std::vector<std::wstring>& arguments) {
  JsonValue call = JsonValue::Array();
  for (const std::wstring& argument : arguments) call.Push(JsonValue::String(argument));
  pendingActions_.Push(std::move(call));
}

void ExplainJson::OnWalkEnd(manifest::WalkEnd end, const std::wstring& module) {
  // The last file has no following section to close it; without this an undecided one would be
  // missing from the document.
  if (inFile_) CloseFile(L"not decided", JsonValue::Null());
  switch (end) {
    case manifest::WalkEnd::kComplete: walkEnd_ = L"complete"; break;
    case manifest::WalkEnd::kNotLoaded: walkEnd_ = L"not loaded"; break;
    case manifest::WalkEnd::kNoModules: walkEnd_ = L"no modules"; break;
    case manifest::WalkEnd::kStoppedAtModule:
      walkEnd_ = L"stopped at a missing section";
      stoppedAt_ = module;
      break;
  }
}

// The first decision wins: inFile_ is cleared at once, so a second call changes nothing. The
// contents of file_ are moved out, which is why OnFileSection assigns a new File before reuse.
void ExplainJson::CloseFile(const std::wstring& decision, JsonValue download) {
  if (!inFile_) return;
  inFile_ = false;
  JsonValue file = JsonValue::Object();
  file.Set(L"kind", JsonValue::String(file_.kind))
      .Set(L"section", JsonValue::String(file_.section))
      .Set(L"name", JsonValue::String(file_.name))
      .Set(L"present", JsonValue::Bool(file_.present))
      .Set(L"conditions", std::move(file_.conditions))
      .Set(L"variant", std::move(file_.variant))
      .Set(L"version", std::move(file_.version))
      .Set(L"decision", JsonValue::String(decision))
      .Set(L"download", std::move(download));
  modules_.back().files.Push(std::move(file));
}

JsonValue ExplainJson::Document(JsonValue head, const manifest::ParseResult& result) const {
  JsonValue modules = JsonValue::Array();
  for (const Module& m : modules_) {
    JsonValue module = JsonValue::Object();
    module.Set(L"name", JsonValue::String(m.name)).Set(L"present", JsonValue::Bool(m.present)).Set(L"files", m.files);
    modules.Push(std::move(module));
  }
  JsonValue actions = JsonValue::Array();
  // The total covers libraries and programs alike: one library of 300 bytes and programs of 500
  // and 200 give 1000.
  std::uint64_t bytes = 0;
  for (const manifest::FileEntry& entry : result.libFiles.Entries()) bytes += entry.size;
  for (const manifest::FileEntry& entry : result.binFiles.Entries()) {
    bytes += entry.size;
    const manifest::ActionRecord* action = result.FindAction(entry.fileName);
    if (action == nullptr) continue;
    JsonValue record = JsonValue::Object();
    const ConditionFinding finding = CheckCondition(action->action);
    record.Set(L"file", JsonValue::String(entry.fileName))
        .Set(L"action", JsonValue::String(action->action))
        .Set(L"problem", StringOrNull(finding.reason));
    actions.Push(std::move(record));
  }
  JsonValue notifies = JsonValue::Array();
  for (const auto& notify : result.notifies) {
    JsonValue record = JsonValue::Object();
    record.Set(L"file", JsonValue::String(notify.first)).Set(L"handler", JsonValue::String(notify.second));
    notifies.Push(std::move(record));
  }
  JsonValue combines = JsonValue::Array();
  for (const auto& combine : result.combines) {
    JsonValue record = JsonValue::Object();
    record.Set(L"file", JsonValue::String(combine.first)).Set(L"handler", JsonValue::String(combine.second));
    combines.Push(std::move(record));
  }
  JsonValue inUse = JsonValue::Array();
  for (const std::wstring& name : inUsePrograms_) inUse.Push(JsonValue::String(name));
  JsonValue summary = JsonValue::Object();
  // One program in use is enough for atNextRestart: with three programs taken and one held open it
  // is true, and inUse lists that one name. With no program in the result it is false, even if the
  // walk noted one in use.
  summary.Set(L"libraryFiles", JsonValue::Number(static_cast<std::int64_t>(result.libFiles.Count())))
      .Set(L"programFiles", JsonValue::Number(static_cast<std::int64_t>(result.binFiles.Count())))
      .Set(L"bytes", JsonValue::Number(static_cast<std::int64_t>(bytes)))
      .Set(L"atNextRestart", JsonValue::Bool(!inUsePrograms_.empty() && !result.binFiles.Empty()))
      .Set(L"inUse", std::move(inUse));
  head.Set(L"modules", std::move(modules))
      .Set(L"walk", JsonValue::String(walkEnd_))
      .Set(L"stoppedAt", StringOrNull(stoppedAt_))
      .Set(L"actions", std::move(actions))
      .Set(L"notifies", std::move(notifies))
      .Set(L"combines", std::move(combines))
      .Set(L"summary", std::move(summary));
  return head;
}

}  // namespace release
