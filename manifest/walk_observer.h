#pragma once
// Watching a manifest walk decide. A tool that explains a manifest to a
// person (the release tool's dry run) installs an observer on its thread;
// the walk, the condition checks and the version functions then tell it what
// they read and decide, as they decide it. The component itself never
// installs one, and without one every report is skipped.
//
// While an observer is installed the walk is a dry run: an "act" call met in
// a condition is refused (value 0) and reported instead of performed.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "manifest/file_entry.h"

namespace manifest {

enum class SectionKind { kLibrary, kProgram, kHotfix };

// What became of one file the walk looked at.
enum class FileDecision {
  kTaken,           // appended to the library or program list
  kCheckFalse,      // its "check" is false, or cannot be evaluated
  kNoAddress,       // no "url" and no chosen variant: the section gives no file
  kAlreadyCurrent,  // the installed file is not older than the offered version
  kHotfixStop,      // a hotfix not taken: it ends the hotfix list
  kRefused,         // it names what a manifest may not (FileEntry::refusal): a run reports it as failed
};

// How a walk ended.
enum class WalkEnd {
  kComplete,        // every module and the hotfix section were read
  kNotLoaded,       // the manifest file could not be read
  kNoModules,       // "main"/"module" is missing or empty
  kStoppedAtModule  // a module failed (a missing section); later ones were not read
};

struct ConditionReport {
  std::wstring section;
  std::wstring key;
  std::wstring text;
  bool evaluated = false;  // false: the evaluator raised an error, which counts as false
  double value = 0.0;
  std::string error;       // the evaluator's message when not evaluated
  bool holds = false;
};

struct VersionReport {
  std::wstring source;  // "fbv", "flv", "f3v", or "file" for the walk's own newer-than test
  std::uint32_t kind = 0;  // the entry's kind for the walk's own test
  std::wstring path;    // the installed file, expanded
  std::uint64_t installed = 0;
  std::wstring op;
  std::uint64_t offered = 0;
  bool holds = false;
};

// One rollout(PERCENT, "SALT") call: this machine's bucket for the salt and
// whether it lies inside the first PERCENT.
struct RolloutReport {
  std::wstring salt;
  std::uint32_t hundredths = 0;  // PERCENT in hundredths
  bool numbered = false;         // false: the machine has no machine number, so it is outside
  std::uint32_t bucket = 0;
  bool inside = false;
  // The machine's RolloutRing policy decided, not its bucket (0 to 100).
  bool byRing = false;
  std::uint32_t ring = 0;
};

class WalkObserver {
 public:
  virtual ~WalkObserver() = default;
  virtual void OnModule(const std::wstring& /*module*/, bool /*present*/) {}
  // A library or program section, or one numbered hotfix (name is then its
  // file name), is about to be read.
  virtual void OnFileSection(SectionKind /*kind*/, const std::wstring& /*section*/, const std::wstring& /*name*/,
                             const std::wstring& /*module*/, bool /*present*/) {}
  virtual void OnCondition(const ConditionReport& /*report*/) {}
  virtual void OnVariant(const std::wstring& /*section*/, std::uint32_t /*nBranch*/,
                         std::optional<std::uint32_t> /*nSel*/) {}
  virtual void OnVersion(const VersionReport& /*report*/) {}
  virtual void OnFileDecided(const FileEntry& /*entry*/, FileDecision /*decision*/) {}
  virtual void OnActionRefused(const std::vector<std::wstring>& /*arguments*/) {}
  virtual void OnRollout(const RolloutReport& /*report*/) {}
  virtual void OnWalkEnd(WalkEnd /*end*/, const std::wstring& /*module*/) {}
};

// The observer of the calling thread, or null.
WalkObserver* CurrentWalkObserver();

// Installs an observer on the calling thread for the life of the scope.
class ScopedWalkObserver {
 public:
  explicit ScopedWalkObserver(WalkObserver& observer);
  ~ScopedWalkObserver();
  ScopedWalkObserver(const ScopedWalkObserver&) = delete;
  ScopedWalkObserver& operator=(const ScopedWalkObserver&) = delete;

 private:
  WalkObserver* previous_;
};

}  // namespace manifest
