#pragma once
// What explain says about the installation's program set and the restart:
// a set that waits for the next restart (and whether the system's list
// still holds it), and what the component's check found after the last
// restart when that did not replace the whole set, until a run has told
// the host. Read from the records in the installation's work folders
// (engine/restart_record.h) and the system's list, as the component reads
// them; nothing is changed.

#include <string>
#include <vector>

namespace release {

// No lines when there is nothing to say.
std::vector<std::wstring> RestartLines(const std::wstring& programFolder);

}  // namespace release
