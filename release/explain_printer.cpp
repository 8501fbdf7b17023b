/*
 * Turns the manifest walk's callbacks into indented console lines as they arrive, then sums up the
 * outcome from the parse result. Reports made while a condition is evaluated arrive before the
 * condition's own result, so they wait in pending_ and are printed beneath it. The walk's own
 * version test is printed at once and leaves its standing in lastStanding_ for the decision line
 * that follows. PrintResult belongs after the walk, because it also uses the in-use program names
 * that OnFileDecided gathered.
 */
#include "release/explain_printer.h"

#include <windows.h>

#include <cwchar>

#include "foundation/files/path_string.h"
#include "manifest/condition_function_installed.h"
#include "manifest/rollout_bucket.h"
#include "release/ansi_text.h"
#include "release/condition_check.h"
#include "release/explain_facts.h"
#include "release/release_file.h"

namespace release {
namespace {

// The %g format keeps six significant digits and drops trailing zeros: 1.0 prints as 1, 0.25 as
// 0.25, and 1234567 as 1.23457e+06.
std::wstring Value(double value) {
  wchar_t buffer[64] = {};
  std::swprintf(buffer, 64, L"%g", value);
  return buffer;
}

// Zero is read as "no size in the manifest", not as an empty file. Such a file also adds nothing
// to the byte total in PrintResult, so that total can be lower than the real download.
std::wstring Size(std::uint32_t size) { return size == 0 ? L"size not given" : std::to_wstring(size) + L" bytes"; }

}  // namespace

// Two spaces per level: depth 0 starts at the margin, depth 2 is indented by four spaces.
void ExplainPrinter::Print(int depth, const std::wstring& text) {
  console_.Line(std::wstring(static_cast<std::size_t>(depth) * 2, L' ') + text);
}

// Emptying the list here ties each report to one condition; otherwise it would be printed again
// under the next one.
void ExplainPrinter::FlushPending(int depth) {
  for (const std::wstring& line : pending_) Print(depth, line);
  pending_.clear();
}

void ExplainPrinter::OnModule(const std::wstring& module, bool present) {
  // Conditions of the module itself are printed at depth 1, until OnFileSection moves the depth to
  // 2 for those of a file.
  fileDepth_ = 1;
  Print(0, L"module " + module + (present ? L"" : L": no such section, the module fails"));
}

void ExplainPrinter::OnFileSection(manifest::SectionKind kind, const std::wstring& section, const std::wstring& name,
                                   const std::wstring&, bool present) {
  // Reports that no condition has claimed belong to what came before; left in place, they would
  // show up under this file's first condition.
  pending_.clear();
  const wchar_t* what = kind == manifest::SectionKind::kLibrary   ? L"library "
                        : kind == manifest::SectionKind::kProgram ? L"program "
                                                                  : L"hotfix ";
  Print(1, what + (kind == manifest::SectionKind::kHotfix ? name : section) +
               (present ? L"" : L": no such section, the module fails"));
  fileDepth_ = 2;
}

void ExplainPrinter::OnCondition(const manifest::ConditionReport& report) {
  std::wstring line = report.key + L" " + report.text + L": ";
  if (report.evaluated) {
    line += std::wstring(report.holds ? L"true" : L"false") + L" (value " + Value(report.value) + L")";
  } else {
    // An expression that fails to evaluate has no value to show, so the error text takes its place
    // and the line says how the walk treats it.
    line += L"error \"" + ThreadAnsiToWide(report.error) + L"\", which counts as false";
  }
  // The condition goes first and its held reports follow one level deeper, although they reached
  // this class earlier.
  Print(fileDepth_, line);
  FlushPending(fileDepth_ + 1);
}

void ExplainPrinter::OnVariant(const std::wstring&, std::uint32_t nBranch, std::optional<std::uint32_t> nSel) {
  // The test asks whether a number is there, not what it is, so a chosen variant 0 is still
  // reported as chosen.
  if (nSel) {
    Print(fileDepth_, L"variant " + std::to_wstring(*nSel) + L" chosen (branch=" + std::to_wstring(nBranch) + L")");
  } else {
    Print(fileDepth_, L"no variant applies (branch=" + std::to_wstring(nBranch) + L")");
  }
}

void ExplainPrinter::OnVersion(const manifest::VersionReport& report) {
  const std::wstring compared = FormatVersion(report.installed) + L" " + report.op + L" " +
                                FormatVersion(report.offered) + L": " + (report.holds ? L"true" : L"false");
  // The source "file" marks the walk's own comparison of the installed file with the offered one,
  // which belongs to no condition and is printed now. Reports with another source were made inside
  // a condition and wait for OnCondition.
  if (report.source == L"file") {
    // Kept beyond this line because the later kAlreadyCurrent decision does not say whether the
    // installed file is the same or newer.
    lastStanding_ = StandingOf(report.installed, report.offered);
    const wchar_t* standing = lastStanding_ == Standing::kOlder  ? L"older, so it is taken"
                              : lastStanding_ == Standing::kSame ? L"the same version, so it is skipped"
                                                                 : L"newer than offered, so it is skipped";
    Print(fileDepth_, L"installed " + FormatVersion(report.installed) + L" (" + VersionSource(report) +
                          L") < offered " + FormatVersion(report.offered) + L": " + standing);
    return;
  }
  pending_.push_back(report.source + L": installed " + compared + L" (" + VersionSource(report) + L")");
}

void ExplainPrinter::OnFileDecided(const manifest::FileEntry& entry, manifest::FileDecision decision) {
  switch (decision) {
    case manifest::FileDecision::kTaken: {
      std::wstring line = L"=> download " + KindName(entry.kind);
      if (!entry.version.empty()) line += L" " + entry.version;
      const std::wstring target = path::Join(entry.path, entry.targetName);
      line += L" from " + entry.url + L" (" + Size(entry.size) + L", crc " + (entry.crc.empty() ? L"none" : entry.crc) +
              L") into " + target;
      Print(fileDepth_, line);
      // Looks at the target at this moment, so the answer can differ by the time of a real update
      // run.
      if (InUseNow(target)) {
        const bool program = entry.kind == manifest::kFileProgram || entry.kind == manifest::kFileHotfix;
        Print(fileDepth_ + 1, program ? L"in use now: the program files of this run are replaced at the next restart"
                                      : L"in use now: it cannot be replaced while it is, and the old version stays");
        // Just program and hotfix files are remembered, since PrintResult uses the names to say
        // that the program set waits for a restart. A file of another kind that is in use keeps
        // its old version instead.
        if (program) inUsePrograms_.push_back(entry.targetName);
      }
      break;
    }
    case manifest::FileDecision::kCheckFalse:
      Print(fileDepth_, L"=> skipped: its check is false");
      break;
    case manifest::FileDecision::kNoAddress:
      Print(fileDepth_, L"=> skipped: no url (and no variant chosen), so the section gives no file");
      break;
    case manifest::FileDecision::kAlreadyCurrent:
      // This one decision covers both an equal and a newer installed file; the standing left by
      // OnVersion tells them apart.
      Print(fileDepth_, lastStanding_ == Standing::kNewer ? L"=> skipped: the installed file is newer than offered"
                                                          : L"=> skipped: the installed file is current");
      break;
    case manifest::FileDecision::kHotfixStop:
      Print(fileDepth_, L"=> not taken, and the hotfix list ends here");
      break;
    case manifest::FileDecision::kRefused:
      Print(fileDepth_, L"=> refused, " + entry.refusal + L": an update run reports it as a failed file");
      break;
  }
}

void ExplainPrinter::OnActionRefused(const std::vector<std::wstring>& arguments) {
  std::wstring call = L"act(";
  // Rebuilds the call as it would be written: the arguments a and b give act("a", "b"), with the
  // closing bracket added on the next line. No arguments give act().
  for (std::size_t i = 0; i < arguments.size(); ++i) call += (i > 0 ? L", \"" : L"\"") + arguments[i] + L"\"";
  pending_.push_back(call + L") would run here during the walk; not run, counted as 0");
}

void ExplainPrinter::OnRollout(const manifest::RolloutReport& report) {
  const std::wstring first = L"the first " + rollout::FormatPercent(report.hundredths) + L"%";
  // The order of the tests matters. A ring policy settles the question without a bucket, so it
  // comes first; next comes a machine without a number, for which there is no bucket to show; what
  // remains can be explained by bucket and salt.
  if (report.byRing) {
    pending_.push_back(L"rollout: the RolloutRing policy " + std::to_wstring(report.ring) + L" puts this machine " +
                       (report.inside ? L"inside " + first : L"outside " + first + L", so not yet") +
                       L", whatever its bucket");
    return;
  }
  if (!report.numbered) {
    pending_.push_back(L"rollout: this machine has no machine number (the component makes one at its first "
                       L"rollout check, where it may write HKLM), so it is outside " + first + L" for now");
    return;
  }
  pending_.push_back(L"rollout: bucket " + rollout::FormatBucket(report.bucket) + L" of " +
                     rollout::FormatBucket(rollout::kBuckets) + L" for salt " + report.salt + L": " +
                     (report.inside ? L"inside " + first : L"outside " + first + L", so not yet"));
}

void ExplainPrinter::OnWalkEnd(manifest::WalkEnd end, const std::wstring& module) {
  switch (end) {
    case manifest::WalkEnd::kComplete:
      break;
    case manifest::WalkEnd::kNotLoaded:
      // Nothing is printed for a manifest that could not be loaded; the caller finds out through
      // Loaded().
      loaded_ = false;
      break;
    case manifest::WalkEnd::kNoModules:
      Print(0, L"the manifest names no modules ([main] module= is missing or empty): nothing is taken");
      break;
    case manifest::WalkEnd::kStoppedAtModule:
      Print(0, L"the walk stops at module " + module +
                   L": a section it names is missing, so later modules and the hotfix section are not read");
      // Files of earlier modules have already been printed as downloads by now, so this line has
      // to take those statements back.
      Print(0, L"an update run takes no file of a manifest that stops short: none of the files above is downloaded");
      break;
  }
}

void ExplainPrinter::PrintResult(const manifest::ParseResult& result) {
  // Sizes are 32-bit, but their sum may not be: two files of 3,000,000,000 bytes already pass the
  // 32-bit limit, hence the 64-bit total.
  std::uint64_t bytes = 0;
  for (const manifest::FileEntry& entry : result.libFiles.Entries()) bytes += entry.size;
  bool actionHeader = false;
  for (const manifest::FileEntry& entry : result.binFiles.Entries()) {
    bytes += entry.size;
    const manifest::ActionRecord* action = result.FindAction(entry.fileName);
    // The size was added before this test, so files without an action still count in the total.
    if (action == nullptr) continue;
    // The heading waits for the first file that has an action, and is left out when none has.
    if (!actionHeader) {
      Print(0, L"after the program files are replaced (not when they wait for a restart), not run here:");
      actionHeader = true;
    }
    Print(1, entry.fileName + L": " + action->action +
                 (entry.kind == manifest::kFileUpdatePack ? L" (an update pack: the action runner passes it over)"
                                                          : std::wstring()));
    // An action the component would do nothing with, as pack refuses it.
    const ConditionFinding finding = CheckCondition(action->action);
    // An empty reason means the check found nothing to object to.
    if (!finding.reason.empty()) Print(2, L"at column " + std::to_wstring(finding.column) + L": " + finding.reason);
  }
  for (const auto& notify : result.notifies) Print(0, L"after the library stage, " + notify.first + L" notifies " + notify.second);
  for (const auto& combine : result.combines) {
    Print(0, L"the difference file " + combine.first + L" is combined by " + combine.second);
  }
  // Picks the noun by number: 1 gives "1 library file", while 0 and 2 give "0 library files" and
  // "2 library files".
  const auto count = [](std::size_t n, const wchar_t* one, const wchar_t* many) {
    return std::to_wstring(n) + L" " + (n == 1 ? one : many);
  };
  std::wstring refused;
  // The refused part stays empty when nothing was refused, so the summary does not mention it.
  if (!result.refused.Empty()) refused = L", " + std::to_wstring(result.refused.Count()) + L" refused";
  Print(0, L"summary: " + count(result.libFiles.Count(), L"library file", L"library files") + L" and " +
               count(result.binFiles.Count(), L"program-stage file", L"program-stage files") +
               L" would be downloaded (" + std::to_wstring(bytes) + L" bytes)" + refused +
               L"; nothing was downloaded, written or started");
  // The names come from the walk, but the result decides what is downloaded: with no program-stage
  // file in it nothing would be replaced, and the line is left out.
  if (!inUsePrograms_.empty() && !result.binFiles.Empty()) {
    std::wstring names;
    for (const std::wstring& name : inUsePrograms_) names += (names.empty() ? L"" : L", ") + name;
    Print(0, L"the program files would be replaced only at the next restart: " + names + L" in use now");
  }
}

}  // namespace release
