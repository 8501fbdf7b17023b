/*
 * Looks through the work folder places of an installation and turns the restart report and restart
 * record under each one's update folder into lines of text. For each place the report comes first,
 * with what the last restart left undone, then the record, with the files noted for a restart. A
 * missing report or record adds no line, so an installation with neither gives an empty list.
 */
#include "release/explain_restart.h"

#include <windows.h>

#include <cwchar>

#include "engine/restart_list.h"
#include "engine/restart_record.h"
#include "foundation/files/path_string.h"
#include "product/work_folder.h"

namespace release {
namespace {

// Any other code gives an empty text; ReportLines prints the number itself in each case.
const wchar_t* CodeMeaning(std::uint32_t code) {
  switch (code) {
    case 0xA0070022u:
      return L"it was brought back to one version";
    case 0xA0070023u:
      return L"files in use keep it mixed until the next restart, which replaces the rest";
    default:
      return L"";
  }
}

// One recorded new file that is still the source of a queued move is enough. If either list is
// empty the answer is false.
bool Waits(const std::vector<engine::restart_record::File>& files, const std::vector<engine::PendingMove>& moves) {
  for (const engine::restart_record::File& file : files) {
    for (const engine::PendingMove& move : moves) {
      if (engine::SamePath(move.source, file.newFile)) return true;
    }
  }
  return false;
}

void RecordLines(const std::wstring& backupRoot, std::vector<std::wstring>& lines) {
  const std::wstring record = engine::RestartRecordPath(backupRoot);
  std::vector<engine::restart_record::File> files;
  switch (engine::ReadRestartRecord(backupRoot, files)) {
    case engine::RecordRead::kNone:
      return;
    case engine::RecordRead::kUnreadable:
      lines.push_back(L"restart: " + record + L" cannot be read; the component removes it at its next start");
      return;
    case engine::RecordRead::kRead:
      break;
  }
  std::wstring named;
  for (const engine::restart_record::File& file : files) named += (named.empty() ? L"" : L", ") + file.installed;
  std::vector<engine::PendingMove> moves;
  // Noun and verb both follow this flag: "1 program file waits", but "2 program files wait".
  const bool one = files.size() == 1;
  const std::wstring count = std::to_wstring(files.size()) + (one ? L" program file" : L" program files");
  // The record alone does not show that a restart is still awaited, so its files are matched
  // against the moves in the system's own list.
  if (engine::ReadRestartList(&moves) == ERROR_SUCCESS && Waits(files, moves)) {
    lines.push_back(L"restart: " + count + (one ? L" waits" : L" wait") + L" for the next restart (" + record +
                    L"): " + named);
  } else {
    const std::wstring verb = one ? L" no longer waits" : L" no longer wait";
    lines.push_back(L"restart: " + count + L" recorded in " + record + verb +
                    L" in the system's list; the component compares the installed files with the record at its "
                    L"next start: " + named);
  }
}

void ReportLines(const std::wstring& backupRoot, std::vector<std::wstring>& lines) {
  const std::wstring path = engine::RestartReportPath(backupRoot);
  engine::restart_record::Report report;
  switch (engine::ReadRestartReport(backupRoot, report)) {
    case engine::RecordRead::kNone:
      return;
    case engine::RecordRead::kUnreadable:
      lines.push_back(L"restart: " + path + L" cannot be read");
      return;
    case engine::RecordRead::kRead:
      break;
  }
  wchar_t code[16] = {};
  // The code is padded to eight digits, as in 0xA0070022; with the prefix and the final null that
  // takes 11 of the 16 characters. The cast matches the type that %lX expects.
  std::swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(report.code));
  lines.push_back(L"restart: the last restart did not replace the whole program set (" + std::wstring(code) + L": " +
                  CodeMeaning(report.code) + L"); the next run tells the host. What the component found and did:");
  // The extra indent sets the component's own lines apart from the heading above them.
  for (const std::wstring& line : report.lines) lines.push_back(L"  " + line);
}

}  // namespace

std::vector<std::wstring> RestartLines(const std::wstring& programFolder) {
  std::vector<std::wstring> lines;
  for (const std::wstring& place : folders::WorkFolderPlaces(programFolder)) {
    const std::wstring backupRoot = path::Join(place, L"update");
    ReportLines(backupRoot, lines);
    RecordLines(backupRoot, lines);
  }
  return lines;
}

}  // namespace release
