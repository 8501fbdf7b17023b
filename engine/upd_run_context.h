#pragma once
// The state of one update run, filled by the check flow that starts it and
// owned by that flow for the length of the run. Everything happens on the
// thread that runs the update, so nothing here is locked (the request thread
// of stoppable downloads keeps its own state and shares none of this).

#include <windows.h>

#include <optional>
#include <set>
#include <string>

#include "engine/run_detail_callback.h"
#include "engine/std_update_callback.h"
#include "manifest/parse_result.h"
#include "product/policy_values.h"
#include "transfer/stop_source.h"
#include "transfer/stoppable_get.h"

class IActionCallback;

struct UpdRunContext {
  std::wstring downloadFolder;  // the manifest and every downloaded file go below it
  std::wstring manifestUrl;     // URL of the manifest pack
  std::wstring manifestName;    // file name of the manifest inside downloadFolder
  // URL (or name) of the last item that failed, reported with the failure.
  std::wstring failedUrl;
  // Groups whose program-file download failed: their files are not replaced.
  std::set<std::wstring> failedGroups;
  // The volume that lacked room for the run (engine/disk_space.h): what it
  // needed and had, in bytes; an empty volume while none did.
  struct DiskShortfall {
    std::wstring volume;
    unsigned long long needed = 0;
    unsigned long long free = 0;
  } diskShortfall;

  // The parsed manifest: the library and program file lists and the action,
  // combine and notify tables.
  manifest::ParseResult updateInfo;

  IStdUpdateCallback* callback = nullptr;        // a run without one fails
  IRunDetailCallback* details = nullptr;         // bytes in flight, a refused serial; may be null
  IActionCallback* actionCallback = nullptr;     // the "tray" handler of combine and notify
  // Ends the run's downloads at once when it answers true (the policy
  // object's Stop); null for a run whose downloads nobody stops.
  const transfer::IStopSource* stopSource = nullptr;
  // The thread that the run's downloads run on while stopSource can end
  // them: one for all of them, started with the first.
  transfer::RequestThread requestThread;
  LONG status = 0;                               // the status last reported

  // The local hours in which the machine's policy lets the program set be
  // replaced at once; none: any hour. Given by whoever starts the run.
  std::optional<policy::HourWindow> programReplaceHours;
  // Decided as the program set's replacement starts (from the hours above):
  // the whole set waits for the restart instead of being replaced now.
  bool programSetToRestart = false;
};
