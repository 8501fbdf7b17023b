/*
 * Passes replacement events to the host's callback, which must be set in run. The converted record
 * is a local, so the pointer the host receives is good only during the call.
 */
#include "engine/file_replacement.h"

namespace engine {

void ReportReplaceStep(UpdRunContext& run, const std::wstring& installed, const manifest::FileEntry& entry,
                       DWORD step, DWORD error) {
  const OrbilFileEntry record = manifest::ToOrbilFileEntry(entry);
  run.callback->OnReplaceFile(entry.group.c_str(), installed.c_str(), &record, step, error);
}

void ReportFileReplaced(UpdRunContext& run, const std::wstring& installed, const manifest::FileEntry& entry) {
  const OrbilFileEntry record = manifest::ToOrbilFileEntry(entry);
  run.callback->OnFileReplaced(entry.group.c_str(), installed.c_str(), &record);
}

}  // namespace engine
