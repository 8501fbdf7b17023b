#include "release/explain_printer.h"

#include <windows.h>

#include <cwchar>

#include "foundation/base/text.h"
#include "foundation/files/path_string.h"
#include "manifest/condition_function_installed.h"
#include "manifest/rollout_bucket.h"
#include "release/release_file.h"

namespace release {
namespace {

std::wstring KindName(std::uint32_t kind) {
  switch (kind) {
    case manifest::kFileUpdatePack: return L"update pack (for the host to install)";
    case manifest::kFileFullLibrary: return L"full library";
    case manifest::kFileLibraryDiff: return L"library difference file";
    case manifest::kFileProgram: return L"program file";
    case manifest::kFileHotfix: return L"hotfix";
    default: return L"kind " + std::to_wstring(kind);
  }
}

std::wstring Value(double value) {
  wchar_t buffer[64] = {};
  std::swprintf(buffer, 64, L"%g", value);
  return buffer;
}

bool FileExists(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring Size(std::uint32_t size) { return size == 0 ? L"size not given" : std::to_wstring(size) + L" bytes"; }

}  // namespace

void ExplainPrinter::Print(int depth, const std::wstring& text) {
  console_.Line(std::wstring(static_cast<std::size_t>(depth) * 2, L' ') + text);
}

void ExplainPrinter::FlushPending(int depth) {
  for (const std::wstring& line : pending_) Print(depth, line);
  pending_.clear();
}

std::wstring ExplainPrinter::VersionSource(const manifest::VersionReport& report) const {
  const bool library = report.source == L"flv" || (report.source == L"file" && report.kind == manifest::kFileFullLibrary);
  if (report.source == L"f3v") return L"registry value " + path::FileNamePart(report.path);
  if (library) {
    std::uint64_t version = 0;
    if (ReadLibraryHeaderVersion(report.path, &version)) return L"library header of " + report.path;
    if (ReadRegistryVersion(path::FileNamePart(report.path), &version)) {
      return L"registry value " + path::FileNamePart(report.path) + L", " + report.path + L" has no valid header";
    }
    return FileExists(report.path) ? report.path + L" has no valid header and no registry value"
                                   : report.path + L" is missing and has no registry value";
  }
  if (!FileExists(report.path)) return report.path + L" is missing";
  return report.installed == 0 ? report.path + L" has no version resource" : L"version resource of " + report.path;
}

void ExplainPrinter::OnModule(const std::wstring& module, bool present) {
  fileDepth_ = 1;
  Print(0, L"module " + module + (present ? L"" : L": no such section, the module fails"));
}

void ExplainPrinter::OnFileSection(manifest::SectionKind kind, const std::wstring& section, const std::wstring& name,
                                   const std::wstring&, bool present) {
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
    std::wstring message;
    try {
      message = text::ToWide(report.error, text::kThreadAnsi);
    } catch (...) {
    }
    line += L"error \"" + message + L"\", which counts as false";
  }
  Print(fileDepth_, line);
  FlushPending(fileDepth_ + 1);
}

void ExplainPrinter::OnVariant(const std::wstring&, std::uint32_t nBranch, std::optional<std::uint32_t> nSel) {
  if (nSel) {
    Print(fileDepth_, L"variant " + std::to_wstring(*nSel) + L" chosen (branch=" + std::to_wstring(nBranch) + L")");
  } else {
    Print(fileDepth_, L"no variant applies (branch=" + std::to_wstring(nBranch) + L")");
  }
}

void ExplainPrinter::OnVersion(const manifest::VersionReport& report) {
  const std::wstring compared = FormatVersion(report.installed) + L" " + report.op + L" " +
                                FormatVersion(report.offered) + L": " + (report.holds ? L"true" : L"false");
  if (report.source == L"file") {
    Print(fileDepth_, L"installed " + FormatVersion(report.installed) + L" (" + VersionSource(report) +
                          L") < offered " + FormatVersion(report.offered) + L": " +
                          (report.holds ? L"older, so it is taken" : L"not older, so it is skipped"));
    return;
  }
  pending_.push_back(report.source + L": installed " + compared + L" (" + VersionSource(report) + L")");
}

void ExplainPrinter::OnFileDecided(const manifest::FileEntry& entry, manifest::FileDecision decision) {
  switch (decision) {
    case manifest::FileDecision::kTaken: {
      std::wstring line = L"=> download " + KindName(entry.kind);
      if (!entry.version.empty()) line += L" " + entry.version;
      line += L" from " + entry.url + L" (" + Size(entry.size) + L", crc " + (entry.crc.empty() ? L"none" : entry.crc) +
              L") into " + path::Join(entry.path, entry.targetName);
      Print(fileDepth_, line);
      break;
    }
    case manifest::FileDecision::kCheckFalse:
      Print(fileDepth_, L"=> skipped: its check is false");
      break;
    case manifest::FileDecision::kNoAddress:
      Print(fileDepth_, L"=> skipped: no url (and no variant chosen), so the section gives no file");
      break;
    case manifest::FileDecision::kAlreadyCurrent:
      Print(fileDepth_, L"=> skipped: the installed file is current");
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
  for (std::size_t i = 0; i < arguments.size(); ++i) call += (i > 0 ? L", \"" : L"\"") + arguments[i] + L"\"";
  pending_.push_back(call + L") would run here during the walk; not run, counted as 0");
}

void ExplainPrinter::OnRollout(const manifest::RolloutReport& report) {
  const std::wstring first = L"the first " + rollout::FormatPercent(report.hundredths) + L"%";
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
      loaded_ = false;
      break;
    case manifest::WalkEnd::kNoModules:
      Print(0, L"the manifest names no modules ([main] module= is missing or empty): nothing is taken");
      break;
    case manifest::WalkEnd::kStoppedAtModule:
      Print(0, L"the walk stops at module " + module +
                   L": a section it names is missing, so later modules and the hotfix section are not read");
      Print(0, L"an update run takes no file of a manifest that stops short: none of the files above is downloaded");
      break;
  }
}

void ExplainPrinter::PrintResult(const manifest::ParseResult& result) {
  std::uint64_t bytes = 0;
  for (const manifest::FileEntry& entry : result.libFiles.Entries()) bytes += entry.size;
  bool actionHeader = false;
  for (const manifest::FileEntry& entry : result.binFiles.Entries()) {
    bytes += entry.size;
    const manifest::ActionRecord* action = result.FindAction(entry.fileName);
    if (action == nullptr) continue;
    if (!actionHeader) {
      Print(0, L"after the program files are replaced (not when they wait for a restart), not run here:");
      actionHeader = true;
    }
    Print(1, entry.fileName + L": " + action->action +
                 (entry.kind == manifest::kFileUpdatePack ? L" (an update pack: the action runner passes it over)"
                                                          : std::wstring()));
  }
  for (const auto& notify : result.notifies) Print(0, L"after the library stage, " + notify.first + L" notifies " + notify.second);
  for (const auto& combine : result.combines) {
    Print(0, L"the difference file " + combine.first + L" is combined by " + combine.second);
  }
  std::wstring refused;
  if (!result.refused.Empty()) {
    refused = L", " + std::to_wstring(result.refused.Count()) + L" refused";
  }
  Print(0, L"summary: " + std::to_wstring(result.libFiles.Count()) + L" library files and " +
               std::to_wstring(result.binFiles.Count()) + L" program-stage files would be downloaded (" +
               std::to_wstring(bytes) + L" bytes)" + refused + L"; nothing was downloaded, written or started");
}

}  // namespace release
