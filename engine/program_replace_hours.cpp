#include "engine/program_replace_hours.h"

#include "foundation/base/clock.h"
#include "foundation/files/log_file.h"

namespace engine {
namespace {

// Update-pack items are the host's to install, and the files of a group
// whose download failed are not replaced: neither makes a set.
bool HasProgramSet(const UpdRunContext& run) {
  for (const manifest::FileEntry& entry : run.updateInfo.binFiles.Entries()) {
    if (entry.kind != manifest::kFileUpdatePack && run.failedGroups.count(entry.group) == 0) return true;
  }
  return false;
}

}  // namespace

bool ProgramSetWaitsForRestart(const UpdRunContext& run) {
  if (!run.programReplaceHours || !HasProgramSet(run)) return false;
  const SYSTEMTIME now = clock_seam::Clock().LocalTimeNow();
  if (run.programReplaceHours->Contains(now.wHour)) return false;
  GetLog()->WriteLog(L"UpdateBin: %02d:%02d is outside ProgramReplaceHours %s, the program set waits for the restart",
                     static_cast<int>(now.wHour), static_cast<int>(now.wMinute),
                     run.programReplaceHours->Text().c_str());
  return true;
}

}  // namespace engine
