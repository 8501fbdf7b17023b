#include "engine/program_replace_hours.h"

#include "foundation/base/clock.h"
#include "foundation/files/log_file.h"

namespace engine {

bool ProgramSetWaitsForRestart(const UpdRunContext& run) {
  if (!run.programReplaceHours) return false;
  const SYSTEMTIME now = clock_seam::Clock().LocalTimeNow();
  if (run.programReplaceHours->Contains(now.wHour)) return false;
  GetLog()->WriteLog(L"UpdateBin: %02d:%02d is outside ProgramReplaceHours %s, the program set waits for the restart",
                     static_cast<int>(now.wHour), static_cast<int>(now.wMinute),
                     run.programReplaceHours->Text().c_str());
  return true;
}

}  // namespace engine
