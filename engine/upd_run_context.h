#pragma once
// The state of one update run, filled by the check flow that starts it and
// owned by that flow for the length of the run. Everything happens on the
// thread that runs the update, so nothing here is locked.

#include <windows.h>

#include <set>
#include <string>

#include "engine/std_update_callback.h"
#include "manifest/parse_result.h"

class IActionCallback;

struct UpdRunContext {
  std::wstring downloadFolder;  // the manifest and every downloaded file go below it
  std::wstring manifestUrl;     // URL of the manifest pack
  std::wstring manifestName;    // file name of the manifest inside downloadFolder
  // URL (or name) of the last item that failed, reported with the failure.
  std::wstring failedUrl;
  // Groups whose program-file download failed: their files are not replaced.
  std::set<std::wstring> failedGroups;

  // The parsed manifest: the library and program file lists and the action,
  // combine and notify tables.
  manifest::ParseResult updateInfo;

  IStdUpdateCallback* callback = nullptr;        // a run without one fails
  IActionCallback* actionCallback = nullptr;     // the "tray" handler of combine and notify
  LONG status = 0;                               // the status last reported
};
